import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, renderApp, restoreAccount, type Fakes } from '../test/app';

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
});

const has = (text: string) => screen.queryByText(text) !== null;
const hasButton = (name: string) => screen.queryByRole('button', { name }) !== null;
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

describe('while the address is being verified', () => {
  async function showVerifying() {
    restoreAccount(fakes, { emailVerified: false, keys: 0 });
    const rendered = renderApp();
    await screen.findByText('taro@example.com');
    return rendered;
  }

  it('guides through verification and offers nothing of a verified account', async () => {
    await showVerifying();
    expect(screen.getByRole('alert').textContent).toBe('ご注意お送りした確認メールの中にあるリンクを開いてください');
    expect(has('（未認証）')).toBe(true);
    expect(hasButton('メールアドレスを変更')).toBe(true);
    expect(has('確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。')).toBe(true);
    expect(has('迷惑メールフォルダに入っていないかお確かめの上、再送してください')).toBe(true);
    for (const absent of ['パスワード', 'リカバリーファイル']) expect(has(absent)).toBe(false);
    for (const absent of ['パスワードを変更', 'ログアウト', 'アカウント削除']) expect(hasButton(absent)).toBe(false);
    expect(screen.queryByRole('navigation')).toBeNull();
  });

  it('"確認メールを再送する" sends the mail again', async () => {
    const { messages } = await showVerifying();
    click('確認メールを再送する');
    await waitFor(() => expect(messages).toHaveLength(1));
    expect(messages).toEqual([
      ['setMessage', { severity: 'success', title: 'メールの再送が完了しました。メールを確認してください。' }],
    ]);
    expect(fakes.cloud.mails).toEqual([
      {
        kind: 'verification',
        to: 'taro@example.com',
        continueUrl: 'https://velquist.example/misc/email-verification-success',
      },
    ]);
  });

  it('"確認メールを再送する" reports a failure', async () => {
    vi.spyOn(fakes.cloud, 'sendEmailVerification').mockRejectedValue(new CloudError('auth/too-many-requests'));
    const { messages } = await showVerifying();
    click('確認メールを再送する');
    await waitFor(() => expect(messages).toHaveLength(1));
    expect(messages[0]).toEqual([
      'setMessage',
      { severity: 'error', title: 'メールの再送に失敗しました。時間をおいて再度お試しください。' },
    ]);
  });

  it('"続行" before the link was opened asks to open it', async () => {
    const { messages } = await showVerifying();
    click('続行');
    await waitFor(() => expect(messages).toHaveLength(1));
    expect(messages[0]).toEqual([
      'setMessage',
      { severity: 'warning', title: '確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。' },
    ]);
  });

  it('"続行" after the link was opened confirms and leads to key creation', async () => {
    const { messages } = await showVerifying();
    fakes.cloud.verifyOnServer('taro@example.com');
    click('続行');
    await screen.findByText('はじめてヴェルクイストをお使いの方はこちら');
    expect(messages).toEqual([['setMessage', { severity: 'success', title: 'メールアドレスの確認が完了しました' }]]);
  });

  it('"続行" reports a failed reload', async () => {
    vi.spyOn(fakes.cloud, 'reload').mockRejectedValue(new CloudError('auth/network-request-failed'));
    const { messages } = await showVerifying();
    click('続行');
    await waitFor(() => expect(messages).toHaveLength(1));
    expect(messages[0]).toEqual(['setMessage', { severity: 'error', title: '情報の更新に失敗しました' }]);
  });

  it('"最初からやり直す" signs out', async () => {
    const { messages } = await showVerifying();
    click('最初からやり直す');
    await screen.findByText('すでにアカウントをお持ちの場合');
    expect(messages).toEqual([
      ['setLoading', { key: 'logout', title: 'ログアウト中' }],
      ['setMessage', { severity: 'success', title: 'ログアウトが完了しました' }],
      ['clearMessage', 'logout'],
    ]);
  });

  it('a failed sign-out shows nothing but clears its loading entry', async () => {
    vi.spyOn(fakes.cloud, 'signOut').mockRejectedValue(new CloudError('auth/internal-error'));
    const { messages } = await showVerifying();
    click('最初からやり直す');
    await waitFor(() => expect(messages).toHaveLength(2));
    expect(messages).toEqual([
      ['setLoading', { key: 'logout', title: 'ログアウト中' }],
      ['clearMessage', 'logout'],
    ]);
  });
});

describe('a verified account', () => {
  async function showAccountPage() {
    restoreAccount(fakes);
    const rendered = renderApp({ path: '/user' });
    await screen.findByText('taro@example.com');
    return rendered;
  }

  it('shows its data and actions and no verification guide', async () => {
    await showAccountPage();
    expect(has('********')).toBe(true);
    for (const present of [
      'メールアドレスを変更',
      'パスワードを変更',
      'リカバリーファイルを保存',
      'ログアウト',
      'アカウント削除',
    ])
      expect(hasButton(present)).toBe(true);
    for (const absent of ['（未認証）', 'ご注意', '組織']) expect(has(absent)).toBe(false);
    expect(has('PC移行時は必ずリカバリーファイルの移行も行なってください')).toBe(true);
    expect(has('リカバリーファイルは絶対に他人に共有しないでください')).toBe(true);
  });

  it('"リカバリーファイルを保存" saves the key map where the user chooses', async () => {
    fakes.shell.handle('plugin:dialog|save', () => null);
    await showAccountPage();
    click('リカバリーファイルを保存');
    // The update banner's check of the feed may come in between; only the dialog calls count.
    const dialogCalls = () => fakes.shell.calls.filter(({ cmd }) => cmd.startsWith('plugin:dialog|'));
    await waitFor(() =>
      expect(dialogCalls().at(-1)).toEqual({
        cmd: 'plugin:dialog|save',
        args: {
          options: {
            defaultPath: 'ヴェルクイストリカバリーファイル.json',
            filters: [{ name: 'JSON', extensions: ['json'] }],
          },
        },
      }),
    );
  });

  it('"ログアウト" signs out', async () => {
    const { messages } = await showAccountPage();
    click('ログアウト');
    await screen.findByText('すでにアカウントをお持ちの場合');
    expect(messages.map(([call]) => call)).toEqual(['setLoading', 'setMessage', 'clearMessage']);
  });
});

describe('an account managed by an organisation', () => {
  it.each([
    [true, 'このアカウントは組織の管理者です。'],
    [false, 'このアカウントは組織によって管理されています。'],
  ])('isPayer %s: organisation lines, no address edit and no deletion', async (isPayer, sentence) => {
    const uid = restoreAccount(fakes);
    fakes.cloud.handleCallable('getMe', () => ({
      plan: '2',
      payerUid: isPayer ? uid : 'uid-admin',
      organizationName: 'ACME 株式会社',
    }));
    renderApp({ path: '/user' });
    await screen.findByText('ACME 株式会社');
    expect(has('組織')).toBe(true);
    expect(has(sentence)).toBe(true);
    expect(hasButton('メールアドレスを変更')).toBe(false);
    expect(hasButton('アカウント削除')).toBe(false);
    expect(hasButton('パスワードを変更')).toBe(true);
  });

  it('while verifying: no address edit and no hint line', async () => {
    restoreAccount(fakes, { emailVerified: false });
    fakes.cloud.handleCallable('getMe', () => ({ plan: '2', payerUid: 'uid-admin', organizationName: 'ACME' }));
    renderApp();
    await screen.findByText('taro@example.com');
    expect(hasButton('メールアドレスを変更')).toBe(false);
    expect(has('確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。')).toBe(false);
  });
});

describe('the account record', () => {
  it('shows placeholders while it loads', async () => {
    restoreAccount(fakes);
    fakes.cloud.handleCallable('getMe', () => new Promise(() => {}));
    renderApp({ path: '/user' });
    await screen.findByText('リカバリーファイル');
    expect(screen.getAllByTestId('account-skeleton')).toHaveLength(2);
    expect(has('taro@example.com')).toBe(false);
  });

  describe('when it cannot be loaded', () => {
    beforeEach(() => {
      restoreAccount(fakes);
      fakes.cloud.handleCallable('getMe', () => {
        throw new CloudError('functions/unavailable');
      });
      vi.spyOn(console, 'error').mockImplementation(() => {});
    });

    async function showFailedPage() {
      const rendered = renderApp({ path: '/user' });
      await waitFor(() => expect(screen.getAllByRole('button', { name: 'リロード' })).toHaveLength(3));
      return rendered;
    }

    it('puts a reload box in each block that reads it; the rest still works', async () => {
      await showFailedPage();
      expect(screen.getAllByText('エラーが発生しました')).toHaveLength(3);
      expect(hasButton('リカバリーファイルを保存')).toBe(true);
      expect(hasButton('ログアウト')).toBe(true);
    });

    it('a box’s reload shows its own block again and leaves the other boxes', async () => {
      const { messages } = await showFailedPage();
      fakes.cloud.handleCallable('getMe', () => ({ plan: '1', payerUid: null, organizationName: null }));
      fireEvent.click(screen.getAllByRole('button', { name: 'リロード' })[0]);
      await screen.findByText('taro@example.com');
      expect(screen.getAllByRole('button', { name: 'リロード' })).toHaveLength(2);
      expect(messages).toEqual([
        ['setLoading', { key: 'refetch', title: '情報を取得中...' }],
        ['clearMessage', 'refetch'],
      ]);
    });

    it('a failed reload keeps the box and says so', async () => {
      const { messages } = await showFailedPage();
      fireEvent.click(screen.getAllByRole('button', { name: 'リロード' })[2]);
      await waitFor(() => expect(messages).toHaveLength(3));
      expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: '情報の取得に失敗しました' }]);
      expect(screen.getAllByRole('button', { name: 'リロード' })).toHaveLength(3);
    });
  });
});

it('the side navigation reaches the account page from the main frame', async () => {
  restoreAccount(fakes);
  renderApp();
  const settings = await screen.findByRole('link', { name: '設定' });
  // The account page may suspend while its chunk loads, and a suspended render is retried only in act().
  await act(async () => fireEvent.click(settings));
  const main = await screen.findByRole('main');
  await within(main).findByText('あなたの情報');
});
