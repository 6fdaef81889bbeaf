import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { rsaPublicKeyPem, TestService } from '../testing/harness.mjs';

let service;
let publicKey;
before(async () => {
  service = await TestService.start();
  publicKey = rsaPublicKeyPem();
});
after(() => service.close());

describe('setOriginalKeyAddress and listOriginalKeyAddresses', () => {
  it('publishes an entry that the owner alone lists, with exactly the record’s members', async () => {
    const alice = service.user('alice-list');
    const { id } = await alice.result('setOriginalKeyAddress', {
      keyId: '123',
      ownerName: 'Alice',
      email: 'alice@example.com',
      publicKey,
      label: 'Alice',
    });
    assert.equal(typeof id, 'string');
    assert.deepEqual(await alice.result('listOriginalKeyAddresses'), {
      [id]: {
        id,
        keyId: '123',
        label: 'Alice',
        ownerName: 'Alice',
        email: 'alice@example.com',
        publicKey,
        latestSendingId: null,
      },
    });
    assert.deepEqual(await service.user('bob-list').result('listOriginalKeyAddresses'), {});
  });

  it('accepts an empty owner name and label and a missing e-mail address', async () => {
    const user = service.user('empty-names');
    const { id } = await user.result('setOriginalKeyAddress', {
      keyId: '1',
      ownerName: '',
      publicKey,
      label: '',
    });
    const entry = (await user.result('listOriginalKeyAddresses'))[id];
    assert.deepEqual([entry.ownerName, entry.label, entry.email], ['', '', null]);
  });

  it('refuses to publish the same key twice, but lets another user publish a key of that id', async () => {
    const first = service.user('dup-1');
    await first.publishKey(publicKey, { keyId: 'same' });
    const again = await first.call('setOriginalKeyAddress', {
      keyId: 'same',
      ownerName: 'x',
      email: null,
      publicKey,
      label: 'x',
    });
    assert.equal(again.status, 409);
    assert.equal(again.body.error.status, 'ALREADY_EXISTS');
    await service.user('dup-2').publishKey(publicKey, { keyId: 'same' });
  });
});

describe('updateOriginalKeyAddress', () => {
  it('renames an entry, also to the empty text, and keeps the address when sent null', async () => {
    const owner = service.user('rename');
    const id = await owner.publishKey(publicKey);
    for (const label of ['work', '']) {
      assert.equal(await owner.result('updateOriginalKeyAddress', { id, email: null, label }), null);
      const entry = (await owner.result('listOriginalKeyAddresses'))[id];
      assert.deepEqual([entry.label, entry.email], [label, owner.email]);
    }
  });

  it('changes the published address when one is sent', async () => {
    const owner = service.user('readdress');
    const id = await owner.publishKey(publicKey);
    await owner.result('updateOriginalKeyAddress', { id, email: 'new@example.com', label: 'l' });
    assert.equal((await owner.result('listOriginalKeyAddresses'))[id].email, 'new@example.com');
  });

  it('refuses an unknown entry and another user’s entry', async () => {
    const owner = service.user('owner-upd');
    const id = await owner.publishKey(publicKey);
    const cases = [
      { caller: owner, id: 'no-such-id', status: 404, error: 'NOT_FOUND' },
      { caller: owner, id: 'constructor', status: 404, error: 'NOT_FOUND' },
      { caller: service.user('intruder'), id, status: 403, error: 'PERMISSION_DENIED' },
    ];
    for (const { caller, id: target, status, error } of cases) {
      const answer = await caller.call('updateOriginalKeyAddress', { id: target, email: null, label: 'x' });
      assert.deepEqual([answer.status, answer.body.error.status], [status, error], target);
    }
    assert.equal((await owner.result('listOriginalKeyAddresses'))[id].label, 'my key');
  });
});
