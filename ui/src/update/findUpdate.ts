import { type } from '../shell/os';
import { check, type Update } from '../shell/updater';
import { isFromMicrosoftStore } from '../commands/commands';

/** Lets go of an update the page will not offer; a failure only leaves it held a while longer. */
export function release(update: Update): void {
  update.close().catch(() => {});
}

/**
 * One check of the update feed: the offered update once it is ready to install, `null` when there
 * is none to offer. Rejects when the check or the download fails.
 */
export async function findUpdate(): Promise<Update | null> {
  // A store installation is updated by the store.
  if (await isFromMicrosoftStore()) return null;
  const update = await check();
  if (update === null) return null;
  if (!update.available) {
    release(update);
    return null;
  }
  switch (type()) {
    case 'windows':
    // On Linux the installer is fetched at once, as on Windows, so "再起動" only has to start it.
    case 'linux':
      try {
        await update.download();
      } catch (reason) {
        release(update);
        throw reason;
      }
      return update;
    default:
      release(update);
      return null;
  }
}
