import { useMemo } from 'react';
import * as callables from '../cloud/callables';
import { setKeyToOriginalKeyAddress } from './setKeyToOriginalKeyAddress';
import { useUser } from '../user/UserProvider';

export type KeyAddressOperations = ReturnType<typeof useKeyAddress>;

/**
 * The page's one access point to the directory's callables. Nothing here shows a message: every
 * operation rejects when its call fails, and callers report in their own words.
 */
export function useKeyAddress() {
  const { user, getUser, getKeyNum } = useUser();
  return useMemo(
    () => ({
      updateKeyAddress: (sharedKeyAddressId: string, displayName: string, description: string | null) =>
        callables.updateKeyAddress(sharedKeyAddressId, displayName, description),
      findKeyAddresses: () => callables.listKeyAddresses(),
      deleteKeyAddressByID: (sharedKeyAddressId: string) => callables.deleteKeyAddress(sharedKeyAddressId),
      setKeyToOriginalKeyAddress: (ownerName: string) => setKeyToOriginalKeyAddress({ getUser, getKeyNum }, ownerName),
      async updateOriginalKeyAddress(id: string, email: string | null, label: string) {
        // Checked here as well as by the service, so an unverified account makes no call at all.
        if (!user?.emailVerified) throw new Error('email is not verified');
        await callables.updateOriginalKeyAddress(id, email, label);
      },
      listOriginalKeyAddresses: () => callables.listOriginalKeyAddresses(),
      createSendingKeyAddress: (originalKeyAddressId: string) =>
        callables.createSendingKeyAddress(originalKeyAddressId),
      activateSendingKeyAddress: (id: string) => callables.activateSendingKeyAddress(id),
      setupLink: (issuerName: string, unlockerEmail: string, unlockerName: string) =>
        callables.setupLink({ issuerName, unlockerEmail, unlockerName }),
      activateLink: (linkId: string, originalKeyAddressId: string) =>
        callables.activateLinkWithAuth(linkId, originalKeyAddressId),
    }),
    [user, getUser, getKeyNum],
  );
}
