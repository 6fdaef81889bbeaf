import { randomBytes } from 'node:crypto';
import { notFound, permissionDenied } from './errors.mjs';

// Record maps are keyed by ids that come from callers (and by user ids from tokens); plain property
// access would find "constructor" or "__proto__" on every object, so all access goes through here.
export function getOwn(map, key) {
  return Object.hasOwn(map, key) ? map[key] : undefined;
}

export function putOwn(map, key, value) {
  Object.defineProperty(map, key, { value, enumerable: true, writable: true, configurable: true });
  return value;
}

export function newRecordId() {
  return randomBytes(15).toString('base64url');
}

export function ownEntry(db, uid, originalKeyAddressId) {
  const entry = getOwn(db.originalKeyAddresses, originalKeyAddressId);
  if (!entry) throw notFound('no such entry');
  if (entry.ownerUid !== uid) throw permissionDenied('the entry belongs to another user');
  return entry;
}

export function sharedEntriesOf(db, uid) {
  return getOwn(db.sharedKeyAddresses, uid) ?? putOwn(db.sharedKeyAddresses, uid, {});
}

// Adds another user's entry to a recipient list. An entry already in the list (from an earlier
// link or invitation) is kept as it is, with the names the list's owner gave it.
export function addSharedEntry(db, { uid, original, displayName, nowMs, newId, expiresAt = null }) {
  const list = sharedEntriesOf(db, uid);
  const present = Object.values(list).find((e) => e.originalKeyAddressId === original.id);
  if (present) return present;
  const sharedKeyAddressId = newId();
  return putOwn(list, sharedKeyAddressId, {
    sharedKeyAddressId,
    originalKeyAddressId: original.id,
    displayName,
    description: '',
    ownerName: original.ownerName,
    email: original.email,
    publicKey: original.publicKey,
    expiresAt,
    addedAt: nowMs,
  });
}
