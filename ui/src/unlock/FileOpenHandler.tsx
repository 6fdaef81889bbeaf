import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { PagePath } from '../frame/paths';
import { listen } from '../shell/event';
import { type } from '../shell/os';
import { setFocus } from '../shell/window';
import { fileUrlPath } from './fileUrlPath';

/** Opens the unlock page with a locked file that a second start of the program passed as a `file:` URL. */
export function FileOpenHandler() {
  // The router's navigate changes with every navigation; the subscription stays.
  const navigate = useRef(useNavigate());
  navigate.current = useNavigate();

  useEffect(() => {
    // Linux delivers links like Windows: the "deep-link" event of a second start.
    if (type() !== 'windows' && type() !== 'linux') return;
    const registration = listen<string>('deep-link', ({ payload }) => {
      setFocus().catch(() => {});
      const filePath = fileUrlPath(payload);
      if (filePath !== null) void navigate.current(PagePath.decrypt, { state: { filePath } });
    }).catch(() => null);
    return () => void registration.then((unlisten) => unlisten?.());
  }, []);

  return null;
}
