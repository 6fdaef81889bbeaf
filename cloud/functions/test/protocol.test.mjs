import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { emulatorClaims, rsaPublicKeyPem, TestService, unsignedIdToken } from '../testing/harness.mjs';

let service;
before(async () => {
  service = await TestService.start();
});
after(() => service.close());

function claims(overrides) {
  const base = emulatorClaims({
    uid: 'uid-a',
    email: 'a@example.com',
    emailVerified: true,
    nowMs: service.clock.nowMs,
  });
  return { ...base, ...overrides };
}

const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');

describe('ID token', () => {
  const refused = [
    { name: 'no Authorization header', header: () => undefined },
    { name: 'not a bearer token', header: () => 'Basic YTpi' },
    { name: 'two segments', header: () => `Bearer ${encode({ alg: 'none' })}.${encode(claims())}` },
    { name: 'payload not base64 JSON', header: () => `Bearer ${encode({ alg: 'none' })}.%%%.` },
    { name: 'payload not an object', header: () => `Bearer ${encode({ alg: 'none' })}.${encode(7)}.` },
    {
      name: 'signed token',
      header: () => `Bearer ${encode({ alg: 'RS256' })}.${encode(claims())}.c2ln`,
    },
    {
      name: 'alg none with a signature',
      header: () => `Bearer ${encode({ alg: 'none' })}.${encode(claims())}.c2ln`,
    },
    { name: 'another project', header: () => `Bearer ${unsignedIdToken(claims({ aud: 'other' }))}` },
    {
      name: 'another issuer',
      header: () => `Bearer ${unsignedIdToken(claims({ iss: 'https://example.com/demo-velquist' }))}`,
    },
    {
      name: 'expired',
      header: () => `Bearer ${unsignedIdToken(claims({ exp: Math.floor(service.clock.nowMs / 1000) }))}`,
    },
    { name: 'no expiry', header: () => `Bearer ${unsignedIdToken(claims({ exp: undefined }))}` },
    {
      name: 'no user id',
      header: () => `Bearer ${unsignedIdToken(claims({ user_id: undefined }))}`,
    },
    {
      name: 'subject is another user',
      header: () => `Bearer ${unsignedIdToken(claims({ sub: 'uid-b' }))}`,
    },
  ];
  for (const { name, header } of refused) {
    it(`refuses ${name} as unauthenticated`, async () => {
      const value = header();
      const { status, body } = await service.call('getMe', null, value ? { Authorization: value } : {});
      assert.equal(status, 401);
      assert.equal(body.error.status, 'UNAUTHENTICATED');
      assert.equal(typeof body.error.message, 'string');
    });
  }

  it('accepts a token shaped like the emulator’s and acts for its user', async () => {
    const { status, body } = await service.call('getMe', null, {
      Authorization: `Bearer ${unsignedIdToken(claims())}`,
    });
    assert.equal(status, 200);
    assert.equal(body.result.payerUid, 'uid-a');
  });

  it('accepts a token until its expiry second', async () => {
    const token = unsignedIdToken(claims());
    service.clock.advance(3600 * 1000 - 1);
    const inTime = await service.call('getMe', null, { Authorization: `Bearer ${token}` });
    service.clock.advance(1);
    const late = await service.call('getMe', null, { Authorization: `Bearer ${token}` });
    assert.deepEqual([inTime.status, late.status], [200, 401]);
  });
});

describe('request format', () => {
  const auth = () => ({ Authorization: `Bearer ${unsignedIdToken(claims())}` });
  const badRequests = [
    { name: 'a body that is not JSON', body: '{"data":', headers: {} },
    { name: 'a body without data', body: { result: 1 }, headers: {} },
    { name: 'a JSON array', body: [1], headers: {} },
    { name: 'another content type', body: '{"data":null}', headers: { 'Content-Type': 'text/plain' } },
    { name: 'a body over 256 KiB', body: { data: 'x'.repeat(300 * 1024) }, headers: {} },
  ];
  for (const { name, body, headers } of badRequests) {
    it(`refuses ${name} as an invalid argument`, async () => {
      const answer = await service.post(service.callablePath('getMe'), body, {
        ...auth(),
        ...headers,
      });
      assert.equal(answer.status, 400);
      assert.equal(answer.body.error.status, 'INVALID_ARGUMENT');
    });
  }

  it('refuses methods other than POST', async () => {
    const response = await fetch(`${service.origin}${service.callablePath('getMe')}`, {
      headers: auth(),
    });
    assert.equal(response.status, 400);
    assert.equal((await response.json()).error.status, 'INVALID_ARGUMENT');
  });

  for (const name of ['noSuchFunction', 'constructor', '__proto__', 'hasOwnProperty']) {
    it(`answers not found for the unknown name ${name}`, async () => {
      const { status, body } = await service.call(name, null, auth());
      assert.equal(status, 404);
      assert.equal(body.error.status, 'NOT_FOUND');
    });
  }

  it('answers not found for another project or region', async () => {
    for (const urlPath of ['/other/asia-northeast1/getMe', '/demo-velquist/us-central1/getMe']) {
      const { status } = await service.post(urlPath, { data: null }, auth());
      assert.equal(status, 404, urlPath);
    }
  });

  it('answers "nothing" as a null result', async () => {
    const { status, body } = await service.call('setupOrganization', null, auth());
    assert.equal(status, 200);
    assert.deepEqual(body, { result: null });
  });
});

describe('verified callers', () => {
  const needVerified = [
    'setOriginalKeyAddress',
    'updateOriginalKeyAddress',
    'createSendingKeyAddress',
    'activateSendingKeyAddress',
    'updateKeyAddress',
    'deleteKeyAddress',
    'setupLink',
    'activateLinkWithAuth',
  ];
  for (const name of needVerified) {
    it(`${name} refuses an unverified caller before reading its data`, async () => {
      const { status, body } = await service.user('unverified', { verified: false }).call(name, {});
      assert.equal(status, 400);
      assert.deepEqual(body.error, { status: 'FAILED_PRECONDITION', message: 'email is not verified' });
    });
  }

  for (const name of ['getMe', 'setupOrganization', 'listOriginalKeyAddresses', 'listKeyAddresses']) {
    it(`${name} answers an unverified caller`, async () => {
      const { status } = await service.user('unverified', { verified: false }).call(name);
      assert.equal(status, 200);
    });
  }
});

describe('arguments', () => {
  let publicKey;
  before(() => {
    publicKey = rsaPublicKeyPem();
  });
  const entry = () => ({ keyId: 'k', ownerName: 'o', email: null, publicKey, label: 'l' });
  const invalid = [
    ['setOriginalKeyAddress', () => null],
    ['setOriginalKeyAddress', () => []],
    ['setOriginalKeyAddress', () => ({ ...entry(), keyId: '' })],
    ['setOriginalKeyAddress', () => ({ ...entry(), keyId: 12 })],
    ['setOriginalKeyAddress', () => ({ ...entry(), label: undefined })],
    ['setOriginalKeyAddress', () => ({ ...entry(), email: 3 })],
    ['setOriginalKeyAddress', () => ({ ...entry(), publicKey: 'not a key' })],
    [
      'setOriginalKeyAddress',
      () => ({ ...entry(), publicKey: '-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n' }),
    ],
    ['updateOriginalKeyAddress', () => ({ id: 'x', email: null })],
    ['createSendingKeyAddress', () => ({})],
    ['activateSendingKeyAddress', () => ({ id: null })],
    ['updateKeyAddress', () => ({ sharedKeyAddressId: 'x', description: 'm' })],
    ['updateKeyAddress', () => ({ sharedKeyAddressId: 'x', displayName: 'd', description: 3 })],
    ['deleteKeyAddress', () => ({ sharedKeyAddressId: '' })],
    ['setupLink', () => ({ issuerName: 'i', unlockerEmail: 'no-at-sign', unlockerName: 'u' })],
    ['setupLink', () => ({ issuerName: 'i', unlockerEmail: '', unlockerName: 'u' })],
    ['setupLink', () => ({ issuerName: 'i', unlockerEmail: 'a@example.com, b@example.com', unlockerName: 'u' })],
    ['setupLink', () => ({ issuerName: 'i', unlockerEmail: 'Friends: a@example.com;', unlockerName: 'u' })],
    ['setupLink', () => ({ issuerName: 'i', unlockerEmail: 'user@@example.com', unlockerName: 'u' })],
    ['setupLink', () => ({ issuerName: null, unlockerEmail: 'b@example.com', unlockerName: 'u' })],
    ['activateLinkWithAuth', () => ({ linkId: 'x' })],
  ];
  for (const [name, data] of invalid) {
    it(`${name} refuses ${JSON.stringify(data())?.slice(0, 60)}`, async () => {
      const { status, body } = await service.user('args').call(name, data());
      assert.equal(status, 400);
      assert.equal(body.error.status, 'INVALID_ARGUMENT');
    });
  }

  it('refuses a non-RSA public key', async () => {
    const { generateKeyPairSync } = await import('node:crypto');
    const ec = generateKeyPairSync('ec', { namedCurve: 'P-256' }).publicKey.export({
      type: 'spki',
      format: 'pem',
    });
    const { status } = await service.user('args').call('setOriginalKeyAddress', {
      ...entry(),
      publicKey: ec,
    });
    assert.equal(status, 400);
  });
});

describe('CORS', () => {
  const preflight = (origin, requestHeaders = 'authorization,content-type') =>
    fetch(`${service.origin}${service.callablePath('getMe')}`, {
      method: 'OPTIONS',
      headers: {
        Origin: origin,
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': requestHeaders,
      },
    });

  for (const origin of ['app://localhost', 'http://localhost:5173', 'http://127.0.0.1:4173']) {
    it(`answers a preflight from ${origin}`, async () => {
      const response = await preflight(origin);
      assert.equal(response.status, 204);
      assert.equal(response.headers.get('access-control-allow-origin'), origin);
      assert.equal(response.headers.get('access-control-allow-methods'), 'POST');
      assert.equal(response.headers.get('access-control-allow-headers'), 'authorization,content-type');
    });
  }

  for (const origin of [
    'https://evil.example',
    'http://localhost.evil.example:80',
    'app://localhost.evil',
    'http://192.168.1.2:5173',
    'null',
  ]) {
    it(`refuses a preflight from ${origin}`, async () => {
      const response = await preflight(origin);
      assert.equal(response.status, 403);
      assert.equal(response.headers.get('access-control-allow-origin'), null);
    });
  }

  it('falls back to the protocol headers when the requested list is not a header list', async () => {
    const response = await preflight('app://localhost', 'x-a; x-b=1');
    assert.equal(response.headers.get('access-control-allow-headers'), 'Authorization, Content-Type');
  });

  it('marks answers to the page’s origin, also failures', async () => {
    const user = service.user('cors');
    const ok = await service.call('getMe', null, {
      Authorization: `Bearer ${user.token()}`,
      Origin: 'app://localhost',
    });
    const refused = await service.call('getMe', null, { Origin: 'app://localhost' });
    for (const answer of [ok, refused]) {
      assert.equal(answer.headers.get('access-control-allow-origin'), 'app://localhost');
    }
    assert.deepEqual([ok.status, refused.status], [200, 401]);
  });

  it('refuses a call from another web origin and leaves it unmarked', async () => {
    const user = service.user('cors');
    const { status, body, headers } = await service.call('getMe', null, {
      Authorization: `Bearer ${user.token()}`,
      Origin: 'https://evil.example',
    });
    assert.equal(status, 403);
    assert.equal(body.error.status, 'PERMISSION_DENIED');
    assert.equal(headers.get('access-control-allow-origin'), null);
  });

  it('leaves answers to clients without an origin unmarked', async () => {
    const { status, headers } = await service.user('cors').call('getMe');
    assert.equal(status, 200);
    assert.equal(headers.get('access-control-allow-origin'), null);
  });
});

it('answers GET / so that a starter can wait for it', async () => {
  const response = await fetch(`${service.origin}/`);
  assert.deepEqual(await response.json(), { ready: true });
});
