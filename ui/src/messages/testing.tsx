import type { ReactNode } from 'react';
import { MessageContext } from './context';
import type { MessageStore } from './types';

export type MessageCall =
  | ['setLoading', Parameters<MessageStore['setLoading']>[0]]
  | ['setMessage', Parameters<MessageStore['setMessage']>[0]]
  | ['clearMessage', string];

/** A message store that only records the calls made to it, in order, for tests. */
export function createRecordingStore(): MessageStore & { calls: MessageCall[] } {
  const calls: MessageCall[] = [];
  return {
    calls,
    messages: [],
    setLoading: (loading) => void calls.push(['setLoading', loading]),
    setMessage: (message) => void calls.push(['setMessage', message]),
    clearMessage: (key) => void calls.push(['clearMessage', key]),
  };
}

export function RecordingMessageProvider({ store, children }: { store: MessageStore; children: ReactNode }) {
  return <MessageContext.Provider value={store}>{children}</MessageContext.Provider>;
}
