import { invoke } from './invoke';

/** Releases a native resource handle (e.g. a pending update). */
export function close(rid: number): Promise<void> {
  return invoke('plugin:resources|close', { rid });
}
