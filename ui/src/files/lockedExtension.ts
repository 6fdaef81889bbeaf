const LOCKED_EXTENSION = '.vqst';

/** The proposed name of a locked file; a name that already ends in ".vqst" gets a second one. */
export function addLockedExtension(path: string): string {
  return path + LOCKED_EXTENSION;
}

/** The proposed name of an unlocked file: without a final ".vqst" (lower case only). */
export function removeLockedExtension(path: string): string {
  return path.endsWith(LOCKED_EXTENSION) ? path.slice(0, -LOCKED_EXTENSION.length) : path;
}
