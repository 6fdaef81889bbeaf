import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { DirectoryStore } from '../src/store.mjs';
import { rsaPublicKeyPem, TestService } from '../testing/harness.mjs';

let service;
let publicKey;
before(async () => {
  service = await TestService.start();
  publicKey = rsaPublicKeyPem();
});
after(() => service.close());

it('keeps every list, link and account across a restart', async () => {
  const alice = service.user('alice');
  const bob = service.user('bob');
  const aliceEntry = await alice.publishKey(publicKey);
  const bobEntry = await bob.publishKey(publicKey);
  const sending = await alice.result('createSendingKeyAddress', { originalKeyAddressId: aliceEntry });
  await bob.result('activateSendingKeyAddress', { id: sending.id });
  const { url } = await alice.result('setupLink', {
    issuerName: 'Alice',
    unlockerEmail: bob.email,
    unlockerName: 'Bob',
  });
  await service.post('/__admin/organizations', {
    data: { name: 'Acme', adminEmail: alice.email, memberEmails: [] },
  });
  await alice.result('setupOrganization');

  const before = await Promise.all([
    alice.result('listOriginalKeyAddresses'),
    bob.result('listKeyAddresses'),
    alice.result('getMe'),
  ]);
  await service.restart();
  const after = await Promise.all([
    alice.result('listOriginalKeyAddresses'),
    bob.result('listKeyAddresses'),
    alice.result('getMe'),
  ]);
  assert.deepEqual(after, before);

  // The link and the sending id still work after the restart.
  const linkId = new URL(url).searchParams.get('id');
  await bob.result('activateLinkWithAuth', { linkId, originalKeyAddressId: bobEntry });
  assert.equal(Object.keys(await alice.result('listKeyAddresses')).length, 1);
  const carol = service.user('carol');
  await carol.result('activateSendingKeyAddress', { id: sending.id });
});

it('writes one file and leaves no temp file behind', async () => {
  await service.user('files').publishKey(publicKey);
  assert.deepEqual(fs.readdirSync(service.dataDir), ['directory.json']);
  assert.equal(fs.statSync(path.join(service.dataDir, 'directory.json')).mode & 0o777, 0o600);
});

function tempDir(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vq-cloud-store-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

it('keeps memory and file as they were when a change fails part-way', (t) => {
  const dir = tempDir(t);
  const store = new DirectoryStore(dir);
  store.update((db) => {
    db.links.kept = { id: 'kept' };
  });
  const text = fs.readFileSync(path.join(dir, 'directory.json'), 'utf8');
  assert.throws(() =>
    store.update((db) => {
      db.links.kept.id = 'changed';
      throw new Error('refused');
    }),
  );
  assert.equal(store.data.links.kept.id, 'kept');
  assert.equal(fs.readFileSync(path.join(dir, 'directory.json'), 'utf8'), text);
});

it('refuses to start over a file that is not a directory file', (t) => {
  for (const text of ['{"version":', '[]', '{"version":2}']) {
    const dir = tempDir(t);
    fs.writeFileSync(path.join(dir, 'directory.json'), text);
    assert.throws(() => new DirectoryStore(dir), undefined, text);
    assert.equal(fs.readFileSync(path.join(dir, 'directory.json'), 'utf8'), text);
  }
});
