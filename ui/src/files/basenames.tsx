import { createContext, use, useContext, useState, type ReactNode } from 'react';
import { basename } from '../shell/path';

type BasenameCache = Map<string, Promise<string>>;

// Marked as settled the way React marks promises it has seen, so that use() answers at once:
// use() is called on every render, also for no path, since a render may not skip a use() that the
// suspended render before it made.
const NO_NAME = Object.assign(Promise.resolve(''), { status: 'fulfilled', value: '' });

const BasenameContext = createContext<BasenameCache | undefined>(undefined);

/**
 * Holds the base names asked for inside it. A suspended render is retried from scratch, so the
 * request must outlive it; a fresh scope (a page built anew) asks the shell again, also for a
 * path whose request failed before.
 */
export function BasenameScope({ children }: { children: ReactNode }) {
  const [cache] = useState<BasenameCache>(() => new Map());
  return <BasenameContext value={cache}>{children}</BasenameContext>;
}

/**
 * The base name of `path` as the shell gives it, "" for "" without asking. Suspends while the
 * shell answers and throws its failure text to the nearest error boundary.
 */
export function useBasename(path: string): string {
  const cache = useContext(BasenameContext);
  if (!cache) throw new Error('useBasename outside a BasenameScope');
  let name = path === '' ? NO_NAME : cache.get(path);
  if (!name) {
    name = basename(path);
    cache.set(path, name);
  }
  return use(name);
}
