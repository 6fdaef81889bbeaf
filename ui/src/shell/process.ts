import { invoke } from './invoke';

/** Starts the program again and ends this instance. */
export function restart(): Promise<void> {
  return invoke('plugin:process|restart');
}
