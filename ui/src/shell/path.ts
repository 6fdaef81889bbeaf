import { invoke } from './invoke';

/** The last component of `path`, without `ext` when it ends with it. */
export function basename(path: string, ext?: string): Promise<string> {
  return invoke('plugin:path|basename', ext === undefined ? { path } : { path, ext });
}

/** The extension without its dot; rejects when the path has none. */
export function extname(path: string): Promise<string> {
  return invoke('plugin:path|extname', { path });
}

export function dirname(path: string): Promise<string> {
  return invoke('plugin:path|dirname', { path });
}

export function join(...paths: string[]): Promise<string> {
  return invoke('plugin:path|join', { paths });
}

export function normalize(path: string): Promise<string> {
  return invoke('plugin:path|normalize', { path });
}

export function resolve(...paths: string[]): Promise<string> {
  return invoke('plugin:path|resolve', { paths });
}

export function isAbsolute(path: string): Promise<boolean> {
  return invoke('plugin:path|is_absolute', { path });
}
