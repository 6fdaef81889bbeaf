import { save } from '../shell/dialog';
import { writeTextFile } from '../shell/fs';
import { getKeyMap, type Key, type KeyMap } from '../commands/commands';
import type { SignedInUser } from './UserProvider';

export const RECOVERY_FILE_NAME = 'ヴェルクイストリカバリーファイル.json';

const keyRecord = (key: Key) => ({
  id: key.id,
  privateKey: key.privateKey,
  ownerName: key.ownerName,
  email: key.email ?? null,
  keyName: key.keyName,
  expiresAt: key.expiresAt ?? null,
});

/**
 * The key map as compact JSON in map order. Built by hand because a plain object would move
 * key ids that look like array indices to the front.
 */
export function serializeKeyMap(keyMap: KeyMap): string {
  const members = [...keyMap].map(([id, key]) => `${JSON.stringify(id)}:${JSON.stringify(keyRecord(key))}`);
  return `{${members.join(',')}}`;
}

/** Saves the signed-in account's keys where the user chooses. Reports nothing, also on failure. */
export async function saveRecoveryFile(user: SignedInUser | null): Promise<void> {
  if (!user) return;
  try {
    const keyMap = await getKeyMap({ uid: user.uid });
    const path = await save({ defaultPath: RECOVERY_FILE_NAME, filters: [{ name: 'JSON', extensions: ['json'] }] });
    if (path === null) return;
    // The file holds the private keys in plain text: only its owner may read it.
    await writeTextFile(path, serializeKeyMap(keyMap), { mode: 0o600 });
  } catch {
    // Nothing is shown for a failed save.
  }
}
