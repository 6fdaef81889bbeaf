import { useCallback, useSyncExternalStore } from 'react';

// The share dialog must stay open while the host reloads its list, and the host takes the panel
// away during a reload; so the shown link lives here, outside any panel, keyed by the entry it
// belongs to. Dialogs are modal, so at most one is open: one slot is enough.
let shown: { entryId: string; sendingId: string } | null = null;
const listeners = new Set<() => void>();

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function publish(next: typeof shown) {
  shown = next;
  for (const listener of [...listeners]) listener();
}

/** The sending id whose link the share dialog of `entryId` shows, or null; and its setter. */
export function useShownSendingId(entryId: string): [string | null, (sendingId: string | null) => void] {
  const sendingId = useSyncExternalStore(subscribe, () => (shown?.entryId === entryId ? shown.sendingId : null));
  const setSendingId = useCallback(
    (next: string | null) => publish(next === null ? null : { entryId, sendingId: next }),
    [entryId],
  );
  return [sendingId, setSendingId];
}

/** Closes whatever share dialog is open (tests start each case without one). */
export function clearShownSendingId() {
  publish(null);
}
