import { renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { CloudError, type CallableName } from '../cloud/backend';
import { installFakes, restoreAccount, type Fakes } from '../test/app';
import { UserProvider } from '../user/UserProvider';
import { useKeyAddress, type KeyAddressOperations } from './useKeyAddress';

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
});

const wrapper = ({ children }: { children: ReactNode }) => <UserProvider>{children}</UserProvider>;

async function operationsFor(account: { emailVerified: boolean } | null) {
  if (account) restoreAccount(fakes, account);
  const { result } = renderHook(() => useKeyAddress(), { wrapper });
  // The account arrives with the client's first report.
  if (account) await waitFor(() => expect(fakes.cloud.calls.some((c) => c.name === 'getMe')).toBe(true));
  return () => result.current;
}

interface Row {
  operation: keyof KeyAddressOperations;
  args: unknown[];
  callable: CallableName;
  data: unknown;
  reply: unknown;
  result: unknown;
}

const shared = { s1: { sharedKeyAddressId: 's1', displayName: 'Hanako' } };
const own = { o1: { id: 'o1', label: 'mine' } };

const rows: Row[] = [
  {
    operation: 'updateKeyAddress',
    args: ['s1', '', 'memo'],
    callable: 'updateKeyAddress',
    data: { sharedKeyAddressId: 's1', displayName: '', description: 'memo' },
    reply: null,
    result: undefined,
  },
  { operation: 'findKeyAddresses', args: [], callable: 'listKeyAddresses', data: null, reply: shared, result: shared },
  {
    operation: 'deleteKeyAddressByID',
    args: ['s1'],
    callable: 'deleteKeyAddress',
    data: { sharedKeyAddressId: 's1' },
    reply: null,
    result: undefined,
  },
  {
    operation: 'updateOriginalKeyAddress',
    args: ['o1', null, ''],
    callable: 'updateOriginalKeyAddress',
    data: { id: 'o1', email: null, label: '' },
    reply: null,
    result: undefined,
  },
  {
    operation: 'listOriginalKeyAddresses',
    args: [],
    callable: 'listOriginalKeyAddresses',
    data: null,
    reply: own,
    result: own,
  },
  {
    operation: 'createSendingKeyAddress',
    args: ['o1'],
    callable: 'createSendingKeyAddress',
    data: { originalKeyAddressId: 'o1' },
    reply: { id: 'send-2' },
    result: 'send-2',
  },
  {
    operation: 'activateSendingKeyAddress',
    args: ['send-2'],
    callable: 'activateSendingKeyAddress',
    data: { id: 'send-2' },
    reply: null,
    result: undefined,
  },
  {
    operation: 'setupLink',
    args: ['Taro', 'hanako@example.com', ''],
    callable: 'setupLink',
    data: { issuerName: 'Taro', unlockerEmail: 'hanako@example.com', unlockerName: '' },
    reply: { url: 'https://velquist.example/link?id=L1' },
    result: 'https://velquist.example/link?id=L1',
  },
  {
    operation: 'activateLink',
    args: ['L1', 'o1'],
    callable: 'activateLinkWithAuth',
    data: { linkId: 'L1', originalKeyAddressId: 'o1' },
    reply: null,
    result: undefined,
  },
];

describe.each(rows)('$operation', ({ operation, args, callable, data, reply, result }) => {
  const run = (operations: KeyAddressOperations) =>
    (operations[operation] as (...a: unknown[]) => Promise<unknown>)(...args);

  it(`calls ${callable} with its data and gives what the page reads of the result`, async () => {
    const current = await operationsFor({ emailVerified: true });
    fakes.cloud.handleCallable(callable, () => reply);
    await expect(run(current())).resolves.toEqual(result);
    expect(fakes.cloud.calls.filter((c) => c.name === callable)).toEqual([{ name: callable, data }]);
  });

  it('rejects with the call’s failure', async () => {
    const current = await operationsFor({ emailVerified: true });
    const failure = new CloudError('functions/not-found');
    fakes.cloud.handleCallable(callable, () => {
      throw failure;
    });
    await expect(run(current())).rejects.toBe(failure);
  });
});

describe('updateOriginalKeyAddress without a verified account', () => {
  it.each([
    ['an unverified account', { emailVerified: false }],
    ['nobody signed in', null],
  ])('fails with "email is not verified" and makes no call: %s', async (_case, account) => {
    const current = await operationsFor(account);
    await expect(current().updateOriginalKeyAddress('o1', null, 'new')).rejects.toThrow('email is not verified');
    expect(fakes.cloud.calls.filter((c) => c.name === 'updateOriginalKeyAddress')).toEqual([]);
  });

  it('leaves the other operations to the service’s own check', async () => {
    const current = await operationsFor({ emailVerified: false });
    fakes.cloud.handleCallable('createSendingKeyAddress', () => ({ id: 'send-1' }));
    await expect(current().createSendingKeyAddress('o1')).resolves.toBe('send-1');
  });
});
