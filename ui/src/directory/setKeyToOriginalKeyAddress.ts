import { setOriginalKeyAddress } from '../cloud/callables';
import { generateKeyAddress, initKey } from '../commands/commands';
import type { SignedInUser } from '../user/UserProvider';

export const NO_USER = 'no user';
export const EMAIL_NOT_VERIFIED = 'email is not verified';
export const KEY_ALREADY_EXISTS = 'key already exists';

/** Why a creation did not start; a class of its own so that no command or cloud text passes for it. */
export class KeyCreationRefused extends Error {
  constructor(reason: typeof NO_USER | typeof EMAIL_NOT_VERIFIED | typeof KEY_ALREADY_EXISTS) {
    super(reason);
    this.name = 'KeyCreationRefused';
  }
}

/**
 * Creates the account's key on this device and publishes its public half as the account's own
 * entry, labelled with the owner name; resolves with the entry's id. Fails with a
 * KeyCreationRefused (message NO_USER, EMAIL_NOT_VERIFIED or KEY_ALREADY_EXISTS) before anything
 * is done, or with the failure of the command or call that failed. Nothing is undone: a key whose
 * publication failed stays on the device.
 */
export async function setKeyToOriginalKeyAddress(
  account: { getUser(): SignedInUser | null; getKeyNum(): number },
  ownerName: string,
): Promise<string> {
  const user = account.getUser();
  if (!user) throw new KeyCreationRefused(NO_USER);
  if (!user.emailVerified || !user.email) throw new KeyCreationRefused(EMAIL_NOT_VERIFIED);
  // The only guard against a second creation: the count turns 1 once the first one's key is stored.
  if (account.getKeyNum() > 0) throw new KeyCreationRefused(KEY_ALREADY_EXISTS);
  const keyId = await initKey({ uid: user.uid, ownerName, email: user.email });
  const keyAddress = await generateKeyAddress({ uid: user.uid, keyId });
  return setOriginalKeyAddress({
    keyId,
    ownerName: keyAddress.ownerName,
    email: keyAddress.email,
    publicKey: keyAddress.publicKey,
    label: keyAddress.ownerName,
  });
}
