/** The locked file chosen on the unlock page, with where its path came from. */
export interface ChosenFile {
  path: string;
  /** The path of a `file:` URL: URL text, with its escapes, rather than a native file name. */
  fromFileUrl: boolean;
}

export const NO_FILE: ChosenFile = { path: '', fromFileUrl: false };

// A slash would move to another folder and a NUL would end the name early: neither can be part of
// the one file name that an escape stands for.
const ESCAPE_OUTSIDE_FILE_NAMES = /%(2f|00)/i;

/**
 * The native path to open. A `file:` URL names exactly one file, so every escape of its path
 * becomes its byte, "#", "?" and ";" among them; a stray "%", invalid UTF-8 or an escaped slash or
 * NUL throws a URIError. A path from the dialog or a drop is already a file name, and may hold
 * "%" as an ordinary character.
 */
export function nativePathOf(chosen: ChosenFile): string {
  if (!chosen.fromFileUrl) return chosen.path;
  const decoded = decodeURIComponent(chosen.path);
  if (ESCAPE_OUTSIDE_FILE_NAMES.test(chosen.path)) {
    throw new URIError('ファイル名に「/」やNUL文字を含めることはできません');
  }
  return decoded;
}
