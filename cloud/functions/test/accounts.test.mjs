import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { TestService } from '../testing/harness.mjs';

let service;
before(async () => {
  service = await TestService.start();
});
after(() => service.close());

const addOrganization = (data, headers) => service.post('/__admin/organizations', { data }, headers);

describe('getMe', () => {
  it('describes an account no organisation manages as its own payer', async () => {
    const user = service.user('personal', { verified: false });
    assert.deepEqual(await user.result('getMe'), {
      plan: '1',
      payerUid: user.uid,
      organizationName: null,
    });
    await user.result('setupOrganization');
    assert.deepEqual(await user.result('getMe'), {
      plan: '1',
      payerUid: user.uid,
      organizationName: null,
    });
  });
});

describe('organisations', () => {
  it('manages the accounts of listed addresses, with the administrator as payer', async () => {
    const { status, body } = await addOrganization({
      name: 'Acme',
      adminEmail: 'Boss@example.com',
      memberEmails: ['staff@example.com'],
    });
    assert.equal(status, 200);
    assert.equal(typeof body.result.id, 'string');

    const staff = service.user('staff', { verified: false });
    await staff.result('setupOrganization');
    assert.deepEqual(await staff.result('getMe'), {
      plan: '2',
      payerUid: null,
      organizationName: 'Acme',
    });

    // The administrator signs up later: it becomes the payer of every member.
    const boss = service.user('boss', { verified: false });
    await boss.result('setupOrganization');
    const expected = { plan: '2', payerUid: boss.uid, organizationName: 'Acme' };
    assert.deepEqual(await boss.result('getMe'), expected);
    assert.deepEqual(await staff.result('getMe'), expected);
  });

  it('takes in accounts that were set up before the organisation existed', async () => {
    const early = service.user('early');
    await early.result('setupOrganization');
    await addOrganization({ name: 'Later Ltd', adminEmail: 'early@example.com', memberEmails: [] });
    assert.deepEqual(await early.result('getMe'), {
      plan: '2',
      payerUid: early.uid,
      organizationName: 'Later Ltd',
    });
  });

  it('leaves accounts of unlisted addresses alone', async () => {
    await addOrganization({ name: 'Other', adminEmail: 'x@other.example', memberEmails: [] });
    const loner = service.user('loner');
    await loner.result('setupOrganization');
    assert.equal((await loner.result('getMe')).plan, '1');
  });

  const refused = [
    {
      name: 'a request from a web page',
      data: { name: 'A', adminEmail: 'a@a.example', memberEmails: [] },
      headers: { Origin: 'app://localhost' },
      status: 403,
    },
    { name: 'an empty name', data: { name: '', adminEmail: 'a@a.example', memberEmails: [] }, status: 400 },
    { name: 'an invalid administrator address', data: { name: 'A', adminEmail: 'a', memberEmails: [] }, status: 400 },
    {
      name: 'an invalid member address',
      data: { name: 'A', adminEmail: 'a@a.example', memberEmails: ['b'] },
      status: 400,
    },
    { name: 'a missing member list', data: { name: 'A', adminEmail: 'a@a.example' }, status: 400 },
  ];
  for (const { name, data, headers, status } of refused) {
    it(`refuses to make an organisation from ${name}`, async () => {
      const answer = await addOrganization(data, headers);
      assert.equal(answer.status, status);
    });
  }
});
