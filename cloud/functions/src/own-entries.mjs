import { readArguments } from './arguments.mjs';
import { alreadyExists } from './errors.mjs';
import { getOwn, ownEntry, putOwn } from './records.mjs';

export function setOriginalKeyAddress({ caller, data, db, newId, nowMs }) {
  const args = readArguments(data, {
    keyId: 'nonEmpty',
    ownerName: 'text',
    email: 'textOrNull',
    publicKey: 'rsaPublicKey',
    label: 'text',
  });
  const published = Object.values(db.originalKeyAddresses).some(
    (e) => e.ownerUid === caller.uid && e.keyId === args.keyId,
  );
  if (published) throw alreadyExists('this key is already published');
  const id = newId();
  putOwn(db.originalKeyAddresses, id, {
    id,
    ownerUid: caller.uid,
    ...args,
    latestSendingId: null,
    createdAt: nowMs,
  });
  return { id };
}

export function listOriginalKeyAddresses({ caller, db }) {
  const list = {};
  for (const e of Object.values(db.originalKeyAddresses)) {
    if (e.ownerUid !== caller.uid) continue;
    putOwn(list, e.id, {
      id: e.id,
      keyId: e.keyId,
      label: e.label,
      ownerName: e.ownerName,
      email: e.email,
      publicKey: e.publicKey,
      latestSendingId: e.latestSendingId,
    });
  }
  return list;
}

export function updateOriginalKeyAddress({ caller, data, db }) {
  const { id, email, label } = readArguments(data, {
    id: 'nonEmpty',
    email: 'textOrNull',
    label: 'text',
  });
  const entry = ownEntry(db, caller.uid, id);
  entry.label = label;
  // The page sends null: the published address stays as it was.
  if (email !== null) entry.email = email;
  return null;
}

// An entry has one share link at a time: a new sending id ends the previous one.
export function createSendingKeyAddress({ caller, data, db, newId, nowMs }) {
  const { originalKeyAddressId } = readArguments(data, { originalKeyAddressId: 'nonEmpty' });
  const entry = ownEntry(db, caller.uid, originalKeyAddressId);
  if (entry.latestSendingId !== null) {
    getOwn(db.sendingKeyAddresses, entry.latestSendingId).endedAt = nowMs;
  }
  const id = newId();
  putOwn(db.sendingKeyAddresses, id, { id, originalKeyAddressId, createdAt: nowMs, endedAt: null });
  entry.latestSendingId = id;
  return { id };
}
