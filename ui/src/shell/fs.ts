import { invoke } from './invoke';

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface RecursiveOptions {
  recursive?: boolean;
}

export function exists(path: string): Promise<boolean> {
  return invoke('plugin:fs|exists', { path });
}

export function mkdir(path: string, options: RecursiveOptions = {}): Promise<void> {
  return invoke('plugin:fs|mkdir', { path, options });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke('plugin:fs|read_dir', { path });
}

// Bytes travel as JSON arrays of numbers 0..255.
export async function readFile(path: string): Promise<Uint8Array> {
  return Uint8Array.from(await invoke<number[]>('plugin:fs|read_file', { path }));
}

export function readTextFile(path: string): Promise<string> {
  return invoke('plugin:fs|read_text_file', { path });
}

export function remove(path: string, options: RecursiveOptions = {}): Promise<void> {
  return invoke('plugin:fs|remove', { path, options });
}

export function writeFile(path: string, contents: Uint8Array): Promise<void> {
  return invoke('plugin:fs|write_file', { path, contents: Array.from(contents) });
}

export interface WriteFileOptions {
  /** Permission bits of a file that the write creates, e.g. 0o600 (the umask still applies). */
  mode?: number;
}

export function writeTextFile(path: string, contents: string, options?: WriteFileOptions): Promise<void> {
  return invoke('plugin:fs|write_text_file', options === undefined ? { path, contents } : { path, contents, options });
}
