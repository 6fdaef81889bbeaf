import { readArguments } from './arguments.mjs';
import { failedPrecondition, notFound } from './errors.mjs';
import { addSharedEntry, getOwn, putOwn, sharedEntriesOf } from './records.mjs';

// The share link's sending id adds its owner's entry to the caller's list, under the owner's name.
export function activateSendingKeyAddress({ caller, data, db, newId, nowMs }) {
  const { id } = readArguments(data, { id: 'nonEmpty' });
  const sending = getOwn(db.sendingKeyAddresses, id);
  if (!sending) throw notFound('no such share link');
  if (sending.endedAt !== null) throw failedPrecondition('this share link has been replaced');
  const original = getOwn(db.originalKeyAddresses, sending.originalKeyAddressId);
  if (original.ownerUid === caller.uid) {
    throw failedPrecondition('an own entry cannot join the own recipient list');
  }
  addSharedEntry(db, { uid: caller.uid, original, displayName: original.ownerName, nowMs, newId });
  return null;
}

export function listKeyAddresses({ caller, db }) {
  const list = {};
  for (const e of Object.values(getOwn(db.sharedKeyAddresses, caller.uid) ?? {})) {
    putOwn(list, e.sharedKeyAddressId, {
      sharedKeyAddressId: e.sharedKeyAddressId,
      displayName: e.displayName,
      description: e.description,
      ownerName: e.ownerName,
      email: e.email,
      publicKey: e.publicKey,
      expiresAt: e.expiresAt,
    });
  }
  return list;
}

export function updateKeyAddress({ caller, data, db }) {
  const args = readArguments(data, {
    sharedKeyAddressId: 'nonEmpty',
    displayName: 'text',
    description: 'textOrNull',
  });
  const entry = listedEntry(db, caller.uid, args.sharedKeyAddressId);
  entry.displayName = args.displayName;
  entry.description = args.description;
  return null;
}

export function deleteKeyAddress({ caller, data, db }) {
  const { sharedKeyAddressId } = readArguments(data, { sharedKeyAddressId: 'nonEmpty' });
  listedEntry(db, caller.uid, sharedKeyAddressId);
  delete sharedEntriesOf(db, caller.uid)[sharedKeyAddressId];
  return null;
}

function listedEntry(db, uid, sharedKeyAddressId) {
  const entry = getOwn(sharedEntriesOf(db, uid), sharedKeyAddressId);
  if (!entry) throw notFound('no such entry in the recipient list');
  return entry;
}

// Not a callable: local runs and tests put an entry into a list directly, with an expiry (seconds
// since 1970, or null), to see how the page treats entries the service limits in time. An entry
// already in the list keeps its names and takes the new expiry.
export function putSharedEntryForTests({ data, db, newId, nowMs }) {
  const args = readArguments(data, {
    uid: 'nonEmpty',
    originalKeyAddressId: 'nonEmpty',
    expiresAt: 'secondsOrNull',
  });
  const original = getOwn(db.originalKeyAddresses, args.originalKeyAddressId);
  if (!original) throw notFound('no such entry');
  const entry = addSharedEntry(db, {
    uid: args.uid,
    original,
    displayName: original.ownerName,
    nowMs,
    newId,
    expiresAt: args.expiresAt,
  });
  entry.expiresAt = args.expiresAt;
  return { sharedKeyAddressId: entry.sharedKeyAddressId };
}
