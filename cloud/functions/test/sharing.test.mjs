import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { rsaPublicKeyPem, TestService } from '../testing/harness.mjs';

let service;
let publicKey;
before(async () => {
  service = await TestService.start();
  publicKey = rsaPublicKeyPem();
});
after(() => service.close());

let run = 0;
let alice;
let bob;
let entryId;
beforeEach(async () => {
  run += 1;
  alice = service.user(`alice-${run}`);
  bob = service.user(`bob-${run}`);
  entryId = await alice.publishKey(publicKey);
});

const sendingIdOf = async (owner, id) => (await owner.result('listOriginalKeyAddresses'))[id].latestSendingId;

describe('createSendingKeyAddress', () => {
  it('gives the entry a new sending id, which becomes its latestSendingId', async () => {
    const { id } = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    assert.match(id, /^[\w-]{20}$/);
    assert.equal(await sendingIdOf(alice, entryId), id);
  });

  it('ends the previous share link: its id is refused, the new one adds the entry', async () => {
    const old = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    const current = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    assert.notEqual(old.id, current.id);
    assert.equal(await sendingIdOf(alice, entryId), current.id);

    const refused = await bob.call('activateSendingKeyAddress', { id: old.id });
    assert.deepEqual([refused.status, refused.body.error.status], [400, 'FAILED_PRECONDITION']);
    assert.deepEqual(await bob.result('listKeyAddresses'), {});

    await bob.result('activateSendingKeyAddress', { id: current.id });
    assert.equal(Object.keys(await bob.result('listKeyAddresses')).length, 1);
  });

  it('refuses an unknown entry and another user’s entry', async () => {
    const unknown = await alice.call('createSendingKeyAddress', { originalKeyAddressId: 'nope' });
    const foreign = await bob.call('createSendingKeyAddress', { originalKeyAddressId: entryId });
    assert.deepEqual([unknown.status, foreign.status], [404, 403]);
    assert.equal(await sendingIdOf(alice, entryId), null);
  });
});

describe('activateSendingKeyAddress', () => {
  it('adds the owner’s entry to the caller’s list under the owner’s name', async () => {
    const { id } = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    assert.equal(await bob.result('activateSendingKeyAddress', { id }), null);
    const list = await bob.result('listKeyAddresses');
    const [sharedId] = Object.keys(list);
    assert.deepEqual(list[sharedId], {
      sharedKeyAddressId: sharedId,
      displayName: `owner of ${alice.uid}`,
      description: '',
      ownerName: `owner of ${alice.uid}`,
      email: alice.email,
      publicKey,
      expiresAt: null,
    });
    assert.deepEqual(await alice.result('listKeyAddresses'), {});
  });

  it('keeps one entry, with the caller’s own names, when the same entry is added again', async () => {
    const first = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    await bob.result('activateSendingKeyAddress', { id: first.id });
    const [sharedId] = Object.keys(await bob.result('listKeyAddresses'));
    await bob.result('updateKeyAddress', {
      sharedKeyAddressId: sharedId,
      displayName: 'A.',
      description: 'memo',
    });
    const second = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    await bob.result('activateSendingKeyAddress', { id: second.id });
    const list = await bob.result('listKeyAddresses');
    assert.deepEqual(Object.keys(list), [sharedId]);
    assert.deepEqual([list[sharedId].displayName, list[sharedId].description], ['A.', 'memo']);
  });

  it('refuses an unknown sending id and the owner’s own link', async () => {
    const { id } = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    const unknown = await bob.call('activateSendingKeyAddress', { id: 'unknown' });
    const own = await alice.call('activateSendingKeyAddress', { id });
    assert.deepEqual([unknown.body.error.status, own.body.error.status], ['NOT_FOUND', 'FAILED_PRECONDITION']);
    assert.deepEqual(await alice.result('listKeyAddresses'), {});
  });
});

describe('updateKeyAddress and deleteKeyAddress', () => {
  let sharedId;
  beforeEach(async () => {
    const { id } = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    await bob.result('activateSendingKeyAddress', { id });
    [sharedId] = Object.keys(await bob.result('listKeyAddresses'));
  });

  it('sets the display name and memo as sent, empty texts and a memo of null included', async () => {
    for (const [displayName, description] of [
      ['Alice at work', 'line 1\nline 2'],
      ['', ''],
      // The page sends the memo back as it read it when only the display name was edited.
      ['Alice', null],
    ]) {
      const data = { sharedKeyAddressId: sharedId, displayName, description };
      assert.equal(await bob.result('updateKeyAddress', data), null);
      const entry = (await bob.result('listKeyAddresses'))[sharedId];
      assert.deepEqual([entry.displayName, entry.description], [displayName, description]);
    }
  });

  it('deletes the entry from the caller’s list', async () => {
    assert.equal(await bob.result('deleteKeyAddress', { sharedKeyAddressId: sharedId }), null);
    assert.deepEqual(await bob.result('listKeyAddresses'), {});
    const again = await bob.call('deleteKeyAddress', { sharedKeyAddressId: sharedId });
    assert.equal(again.body.error.status, 'NOT_FOUND');
  });

  it('does not find another user’s entry, nor one in an empty list', async () => {
    const carol = service.user(`carol-${run}`);
    const cases = [
      ['updateKeyAddress', { sharedKeyAddressId: sharedId, displayName: 'x', description: 'x' }],
      ['deleteKeyAddress', { sharedKeyAddressId: sharedId }],
      ['deleteKeyAddress', { sharedKeyAddressId: '__proto__' }],
    ];
    for (const [name, data] of cases) {
      const answer = await carol.call(name, data);
      assert.deepEqual([answer.status, answer.body.error.status], [404, 'NOT_FOUND'], name);
    }
    assert.equal((await bob.result('listKeyAddresses'))[sharedId].displayName, `owner of ${alice.uid}`);
  });
});

describe('entries with an expiry, set up by a local client', () => {
  const putEntry = (data, headers) => service.post('/__admin/shared-key-addresses', { data }, headers);
  const EXPIRED = Date.UTC(2020, 0, 1) / 1000;

  it('puts an own entry into a list with its expiry, as the list then reports it', async () => {
    const answer = await putEntry({ uid: bob.uid, originalKeyAddressId: entryId, expiresAt: EXPIRED });
    assert.equal(answer.status, 200);
    const { sharedKeyAddressId } = answer.body.result;
    const list = await bob.result('listKeyAddresses');
    assert.deepEqual(Object.keys(list), [sharedKeyAddressId]);
    assert.equal(list[sharedKeyAddressId].expiresAt, EXPIRED);
    assert.equal(list[sharedKeyAddressId].displayName, `owner of ${alice.uid}`);
  });

  it('sets the expiry of an entry already listed and keeps its names; null lifts it', async () => {
    const { id } = await alice.result('createSendingKeyAddress', { originalKeyAddressId: entryId });
    await bob.result('activateSendingKeyAddress', { id });
    const [sharedId] = Object.keys(await bob.result('listKeyAddresses'));
    await bob.result('updateKeyAddress', { sharedKeyAddressId: sharedId, displayName: 'A.', description: 'm' });
    for (const expiresAt of [EXPIRED, null]) {
      const answer = await putEntry({ uid: bob.uid, originalKeyAddressId: entryId, expiresAt });
      assert.equal(answer.body.result.sharedKeyAddressId, sharedId);
      const entry = (await bob.result('listKeyAddresses'))[sharedId];
      assert.deepEqual([entry.displayName, entry.description, entry.expiresAt], ['A.', 'm', expiresAt]);
    }
  });

  it('refuses web pages, unknown entries and an expiry that is not a number of seconds', async () => {
    const cases = [
      [{ uid: bob.uid, originalKeyAddressId: entryId, expiresAt: 1 }, { Origin: 'app://localhost' }, 403],
      [{ uid: bob.uid, originalKeyAddressId: 'nope', expiresAt: 1 }, {}, 404],
      [{ uid: bob.uid, originalKeyAddressId: entryId, expiresAt: '1' }, {}, 400],
    ];
    for (const [data, headers, status] of cases) {
      assert.equal((await putEntry(data, headers)).status, status, JSON.stringify(data));
    }
    assert.deepEqual(await bob.result('listKeyAddresses'), {});
  });
});
