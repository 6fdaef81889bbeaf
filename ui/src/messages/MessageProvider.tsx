import { useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { v4 as uuidv4 } from 'uuid';
import { MessageContext } from './context';
import { MessageType, Severity, type Message, type MessageStore } from './types';

export const LOADING_DELAY_MS = 500;
export const MESSAGE_LIFETIME_MS = 7_000;

export function MessageProvider({ children }: { children: ReactNode }) {
  const [messages, setMessages] = useState<readonly Message[]>([]);
  // One slot for the whole page: a later setLoading replaces a waiting one, every clear empties it.
  const pendingLoadingKey = useRef<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const clearMessage = useCallback((key: string) => {
    pendingLoadingKey.current = null;
    setMessages((shown) => shown.filter((message) => message.key !== key));
  }, []);

  const setLoading = useCallback(
    ({ key, title }: { key: string; title: string }) => {
      pendingLoadingKey.current = key;
      later(LOADING_DELAY_MS, () => {
        if (pendingLoadingKey.current !== key) return;
        setMessages((shown) => [...shown, { key, type: MessageType.Loading, severity: Severity.Info, title }]);
      });
    },
    [later],
  );

  const setMessage = useCallback<MessageStore['setMessage']>(
    ({ severity, title, subTitle, key = uuidv4() }) => {
      const message: Message = { key, type: MessageType.Message, severity, title };
      if (subTitle !== undefined) message.subTitle = subTitle;
      setMessages((shown) => [...shown, message]);
      later(MESSAGE_LIFETIME_MS, () => clearMessage(key));
    },
    [later, clearMessage],
  );

  const store = useMemo(
    () => ({ messages, setLoading, setMessage, clearMessage }),
    [messages, setLoading, setMessage, clearMessage],
  );
  return <MessageContext.Provider value={store}>{children}</MessageContext.Provider>;
}

/** The page's message store, or undefined outside a MessageProvider (callers then report nothing). */
export function useMessage(): MessageStore | undefined {
  return useContext(MessageContext);
}
