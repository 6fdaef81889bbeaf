/**
 * The path of a `file:` URL as the URL Standard gives it (backslashes read as slashes, dot
 * segments resolved, the path percent-encode set escaped, escapes already there kept; host,
 * query and fragment dropped), or null for a value that is no absolute `file:` URL.
 */
export function fileUrlPath(value: string): string | null {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  return url.protocol === 'file:' ? url.pathname : null;
}
