import { invoke } from './invoke';
import { close } from './resources';

interface UpdateMetadata {
  rid: number;
  available: boolean;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

/** An offered update, held by the native side under a resource id until it is closed. */
export class Update {
  readonly available: boolean;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  private readonly rid: number;
  /** The resource that holds the downloaded and verified installer. */
  private downloadedBytes: number | null = null;

  constructor(metadata: UpdateMetadata) {
    this.available = metadata.available;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date ?? null;
    this.body = metadata.body ?? null;
    this.rid = metadata.rid;
  }

  /** Downloads the installer and verifies its signature; rejects when it does not verify. */
  async download(): Promise<void> {
    this.downloadedBytes = await invoke<number>('plugin:updater|download', { rid: this.rid });
  }

  /** Starts the downloaded installer; the program ends when it has started. */
  install(): Promise<void> {
    if (this.downloadedBytes === null) return Promise.reject('the update has not been downloaded');
    return invoke('plugin:updater|install', { rid: this.rid, bytesRid: this.downloadedBytes });
  }

  /** Releases the downloaded installer, then the update; stops at the first failure. */
  async close(): Promise<void> {
    if (this.downloadedBytes !== null) {
      await close(this.downloadedBytes);
      this.downloadedBytes = null;
    }
    await close(this.rid);
  }
}

/** Asks the update feed for a newer version; `null` when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check');
  return metadata === null ? null : new Update(metadata);
}
