import { useEffect, useState } from 'react';
import { getKeyMap } from '../commands/commands';
import { useUser } from '../user/UserProvider';

/**
 * Whether this device holds the key `keyId` for the signed-in user: 'missing' only once the key
 * map has been read without it (or nobody is signed in); while reading, and when reading fails,
 * the key is not reported missing.
 */
export function useKeyPresence(keyId: string): 'unknown' | 'present' | 'missing' {
  const uid = useUser().user?.uid ?? null;
  const [presence, setPresence] = useState<{ keyId: string; uid: string | null; found: boolean | null } | null>(null);
  useEffect(() => {
    let live = true;
    const settle = (found: boolean | null) => live && setPresence({ keyId, uid, found });
    if (uid === null) settle(false);
    else
      getKeyMap({ uid }).then(
        (keys) => settle(keys.has(keyId)),
        () => settle(null),
      );
    return () => {
      live = false;
    };
  }, [keyId, uid]);
  if (presence?.keyId !== keyId || presence.uid !== uid || presence.found === null) return 'unknown';
  return presence.found ? 'present' : 'missing';
}
