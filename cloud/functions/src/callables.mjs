import { getMe, setupOrganization } from './accounts.mjs';
import { activateLinkWithAuth, setupLink } from './invitations.mjs';
import {
  createSendingKeyAddress,
  listOriginalKeyAddresses,
  setOriginalKeyAddress,
  updateOriginalKeyAddress,
} from './own-entries.mjs';
import { activateSendingKeyAddress, deleteKeyAddress, listKeyAddresses, updateKeyAddress } from './shared-entries.mjs';

// `verified`: the caller's e-mail address must be verified. Everything that publishes an entry,
// hands one on or changes a list needs it. The page reads the account and both lists as soon as
// an account is signed in, and sets the account up right after sign-up, both before verification.
export const CALLABLES = {
  getMe: { verified: false, writes: false, run: getMe },
  setupOrganization: { verified: false, writes: true, run: setupOrganization },
  listOriginalKeyAddresses: { verified: false, writes: false, run: listOriginalKeyAddresses },
  setOriginalKeyAddress: { verified: true, writes: true, run: setOriginalKeyAddress },
  updateOriginalKeyAddress: { verified: true, writes: true, run: updateOriginalKeyAddress },
  createSendingKeyAddress: { verified: true, writes: true, run: createSendingKeyAddress },
  activateSendingKeyAddress: { verified: true, writes: true, run: activateSendingKeyAddress },
  listKeyAddresses: { verified: false, writes: false, run: listKeyAddresses },
  updateKeyAddress: { verified: true, writes: true, run: updateKeyAddress },
  deleteKeyAddress: { verified: true, writes: true, run: deleteKeyAddress },
  setupLink: { verified: true, writes: true, run: setupLink },
  activateLinkWithAuth: { verified: true, writes: true, run: activateLinkWithAuth },
};
