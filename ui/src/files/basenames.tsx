import { createContext, use, useContext, useState, type ReactNode } from 'react';
import { basename } from '../shell/path';

/** The path last asked for and the shell's answer for it. */
type BasenameSlot = { current: { path: string; name: Promise<string> } | null };

// Marked as settled the way React marks promises it has seen, so that use() answers at once:
// use() is called on every render, also for no path, since a render may not skip a use() that the
// suspended render before it made.
const NO_NAME = Object.assign(Promise.resolve(''), { status: 'fulfilled', value: '' });

const BasenameContext = createContext<BasenameSlot | undefined>(undefined);

/**
 * Holds the base name asked for inside it. A suspended render is retried from scratch, so the
 * request must outlive it; a fresh scope (a page built anew) asks the shell again, also for a
 * path whose request failed before. One slot is enough: a page shows one drop zone.
 */
export function BasenameScope({ children }: { children: ReactNode }) {
  const [slot] = useState<BasenameSlot>(() => ({ current: null }));
  return <BasenameContext value={slot}>{children}</BasenameContext>;
}

/**
 * The base name of `path` as the shell gives it, "" for "" without asking. Every change of path
 * asks the shell anew, also back to a path it named before. Suspends while the shell answers and
 * throws its failure text to the nearest error boundary.
 */
export function useBasename(path: string): string {
  const slot = useContext(BasenameContext);
  if (!slot) throw new Error('useBasename outside a BasenameScope');
  if (slot.current?.path !== path) slot.current = { path, name: path === '' ? NO_NAME : basename(path) };
  return use(slot.current.name);
}
