/** The page's own items in the web view's local storage; each holds JSON text. */
export const StorageKey = {
  ownerName: 'ownerName',
  encryptHistory: 'encryptHistory',
  DecryptHistory: 'decryptHistory',
} as const;

export type StorageKey = (typeof StorageKey)[keyof typeof StorageKey];

/** A locked file that the page wrote. */
export interface EncryptHistoryEntry {
  filePath: string;
  fileName: string;
  /** The recipient entry's name when the file was locked. */
  label: string;
}

/** An unlocked file that the page wrote. */
export interface DecryptHistoryEntry {
  filePath: string;
  fileName: string;
}

const HISTORY_LENGTH = 5;

export function setStorageItem(key: StorageKey, value: unknown): void {
  localStorage.setItem(key, JSON.stringify(value));
}

// The page writes only valid JSON; anything else in an item (edited by hand) counts as absent.
function getStorageItem(key: StorageKey): unknown {
  const text = localStorage.getItem(key);
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The name given at sign-up: the default owner name of the first key, "" when none. */
export function getOwnerName(): string {
  const value = getStorageItem(StorageKey.ownerName);
  return typeof value === 'string' ? value : '';
}

function getHistory<T>(key: StorageKey): T[] {
  const value = getStorageItem(key);
  return Array.isArray(value) ? (value as T[]) : [];
}

function addHistory<T>(key: StorageKey, entry: T): void {
  const history = getHistory<T>(key);
  if (history.length > HISTORY_LENGTH - 1) history.pop();
  setStorageItem(key, [entry, ...history]);
}

function removeHistory<T extends { filePath: string }>(key: StorageKey, entry: T): void {
  setStorageItem(
    key,
    getHistory<T>(key).filter((kept) => kept.filePath !== entry.filePath),
  );
}

/** Newest first, at most five. */
export const getEncryptHistory = () => getHistory<EncryptHistoryEntry>(StorageKey.encryptHistory);
export const addEncryptHistory = (entry: EncryptHistoryEntry) => addHistory(StorageKey.encryptHistory, entry);
/** Removes every entry with the same `filePath`. */
export const removeEncryptHistory = (entry: EncryptHistoryEntry) => removeHistory(StorageKey.encryptHistory, entry);

/** Newest first, at most five. */
export const getDecryptHistory = () => getHistory<DecryptHistoryEntry>(StorageKey.DecryptHistory);
export const addDecryptHistory = (entry: DecryptHistoryEntry) => addHistory(StorageKey.DecryptHistory, entry);
/** Removes every entry with the same `filePath`. */
export const removeDecryptHistory = (entry: DecryptHistoryEntry) => removeHistory(StorageKey.DecryptHistory, entry);
