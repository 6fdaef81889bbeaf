import { useEffect, useRef } from 'react';
import { getCurrent } from '../shell/deepLink';
import { listen, type UnlistenFn } from '../shell/event';
import { type } from '../shell/os';
import { setFocus } from '../shell/window';

// Asked for, never waited for: a focus request that fails or never answers must not cost the link.
const raiseWindow = () => void setFocus().catch(() => {});

async function subscribe(onLink: (link: string) => void): Promise<UnlistenFn | null> {
  switch (type()) {
    case 'windows':
    // Linux delivers second starts the same way as Windows: one "deep-link" event per start.
    case 'linux':
      return listen<string>('deep-link', ({ payload }) => {
        raiseWindow();
        onLink(payload);
      });
    case 'macos': {
      const handleFirst = (urls: string[] | null) => {
        if (!urls?.length) return;
        raiseWindow();
        onLink(urls[0]);
      };
      const unlisten = await listen<string[]>('deep-link://new-url', ({ payload }) => handleFirst(payload));
      void getCurrent().then(handleFirst, () => {});
      return unlisten;
    }
    default:
      return null;
  }
}

/**
 * Calls `onLink` with every link that a later start of the program hands over, right after asking
 * for the window to be brought to the front. Subscribes once per mount; `onLink` may change
 * between renders.
 */
export function useLinkListener(onLink: (link: string) => void): void {
  const latest = useRef(onLink);
  useEffect(() => {
    latest.current = onLink;
  });
  useEffect(() => {
    let unmounted = false;
    let unlisten: UnlistenFn | null = null;
    subscribe((link) => latest.current(link)).then(
      (stop) => {
        if (unmounted) stop?.();
        else unlisten = stop;
      },
      // Without the native bridge no link arrives.
      () => {},
    );
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);
}
