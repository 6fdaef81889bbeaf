/** The locked file chosen on the unlock page, with where its path came from. */
export interface ChosenFile {
  path: string;
  /** The path of a `file:` URL: URL text, with its escapes, rather than a native file name. */
  fromFileUrl: boolean;
}

export const NO_FILE: ChosenFile = { path: '', fromFileUrl: false };

/**
 * The native path to open. A `file:` URL's path is decoded like a URI (escapes of reserved
 * characters stay; a stray "%" or invalid UTF-8 throws a URIError); a path from the dialog or a
 * drop is already a file name, and may hold "%" as an ordinary character.
 */
export function nativePathOf(chosen: ChosenFile): string {
  return chosen.fromFileUrl ? decodeURI(chosen.path) : chosen.path;
}
