import { invoke } from '../shell/invoke';

/** One key pair of one user, as the back end hands it out (the private key as plain PEM text). */
export interface Key {
  id: string;
  privateKey: string;
  ownerName: string;
  email: string | null;
  keyName: string;
  expiresAt: number | null;
}

/** The shareable public form of a key. */
export interface KeyAddress {
  keyId: string;
  publicKey: string;
  ownerName: string;
  email: string | null;
  displayName: string;
  expiresAt: number | null;
  description: string;
}

/** One user's keys by key id, in the order the back end gave them. */
export type KeyMap = Map<string, Key>;

// Each wrapper rejects with the command's failure text, a plain string (see shell/invoke).

/** Creates a key for `uid`; resolves with its id. */
export function initKey(args: { uid: string; ownerName: string; email: string }): Promise<string> {
  return invoke('init_key', args);
}

export async function getKeyMap(args: { uid: string }): Promise<KeyMap> {
  return new Map(Object.entries(await invoke<Record<string, Key>>('get_key_map', args)));
}

export async function encryptFile(args: {
  publicKeyString: string;
  targetPath: string;
  encryptedFilePath: string;
}): Promise<void> {
  await invoke('encrypt_file', args);
}

export async function decryptFile(args: { uid: string; targetPath: string; decryptedFilePath: string }): Promise<void> {
  await invoke('decrypt_file', args);
}

export function generateKeyAddress(args: { uid: string; keyId: string }): Promise<KeyAddress> {
  return invoke('generate_key_address', args);
}

export async function importKeyMap(args: { uid: string; targetPath: string }): Promise<void> {
  await invoke('import_key_map', args);
}

export function isFromMicrosoftStore(): Promise<boolean> {
  return invoke('is_from_microsoft_store');
}

export async function showInFileManager(args: { targetPath: string }): Promise<void> {
  await invoke('show_in_file_manager', args);
}
