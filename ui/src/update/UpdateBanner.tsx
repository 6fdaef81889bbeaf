import { useCallback, useEffect, useRef, useState } from 'react';
import { restart } from '../shell/process';
import type { Update } from '../shell/updater';
import { findUpdate, release } from './findUpdate';
import { UpdateBar } from './UpdateBar';

export const CHECK_INTERVAL_MS = 1000 * 60 * 60 * 3;

/**
 * Checks the update feed at once and every three hours while mounted, and offers the newest
 * downloaded update with `UpdateBar`. Failures show nothing and leave the bar as it was.
 */
export function UpdateBanner() {
  const [update, setUpdate] = useState<Update | null>(null);
  const current = useRef<Update | null>(null);
  const installing = useRef(false);

  const show = useCallback((next: Update | null) => {
    const previous = current.current;
    current.current = next;
    setUpdate(next);
    if (previous !== null && previous !== next) release(previous);
  }, []);

  useEffect(() => {
    let active = true;
    let latestCheck = 0;
    const runCheck = async () => {
      const thisCheck = ++latestCheck;
      let found: Update | null;
      try {
        found = await findUpdate();
      } catch {
        return;
      }
      if (!active || thisCheck !== latestCheck) {
        if (found !== null) release(found);
        return;
      }
      show(found);
    };
    void runCheck();
    const timer = setInterval(() => void runCheck(), CHECK_INTERVAL_MS);
    return () => {
      active = false;
      clearInterval(timer);
      if (current.current !== null) release(current.current);
      current.current = null;
    };
  }, [show]);

  const onClickUpdate = async () => {
    const shown = current.current;
    // A second installer started over the first would replace the same installation twice.
    if (shown === null || installing.current) return;
    installing.current = true;
    try {
      await shown.install();
    } catch {
      installing.current = false;
      return;
    }
    // Installing ends the program; this runs only if it did not.
    installing.current = false;
    await restart().catch(() => {});
  };

  const onClickClose = async () => {
    const shown = current.current;
    if (shown === null) return;
    try {
      await shown.close();
    } catch {
      return;
    }
    if (current.current === shown) {
      current.current = null;
      setUpdate(null);
    }
  };

  return update?.available ? <UpdateBar onClickUpdate={onClickUpdate} onClickClose={onClickClose} /> : null;
}
