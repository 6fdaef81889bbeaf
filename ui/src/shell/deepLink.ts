import { invoke } from './invoke';

/** The link(s) the program was started with, or `null`. */
export function getCurrent(): Promise<string[] | null> {
  return invoke('plugin:deep-link|get_current');
}
