import { createPublicKey } from 'node:crypto';
import { invalidArgument } from './errors.mjs';

// Argument kinds of the callables. Texts typed by the user may be empty; ids may not.
const KINDS = {
  nonEmpty: (value) => typeof value === 'string' && value !== '',
  text: (value) => typeof value === 'string',
  textOrNull: (value) => value === null || typeof value === 'string',
  secondsOrNull: (value) => value === null || Number.isFinite(value),
  email: isEmail,
  emailList: (value) => Array.isArray(value) && value.every(isEmail),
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

function isEmail(value) {
  return typeof value === 'string' && /^[^@\s]+@[^@\s]+$/.test(value);
}

function isRsaPublicKeyPem(value) {
  if (typeof value !== 'string' || !value.includes('-----BEGIN PUBLIC KEY-----')) return false;
  try {
    return createPublicKey({ key: value, format: 'pem' }).asymmetricKeyType === 'rsa';
  } catch {
    return false;
  }
}
