import { useCallback, useEffect, useRef, useState } from 'react';
import type { OriginalKeyAddress, SharedKeyAddress } from '../cloud/callables';

/** The recipient choice as the components see it: at most one member set, both null for none. */
export interface SelectedKad {
  oKad: OriginalKeyAddress | null;
  kad: SharedKeyAddress | null;
}

export const NOTHING_SELECTED: SelectedKad = { oKad: null, kad: null };

/** The chosen recipient as the page holds it: at most one id set. */
export interface RecipientIds {
  oKadId: string | null;
  kadId: string | null;
}

export const NO_RECIPIENT: RecipientIds = { oKadId: null, kadId: null };

/** "reloading" shows like "loading": the previous entries are not shown meanwhile. */
export type LoadState = 'loading' | 'ready' | 'failed' | 'reloading';

/** One of the directory's lists by entry id, in the order of the service's answer, with its load state. */
export interface EntryList<T> {
  state: LoadState;
  entries: Record<string, T> | null;
}

const LOADING = { state: 'loading', entries: null } as const;

function entryOf<T>(list: EntryList<T>, id: string | null): T | null {
  if (id === null || list.state !== 'ready' || !list.entries) return null;
  return Object.hasOwn(list.entries, id) ? list.entries[id] : null;
}

/**
 * The entry the ids stand for in the lists as they are now. An id whose list is not ready, or
 * whose entry is not in it, resolves to nothing; the id itself stays with the page.
 */
export function resolveSelectedKad(
  { oKadId, kadId }: RecipientIds,
  own: EntryList<OriginalKeyAddress>,
  shared: EntryList<SharedKeyAddress>,
): SelectedKad {
  if (oKadId !== null && own.state === 'ready') return { oKad: entryOf(own, oKadId), kad: null };
  if (kadId !== null && shared.state === 'ready') return { oKad: null, kad: entryOf(shared, kadId) };
  return NOTHING_SELECTED;
}

export function idsOf(selected: SelectedKad): RecipientIds {
  if (selected.oKad) return { oKadId: selected.oKad.id, kadId: null };
  if (selected.kad) return { oKadId: null, kadId: selected.kad.sharedKeyAddressId };
  return NO_RECIPIENT;
}

/**
 * One directory list, loaded when the page is shown; `reload` resolves when the reload has
 * ended, also when it failed. Of overlapping loads the one started last decides.
 */
export function useEntryList<T>(load: () => Promise<Record<string, T>>): [EntryList<T>, () => Promise<void>] {
  const [list, setList] = useState<EntryList<T>>(LOADING);
  const loadLatest = useRef(load);
  useEffect(() => {
    loadLatest.current = load;
  });
  const ticket = useRef(0);

  const run = useCallback(async (state: 'loading' | 'reloading') => {
    const mine = ++ticket.current;
    setList({ state, entries: null });
    try {
      const entries = await loadLatest.current();
      if (mine === ticket.current) setList({ state: 'ready', entries });
    } catch {
      if (mine === ticket.current) setList({ state: 'failed', entries: null });
    }
  }, []);

  useEffect(() => {
    void run('loading');
  }, [run]);

  const reload = useCallback(() => run('reloading'), [run]);
  return [list, reload];
}
