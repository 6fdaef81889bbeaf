import { readArguments } from './arguments.mjs';
import { failedPrecondition, notFound } from './errors.mjs';
import { addSharedEntry, getOwn, ownEntry, putOwn } from './records.mjs';

const INVITATION_LIFETIME_MS = 5 * 24 * 60 * 60 * 1000;

// The invitation URL is the program's own link: there is no web page in front of it locally.
function invitationUrl(linkId) {
  return `velquist:/route/activateLink?id=${encodeURIComponent(linkId)}`;
}

// No mail leaves this machine: the "mail" is one line in the service's log.
export function setupLink({ caller, data, db, newId, nowMs, log }) {
  const args = readArguments(data, {
    issuerName: 'text',
    unlockerEmail: 'mailbox',
    unlockerName: 'text',
  });
  const id = newId();
  putOwn(db.links, id, {
    id,
    issuerUid: caller.uid,
    ...args,
    createdAt: nowMs,
    expiresAt: nowMs + INVITATION_LIFETIME_MS,
    activatedBy: null,
    activatedAt: null,
  });
  const url = invitationUrl(id);
  log(`invitation mail to ${args.unlockerEmail}: ${url}`);
  return { url };
}

// The invitee's chosen entry joins the issuer's list, under the name the issuer gave the invitee.
// Anyone holding the URL may accept it (the issuer may pass it on directly), but only once.
export function activateLinkWithAuth({ caller, data, db, newId, nowMs }) {
  const args = readArguments(data, { linkId: 'nonEmpty', originalKeyAddressId: 'nonEmpty' });
  const link = getOwn(db.links, args.linkId);
  if (!link) throw notFound('no such invitation');
  if (nowMs >= link.expiresAt) throw failedPrecondition('this invitation has expired');
  if (link.activatedBy !== null) throw failedPrecondition('this invitation has been accepted');
  if (link.issuerUid === caller.uid) throw failedPrecondition('an own invitation cannot be accepted');
  const original = ownEntry(db, caller.uid, args.originalKeyAddressId);
  const displayName = link.unlockerName === '' ? original.ownerName : link.unlockerName;
  addSharedEntry(db, { uid: link.issuerUid, original, displayName, nowMs, newId });
  link.activatedBy = caller.uid;
  link.activatedAt = nowMs;
  return null;
}
