import { open } from '../shell/shell';

/** Opens an outside page in the default browser without waiting; a failure shows nothing. */
export function openExternal(url: string): void {
  open(url).catch(() => {});
}
