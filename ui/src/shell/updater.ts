import { invoke } from './invoke';
import { close } from './resources';

interface UpdateMetadata {
  version: string;
  date?: string | null;
  body?: string | null;
  rid: number;
}

/** An offered update, held by the native side until it is closed. */
export class Update {
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  private readonly rid: number;

  constructor(metadata: UpdateMetadata) {
    this.version = metadata.version;
    this.date = metadata.date ?? null;
    this.body = metadata.body ?? null;
    this.rid = metadata.rid;
  }

  /** Downloads the installer and verifies its signature. */
  download(): Promise<void> {
    return invoke('plugin:updater|download', { rid: this.rid });
  }

  /** Starts the downloaded installer; the program ends when it succeeds. */
  install(): Promise<void> {
    return invoke('plugin:updater|install', { rid: this.rid });
  }

  close(): Promise<void> {
    return close(this.rid);
  }
}

/** Asks the update feed for a newer version; `null` when there is none. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check');
  return metadata === null ? null : new Update(metadata);
}
