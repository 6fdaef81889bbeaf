import { useState, type ReactNode } from 'react';
import type { OriginalKeyAddress, SharedKeyAddress } from '../cloud/callables';
import type { FakeCloud } from '../cloud/testing';
import { ShareLinkDialogHost } from './ShareLinkDialogHost';

export function ownEntry(changes: Partial<OriginalKeyAddress> = {}): OriginalKeyAddress {
  return {
    id: 'own-1',
    keyId: '1001',
    label: 'いつものカギ',
    ownerName: 'Taro',
    email: 'taro@example.com',
    publicKey: '-----BEGIN PUBLIC KEY-----\nA\n-----END PUBLIC KEY-----\n',
    latestSendingId: null,
    ...changes,
  };
}

export function sharedEntry(changes: Partial<SharedKeyAddress> = {}): SharedKeyAddress {
  return {
    sharedKeyAddressId: 'shared-1',
    displayName: '花子さん',
    description: '経理担当',
    ownerName: 'Hanako',
    email: 'hanako@example.com',
    publicKey: '-----BEGIN PUBLIC KEY-----\nB\n-----END PUBLIC KEY-----\n',
    expiresAt: null,
    ...changes,
  };
}

/**
 * The service's side of one own entry: sending ids are numbered, and a new one replaces the
 * entry's current one, as the real service does.
 */
export function serveOwnEntry(cloud: FakeCloud, entry: OriginalKeyAddress) {
  const served = { ...entry };
  let sendings = 0;
  cloud.handleCallable('listOriginalKeyAddresses', () => ({ [served.id]: { ...served } }));
  cloud.handleCallable('createSendingKeyAddress', () => {
    served.latestSendingId = `send-${++sendings}`;
    return { id: served.latestSendingId };
  });
  cloud.handleCallable('updateOriginalKeyAddress', (data) => {
    served.label = (data as { label: string }).label;
    return null;
  });
  return served;
}

/**
 * A host like the lock page: it passes the entry from its loaded list and, while that list
 * reloads, shows no panel at all, then the entry's new record. It shows the share dialog.
 */
export function ReloadingHost<T>({
  first,
  load,
  panel,
}: {
  first: T;
  load: () => Promise<T | undefined>;
  panel: (entry: T, handleUpdate: () => Promise<void>) => ReactNode;
}) {
  const [entry, setEntry] = useState<T | undefined>(first);
  const [reloads, setReloads] = useState(0);
  async function handleUpdate() {
    setEntry(undefined);
    setEntry(await load());
    setReloads((count) => count + 1);
  }
  return (
    <ShareLinkDialogHost>
      <div data-testid="reloads">{reloads}</div>
      {entry === undefined ? null : panel(entry, handleUpdate)}
    </ShareLinkDialogHost>
  );
}
