import { createPublicKey } from 'node:crypto';
import emailAddresses from 'email-addresses';
import { invalidArgument } from './errors.mjs';

// Argument kinds of the callables. Texts typed by the user may be empty; ids may not.
const KINDS = {
  nonEmpty: (value) => typeof value === 'string' && value !== '',
  text: (value) => typeof value === 'string',
  textOrNull: (value) => value === null || typeof value === 'string',
  secondsOrNull: (value) => value === null || Number.isFinite(value),
  email: isEmail,
  emailList: (value) => Array.isArray(value) && value.every(isEmail),
  mailbox: isMailbox,
  rsaPublicKey: isRsaPublicKeyPem,
};

// Reads the named members of a callable's data; members not named are ignored.
export function readArguments(data, kinds) {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) {
    throw invalidArgument('data must be an object');
  }
  const values = {};
  for (const [name, kind] of Object.entries(kinds)) {
    const value = data[name] === undefined ? null : data[name];
    if (!KINDS[kind](value)) throw invalidArgument(`invalid ${name}`);
    values[name] = value;
  }
  return values;
}

// An account's address, as the Auth emulator holds it: organisations list their members by it.
function isEmail(value) {
  return typeof value === 'string' && /^[^@\s]+@[^@\s]+$/.test(value);
}

// An address a person typed into the page, checked by the page's own rule (the same parser and
// settings), so that everything the page lets through is taken: one mailbox, a display-name form
// and quoted local parts included.
function isMailbox(value) {
  if (typeof value !== 'string') return false;
  const addresses = emailAddresses.parseAddressList({
    input: value,
    rfc6532: true,
    strict: false,
    rejectTLD: false,
    partial: false,
  });
  return addresses !== null && addresses.length === 1 && addresses[0].type === 'mailbox';
}

function isRsaPublicKeyPem(value) {
  if (typeof value !== 'string' || !value.includes('-----BEGIN PUBLIC KEY-----')) return false;
  try {
    return createPublicKey({ key: value, format: 'pem' }).asymmetricKeyType === 'rsa';
  } catch {
    return false;
  }
}
