import { Severity, type MessageStore } from '../messages/types';
import { open } from '../shell/dialog';
import { importKeyMap } from '../commands/commands';
import type { SignedInUser } from '../user/UserProvider';

/**
 * Merges a recovery file that the user chooses into the signed-in account's keys. Any failure
 * (nobody signed in, a file that cannot be read or is no key map) shows one message, without the
 * back end's text; success and cancelling show nothing. The key count follows through the back
 * end's "update-key-map".
 */
export async function restoreFromRecoveryFile(user: SignedInUser | null, message?: MessageStore): Promise<void> {
  try {
    if (!user) throw new Error('no user');
    const path = await open();
    if (path === null) return;
    await importKeyMap({ uid: user.uid, targetPath: path });
  } catch {
    message?.setMessage({ severity: Severity.Error, title: 'カギファイルのインポートに失敗しました。' });
  }
}
