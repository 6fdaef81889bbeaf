import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { CloudError } from '../cloud/backend';
import { createRecordingStore, RecordingMessageProvider } from '../messages/testing';
import { handleInitKey, installFakes, restoreAccount, type Fakes } from '../test/app';
import type { KeyAddress } from '../commands/commands';
import { UserProvider } from '../user/UserProvider';
import { useCreateKey } from './createKey';

const keyAddress: KeyAddress = {
  keyId: '4242',
  publicKey: '-----BEGIN PUBLIC KEY-----\nA\n-----END PUBLIC KEY-----\n',
  ownerName: 'Taro K',
  email: 'taro@example.com',
  displayName: 'Taro K',
  expiresAt: null,
  description: '',
};

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
  handleInitKey(fakes, '4242');
  fakes.shell.handle('generate_key_address', () => keyAddress);
  fakes.cloud.handleCallable('setOriginalKeyAddress', () => ({ id: 'entry-1' }));
});

async function createKeyAs(account: { emailVerified?: boolean; keys?: number } | null) {
  if (account) restoreAccount(fakes, account);
  const store = createRecordingStore();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <RecordingMessageProvider store={store}>
      <UserProvider>{children}</UserProvider>
    </RecordingMessageProvider>
  );
  const { result } = renderHook(() => useCreateKey(), { wrapper });
  // The account arrives with the client's first report, its key count just after.
  if (account) await waitFor(() => expect(fakes.shell.calls.some(({ cmd }) => cmd === 'get_key_map')).toBe(true));
  await act(async () => {});
  const done: string[] = [];
  await act(() =>
    result.current('Taro K', {
      setDetail: (id) => void done.push(`setDetail ${id}`, `messages so far: ${store.calls.length}`),
      close: () => void done.push('close'),
    }),
  );
  return { messages: store.calls, done };
}

const commands = () => fakes.shell.calls.filter(({ cmd }) => cmd !== 'get_key_map');

describe('createKey', () => {
  it('creates, publishes under the key address’s owner name, then reports, in this order', async () => {
    const { messages, done } = await createKeyAs({ keys: 0 });
    expect(commands()).toEqual([
      { cmd: 'init_key', args: { uid: 'uid-1', ownerName: 'Taro K', email: 'taro@example.com' } },
      { cmd: 'generate_key_address', args: { uid: 'uid-1', keyId: '4242' } },
    ]);
    expect(fakes.cloud.calls.filter(({ name }) => name === 'setOriginalKeyAddress')).toEqual([
      {
        name: 'setOriginalKeyAddress',
        data: {
          keyId: '4242',
          ownerName: 'Taro K',
          email: 'taro@example.com',
          publicKey: keyAddress.publicKey,
          label: 'Taro K',
        },
      },
    ]);
    // The entry id reaches setDetail before any result message; the dialog closes last.
    expect(done).toEqual(['setDetail entry-1', 'messages so far: 1', 'close']);
    expect(messages).toEqual([
      ['setLoading', { key: 'create-key', title: 'カギの作成中...' }],
      ['setMessage', { severity: 'success', title: 'カギを作成しました。' }],
      ['clearMessage', 'create-key'],
    ]);
  });

  const refusedBeforeAnyCommand = [
    { name: 'nobody signed in', account: null, title: 'ログインしてください。' },
    {
      name: 'an unverified address',
      account: { emailVerified: false, keys: 0 },
      title: 'メールアドレスの確認が必要です。',
    },
    { name: 'a key on this device', account: { keys: 1 }, title: 'カギはすでに作成されています。' },
  ];
  it.each(refusedBeforeAnyCommand)('with $name says "$title" and creates nothing', async ({ account, title }) => {
    const { messages, done } = await createKeyAs(account);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title }]);
    expect(messages).toHaveLength(3);
    expect(commands()).toEqual([]);
    expect(done).toEqual([]);
  });

  const failingSteps = [
    { step: 'init_key', fail: () => fakes.shell.handle('init_key', () => Promise.reject('failed to generate')) },
    {
      step: 'generate_key_address',
      fail: () => fakes.shell.handle('generate_key_address', () => Promise.reject('no user')),
    },
    {
      step: 'setOriginalKeyAddress',
      fail: () =>
        fakes.cloud.handleCallable('setOriginalKeyAddress', () => {
          throw new CloudError('functions/already-exists', 'key already exists');
        }),
    },
  ];
  // A back end or service text that happens to read like one of the page's reasons is still a
  // failure of the creation.
  it.each(failingSteps)('reports a failing $step as a failed creation', async ({ fail }) => {
    fail();
    const { messages, done } = await createKeyAs({ keys: 0 });
    expect(messages).toEqual([
      ['setLoading', { key: 'create-key', title: 'カギの作成中...' }],
      ['setMessage', { severity: 'error', title: 'カギの作成に失敗しました。' }],
      ['clearMessage', 'create-key'],
    ]);
    expect(done).toEqual([]);
  });
});
