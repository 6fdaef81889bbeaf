import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { rsaPublicKeyPem, TestService } from '../testing/harness.mjs';

const DAY_MS = 24 * 60 * 60 * 1000;

let service;
let publicKey;
before(async () => {
  service = await TestService.start();
  publicKey = rsaPublicKeyPem();
});
after(() => service.close());

let run = 0;
let issuer;
let invitee;
let inviteeEntryId;
beforeEach(async () => {
  run += 1;
  issuer = service.user(`issuer-${run}`);
  invitee = service.user(`invitee-${run}`);
  inviteeEntryId = await invitee.publishKey(publicKey);
});

async function invite(unlockerName = 'Bob') {
  const { url } = await issuer.result('setupLink', {
    issuerName: 'Alice',
    unlockerEmail: invitee.email,
    unlockerName,
  });
  return { url, linkId: new URL(url).searchParams.get('id') };
}

describe('setupLink', () => {
  it('answers the program’s invitation link and "mails" it', async () => {
    const { url, linkId } = await invite();
    assert.match(url, /^velquist:\/route\/activateLink\?id=[\w-]{20}$/);
    assert.ok(service.logged.includes(`invitation mail to ${invitee.email}: ${url}`));
    const second = await invite();
    assert.notEqual(second.linkId, linkId);
  });

  // Every form the page lets through, as a person may type it into the invitation form.
  const addresses = [
    ['a plain address', 'x@example.com'],
    ['a display name with the address in angle brackets', 'Name <name@example.com>'],
    ['a quoted display name', '"Taro Yamada" <taro@example.com>'],
    ['a quoted local part with a space', '"a b"@example.com'],
    ['a domain without a dot', 'user@localhost'],
    ['UTF-8 in local part and domain', 'ユーザー@例え.jp'],
    ['an unquoted dot in a display name', 'Joe Q. Public <john.q.public@example.com>'],
    ['spaces around dots of the local part', 'john . doe@example.com'],
  ];
  for (const [name, unlockerEmail] of addresses) {
    it(`takes ${name}, and "mails" the invitation to it as sent`, async () => {
      const { url } = await issuer.result('setupLink', { issuerName: 'Alice', unlockerEmail, unlockerName: 'Bob' });
      assert.ok(service.logged.includes(`invitation mail to ${unlockerEmail}: ${url}`));
    });
  }

  it('takes empty names', async () => {
    const { status } = await issuer.call('setupLink', {
      issuerName: '',
      unlockerEmail: 'x@example.com',
      unlockerName: '',
    });
    assert.equal(status, 200);
  });
});

describe('activateLinkWithAuth', () => {
  it('adds the invitee’s chosen entry to the issuer’s list under the invitee’s name', async () => {
    const { linkId } = await invite('Bob from sales');
    const data = { linkId, originalKeyAddressId: inviteeEntryId };
    assert.equal(await invitee.result('activateLinkWithAuth', data), null);
    const list = await issuer.result('listKeyAddresses');
    const entries = Object.values(list);
    assert.equal(entries.length, 1);
    assert.deepEqual(entries[0], {
      sharedKeyAddressId: entries[0].sharedKeyAddressId,
      displayName: 'Bob from sales',
      description: '',
      ownerName: `owner of ${invitee.uid}`,
      email: invitee.email,
      publicKey,
      expiresAt: null,
    });
    assert.deepEqual(await invitee.result('listKeyAddresses'), {});
  });

  it('names the entry after its owner when the invitation gave no name', async () => {
    const { linkId } = await invite('');
    await invitee.result('activateLinkWithAuth', { linkId, originalKeyAddressId: inviteeEntryId });
    const [entry] = Object.values(await issuer.result('listKeyAddresses'));
    assert.equal(entry.displayName, `owner of ${invitee.uid}`);
  });

  const validity = [
    { after: 0, accepted: true },
    { after: 5 * DAY_MS - 1, accepted: true },
    { after: 5 * DAY_MS, accepted: false },
    { after: 30 * DAY_MS, accepted: false },
  ];
  for (const { after: elapsed, accepted } of validity) {
    it(`${accepted ? 'accepts' : 'refuses'} an invitation ${elapsed} ms old`, async () => {
      const { linkId } = await invite();
      service.clock.advance(elapsed);
      const answer = await invitee.call('activateLinkWithAuth', {
        linkId,
        originalKeyAddressId: inviteeEntryId,
      });
      const listed = Object.keys(await issuer.result('listKeyAddresses')).length;
      if (accepted) {
        assert.deepEqual([answer.status, listed], [200, 1]);
      } else {
        assert.deepEqual([answer.status, answer.body.error.status, listed], [400, 'FAILED_PRECONDITION', 0]);
        assert.match(answer.body.error.message, /expired/);
      }
    });
  }

  it('accepts an invitation once only, whoever holds it', async () => {
    const { linkId } = await invite();
    await invitee.result('activateLinkWithAuth', { linkId, originalKeyAddressId: inviteeEntryId });
    const other = service.user(`other-${run}`);
    const otherEntryId = await other.publishKey(publicKey);
    for (const [caller, originalKeyAddressId] of [
      [invitee, inviteeEntryId],
      [other, otherEntryId],
    ]) {
      const answer = await caller.call('activateLinkWithAuth', { linkId, originalKeyAddressId });
      assert.equal(answer.body.error.status, 'FAILED_PRECONDITION');
    }
    assert.equal(Object.keys(await issuer.result('listKeyAddresses')).length, 1);
  });

  it('lets someone the URL was passed on to accept it', async () => {
    const { linkId } = await invite();
    const other = service.user(`forwarded-${run}`);
    const otherEntryId = await other.publishKey(publicKey);
    await other.result('activateLinkWithAuth', { linkId, originalKeyAddressId: otherEntryId });
    const [entry] = Object.values(await issuer.result('listKeyAddresses'));
    assert.equal(entry.email, other.email);
  });

  it('refuses unknown invitations, others’ entries and the issuer’s own invitation', async () => {
    const { linkId } = await invite();
    const issuerEntryId = await issuer.publishKey(publicKey);
    const cases = [
      { caller: invitee, data: { linkId: 'unknown', originalKeyAddressId: inviteeEntryId }, error: 'NOT_FOUND' },
      { caller: invitee, data: { linkId: 'toString', originalKeyAddressId: inviteeEntryId }, error: 'NOT_FOUND' },
      { caller: invitee, data: { linkId, originalKeyAddressId: 'unknown' }, error: 'NOT_FOUND' },
      { caller: invitee, data: { linkId, originalKeyAddressId: issuerEntryId }, error: 'PERMISSION_DENIED' },
      { caller: issuer, data: { linkId, originalKeyAddressId: issuerEntryId }, error: 'FAILED_PRECONDITION' },
    ];
    for (const { caller, data, error } of cases) {
      const answer = await caller.call('activateLinkWithAuth', data);
      assert.equal(answer.body.error.status, error, JSON.stringify(data));
    }
    assert.deepEqual(await issuer.result('listKeyAddresses'), {});
    // None of the refusals used the invitation up.
    await invitee.result('activateLinkWithAuth', { linkId, originalKeyAddressId: inviteeEntryId });
  });
});
