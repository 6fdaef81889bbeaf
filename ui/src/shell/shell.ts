import { invoke } from './invoke';

/** Opens an http(s) or mailto URL in the system's default handler. */
export function open(url: string): Promise<void> {
  return invoke('plugin:shell|open', { path: url });
}
