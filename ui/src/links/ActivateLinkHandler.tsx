import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useKeyAddress } from '../directory/useKeyAddress';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { getKeyMap, type KeyMap } from '../commands/commands';
import { failedResource, loadingResource, readyResource, type Resource } from '../user/resource';
import { useUser } from '../user/UserProvider';
import { InvitationDialog, type OwnEntries } from './InvitationDialog';
import { RoutePath, routeLinkId } from '../routes/routeLink';
import { SIGN_IN_FIRST } from '../routes/texts';
import { useLinkListener } from '../routes/useLinkListener';
import { PendingId, usePendingId } from './usePendingId';

// A call that throws before it has a promise fails like one that rejects.
async function settle<T>(call: () => Promise<T>): Promise<Resource<T>> {
  try {
    return readyResource(await call());
  } catch (error: unknown) {
    return failedResource<T>(error);
  }
}

/**
 * Lets the user answer an invitation link with one of their own entries. The own entries and this
 * device's key map are loaded whenever someone is signed in, and again for every invitation.
 */
export function ActivateLinkHandler() {
  const { user } = useUser();
  const { listOriginalKeyAddresses, activateLink } = useKeyAddress();
  const message = useMessage();
  const linkId = usePendingId(PendingId.link);
  const [ownEntries, setOwnEntries] = useState<Resource<OwnEntries>>(loadingResource);
  const [keyMap, setKeyMap] = useState<Resource<KeyMap>>(loadingResource);
  const [selection, setSelection] = useState<string | null>(null);
  const [open, setOpen] = useState(false);

  // Only the latest load sets the lists, so a sign-in change cannot leave another account's entries.
  const loads = useRef(0);
  const load = async (uid: string | null) => {
    const ticket = ++loads.current;
    const current = () => ticket === loads.current;
    setKeyMap(loadingResource());
    setOwnEntries(loadingResource());
    setSelection(null);
    if (uid === null) return;
    const keys = await settle(() => getKeyMap({ uid }));
    if (current()) setKeyMap(keys);
    const entries = await settle(listOriginalKeyAddresses);
    if (!current()) return;
    setOwnEntries(entries);
    setSelection(entries.state === 'ready' ? (Object.keys(entries.value)[0] ?? null) : null);
  };

  // Loads follow the signed-in account only, not every new rendering of the account.
  const loadForAccount = useEffectEvent((uid: string | null) => void load(uid));
  const uid = user?.uid ?? null;
  useEffect(() => loadForAccount(uid), [uid]);

  useLinkListener(async (link) => {
    const id = routeLinkId(link, RoutePath.activateLink);
    if (id === null) return;
    if (!user) {
      message?.setMessage({ severity: Severity.Error, title: SIGN_IN_FIRST });
      return;
    }
    message?.setLoading({ key: 'handleActivateLink', title: '読み込み中' });
    await load(user.uid);
    message?.clearMessage('handleActivateLink');
    linkId.set(id);
    setOpen(true);
  });

  async function accept(originalKeyAddressId: string) {
    message?.setLoading({ key: 'activateLink', title: '招待を受け取っています...' });
    setOpen(false);
    try {
      if (linkId.value === null) {
        message?.setMessage({ severity: Severity.Error, title: 'URLが不正です。' });
        return;
      }
      await activateLink(linkId.value, originalKeyAddressId);
      linkId.remove();
      message?.setMessage({ severity: Severity.Success, title: '招待を受け取りました。' });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '招待の受け取りに失敗しました。' });
    } finally {
      message?.clearMessage('activateLink');
    }
  }

  return (
    <InvitationDialog
      open={open}
      onClose={() => setOpen(false)}
      ownEntries={ownEntries}
      keyMap={keyMap}
      selection={selection}
      onSelect={setSelection}
      onAccept={(id) => void accept(id)}
    />
  );
}
