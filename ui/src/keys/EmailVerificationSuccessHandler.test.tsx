import { screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { linkListenersReady, sendLink } from '../routes/testing';
import {
  handleInitKey,
  installFakes,
  renderApp,
  restoreAccount,
  routerLocation,
  waitForMainFrame,
  type Fakes,
} from '../test/app';
import { setStorageItem, StorageKey } from '../user/storage';

const VERIFIED_LINK = 'velquist:/route/emailVerificationSuccess';
const SIGN_IN_FIRST = ['setMessage', { severity: 'error', title: 'ログインするかアカウントを作成してください' }];

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
  handleInitKey(fakes);
  fakes.shell.handle('generate_key_address', ({ keyId }) => ({
    keyId,
    publicKey: 'PEM',
    ownerName: fakes.shell.calls.find(({ cmd }) => cmd === 'init_key')!.args.ownerName,
    email: 'taro@example.com',
  }));
  fakes.cloud.handleCallable('setOriginalKeyAddress', () => ({ id: 'entry-1' }));
});

async function pageWith(account: { emailVerified: boolean; keys: number } | null, path = '/help') {
  if (account) restoreAccount(fakes, account);
  const rendered = renderApp({ path });
  await linkListenersReady(fakes);
  return rendered;
}

const keyCreationPage = () => screen.findByRole('heading', { name: 'カギの作成', level: 1 });
const published = () => fakes.cloud.calls.filter(({ name }) => name === 'setOriginalKeyAddress');
const finished = (messages: unknown[]) =>
  waitFor(() => expect(messages).toContainEqual(['clearMessage', 'handleEmailVerificationSuccess']));

describe('the e-mail-verification link', () => {
  it('reloads the account, creates and publishes the key under the stored name, and goes to "/"', async () => {
    setStorageItem(StorageKey.ownerName, '花子');
    const { messages } = await pageWith({ emailVerified: false, keys: 0 });
    await screen.findByText('taro@example.com');
    fakes.cloud.verifyOnServer('taro@example.com');
    await sendLink(fakes, VERIFIED_LINK);
    await waitForMainFrame();
    await finished(messages);
    expect(fakes.cloud.log).toContain('reload');
    expect(published()).toEqual([
      {
        name: 'setOriginalKeyAddress',
        data: { keyId: '4242', ownerName: '花子', email: 'taro@example.com', publicKey: 'PEM', label: '花子' },
      },
    ]);
    expect(messages).toEqual([
      ['setLoading', { key: 'handleEmailVerificationSuccess', title: '読み込み中' }],
      ['setLoading', { key: 'create-key', title: 'カギの作成中...' }],
      ['setMessage', { severity: 'success', title: 'カギを作成しました。' }],
      ['clearMessage', 'create-key'],
      ['clearMessage', 'handleEmailVerificationSuccess'],
    ]);
    expect(routerLocation.current!.pathname).toBe('/');
  });

  it('without a stored owner name creates the key with "" as name and label', async () => {
    const { messages } = await pageWith({ emailVerified: true, keys: 0 });
    await keyCreationPage();
    await sendLink(fakes, VERIFIED_LINK);
    await finished(messages);
    expect(published()[0].data).toMatchObject({ ownerName: '', label: '' });
  });

  it.each([
    {
      name: 'a key on this device',
      account: { emailVerified: true, keys: 1 },
      title: 'カギはすでに作成されています。',
      shows: '操作ヘルプ',
    },
    {
      name: 'an address still unverified',
      account: { emailVerified: false, keys: 0 },
      title: 'メールアドレスの確認が必要です。',
      shows: 'taro@example.com',
    },
  ])('with $name says "$title" and goes to "/"', async ({ account, title, shows }) => {
    const { messages } = await pageWith(account);
    await screen.findByText(shows);
    await sendLink(fakes, VERIFIED_LINK);
    await finished(messages);
    expect(messages).toContainEqual(['setMessage', { severity: 'error', title }]);
    expect(published()).toEqual([]);
    expect(routerLocation.current!.pathname).toBe('/');
  });

  it('when the account cannot be reloaded creates nothing, stays, and leaves its loading entry', async () => {
    const { messages } = await pageWith({ emailVerified: true, keys: 0 });
    await keyCreationPage();
    vi.spyOn(fakes.cloud, 'reload').mockRejectedValue(new CloudError('auth/network-request-failed'));
    await sendLink(fakes, VERIFIED_LINK);
    await waitFor(() => expect(fakes.cloud.reload).toHaveBeenCalled());
    await keyCreationPage();
    expect(messages).toEqual([['setLoading', { key: 'handleEmailVerificationSuccess', title: '読み込み中' }]]);
    expect(routerLocation.current!.pathname).toBe('/help');
  });

  it.each([
    ['signed out', true],
    ['while the stored sign-in is still being restored', false],
  ])('%s says to sign in, once', async (_case, ready) => {
    if (!ready) {
      fakes.cloud.uninstall();
      fakes = { ...fakes, ...installFakes({ ready: false }) };
    }
    const { messages } = await pageWith(null);
    await sendLink(fakes, VERIFIED_LINK);
    expect(messages).toEqual([SIGN_IN_FIRST]);
  });
});

describe('other links while signed out', () => {
  it.each([
    ['a share link', 'velquist:/route/activateSendingKeyAddress?id=a', 1],
    ['an invitation link', 'velquist:/route/activateLink?id=a', 1],
    ['a file URL', 'file:///home/u/a.vqst', 0],
    ['a verification link with two slashes', 'velquist://route/emailVerificationSuccess', 0],
  ])('%s gets no message from the verification handler', async (_case, link, fromOthers) => {
    const { messages } = await pageWith(null);
    await sendLink(fakes, link);
    expect(messages).toEqual(Array(fromOthers).fill(SIGN_IN_FIRST));
  });
});
