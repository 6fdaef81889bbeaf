import { cloud } from './backend';

/** One of the caller's own published entries. */
export interface OriginalKeyAddress {
  id: string;
  keyId: string;
  label: string;
  ownerName: string;
  email: string | null;
  publicKey: string;
  /** The entry's current share link, or null. */
  latestSendingId: string | null;
}

/** Another person's entry in the caller's recipient list. */
export interface SharedKeyAddress {
  sharedKeyAddressId: string;
  displayName: string;
  description: string | null;
  ownerName: string;
  email: string | null;
  publicKey: string;
  /** Seconds since 1970, or null for no expiry. */
  expiresAt: number | null;
}

/** The caller's account record; `plan` "2" means the account is managed by an organisation. */
export interface MeRecord {
  plan: string | null;
  payerUid: string | null;
  organizationName: string | null;
}

export interface NewOriginalKeyAddress {
  keyId: string;
  ownerName: string;
  email: string | null;
  publicKey: string;
  label: string;
}

export interface Invitation {
  issuerName: string;
  unlockerEmail: string;
  unlockerName: string;
}

export function getMe(): Promise<MeRecord> {
  return cloud().call('getMe') as Promise<MeRecord>;
}

export async function setupOrganization(): Promise<void> {
  await cloud().call('setupOrganization');
}

export function listOriginalKeyAddresses(): Promise<Record<string, OriginalKeyAddress>> {
  return cloud().call('listOriginalKeyAddresses') as Promise<Record<string, OriginalKeyAddress>>;
}

/** Publishes an own entry; resolves with its id. */
export async function setOriginalKeyAddress(entry: NewOriginalKeyAddress): Promise<string> {
  return ((await cloud().call('setOriginalKeyAddress', entry)) as { id: string }).id;
}

export async function updateOriginalKeyAddress(id: string, email: string | null, label: string): Promise<void> {
  await cloud().call('updateOriginalKeyAddress', { id, email, label });
}

/** Makes a new share link for an own entry, ending the old one; resolves with the new sending id. */
export async function createSendingKeyAddress(originalKeyAddressId: string): Promise<string> {
  return ((await cloud().call('createSendingKeyAddress', { originalKeyAddressId })) as { id: string }).id;
}

/** Adds the sharer's entry behind a sending id to the caller's list. */
export async function activateSendingKeyAddress(id: string): Promise<void> {
  await cloud().call('activateSendingKeyAddress', { id });
}

export function listKeyAddresses(): Promise<Record<string, SharedKeyAddress>> {
  return cloud().call('listKeyAddresses') as Promise<Record<string, SharedKeyAddress>>;
}

export async function updateKeyAddress(
  sharedKeyAddressId: string,
  displayName: string,
  description: string | null,
): Promise<void> {
  await cloud().call('updateKeyAddress', { sharedKeyAddressId, displayName, description });
}

export async function deleteKeyAddress(sharedKeyAddressId: string): Promise<void> {
  await cloud().call('deleteKeyAddress', { sharedKeyAddressId });
}

/** Creates an invitation, which the service mails; resolves with its URL. */
export async function setupLink(invitation: Invitation): Promise<string> {
  return ((await cloud().call('setupLink', invitation)) as { url: string }).url;
}

export async function activateLinkWithAuth(linkId: string, originalKeyAddressId: string): Promise<void> {
  await cloud().call('activateLinkWithAuth', { linkId, originalKeyAddressId });
}
