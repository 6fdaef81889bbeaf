import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakes, renderApp, restoreAccount, waitForMainFrame, type Fakes } from '../test/app';
import { installFakeUpdater } from '../update/testing';

let fakes: Fakes;

describe('the screen chosen by account status and key count', () => {
  const verificationNotice = 'お送りした確認メールの中にあるリンクを開いてください';
  it.each([
    { name: 'starting', ready: false, account: null, text: '起動中', frame: false },
    { name: 'signed out', ready: true, account: null, text: 'すでにアカウントをお持ちの場合', frame: false },
    {
      name: 'unverified, no key',
      ready: true,
      account: { emailVerified: false, keys: 0 },
      text: verificationNotice,
      frame: false,
    },
    {
      name: 'unverified, a key',
      ready: true,
      account: { emailVerified: false, keys: 1 },
      text: verificationNotice,
      frame: false,
    },
    {
      name: 'verified, no key',
      ready: true,
      account: { emailVerified: true, keys: 0 },
      text: 'はじめてヴェルクイストをお使いの方はこちら',
      frame: false,
    },
    {
      name: 'verified, keys',
      ready: true,
      account: { emailVerified: true, keys: 2 },
      text: 'ファイルを施錠する',
      frame: true,
    },
  ])('$name', async ({ ready, account, text, frame }) => {
    fakes = installFakes({ ready });
    if (account) restoreAccount(fakes, account);
    renderApp();
    await screen.findByText(text);
    expect(screen.queryAllByRole('navigation')).toHaveLength(frame ? 1 : 0);
  });

  it('turns from key creation to the main frame when a key arrives', async () => {
    fakes = installFakes();
    const uid = restoreAccount(fakes, { keys: 0 });
    renderApp();
    await screen.findByText('はじめてヴェルクイストをお使いの方はこちら');
    fakes.deviceKeys.set(uid, 1);
    act(() => fakes.shell.fire('update-key-map', ''));
    await screen.findByText('ファイルを施錠する');
  });
});

describe('the main frame', () => {
  beforeEach(() => {
    fakes = installFakes();
    restoreAccount(fakes);
  });

  it.each([
    ['/', 'ファイルを施錠する'],
    ['/decrypt', 'ファイルを解錠する'],
    ['/user', 'リカバリーファイル'],
    ['/help', '操作ヘルプ'],
  ])('shows the page of %s', async (path, text) => {
    renderApp({ path });
    await screen.findByText(text);
    expect(screen.getByRole('navigation')).toBeTruthy();
  });

  it('keeps the side navigation with an empty page on an unknown path', async () => {
    renderApp({ path: '/nowhere' });
    await waitForMainFrame();
    expect(screen.getByRole('main').textContent).toBe('');
  });

  it.each([
    ['/', '施錠'],
    ['/decrypt', '解錠'],
    ['/user', '設定'],
    ['/help', 'ヘルプ'],
  ])('marks only the item of %s active', async (path, active) => {
    renderApp({ path });
    await waitForMainFrame();
    const items = within(screen.getByRole('navigation')).getAllByRole('link');
    expect(items.map((item) => item.getAttribute('aria-label'))).toEqual(['施錠', '解錠', '設定', 'ヘルプ']);
    expect(
      items
        .filter((item) => item.getAttribute('aria-current') === 'page')
        .map((item) => item.getAttribute('aria-label')),
    ).toEqual([active]);
  });

  it('navigates with the side navigation', async () => {
    renderApp();
    await waitForMainFrame();
    // The unlock page may suspend while it starts, and a suspended render is retried only in act().
    await act(async () => fireEvent.click(screen.getByRole('link', { name: '解錠' })));
    await screen.findByText('ファイルを解錠する');
    expect(screen.getByRole('link', { name: '解錠' }).getAttribute('aria-current')).toBe('page');
  });

  it('offers a downloaded update in a bar above the routed page', async () => {
    installFakeUpdater(fakes.shell);
    renderApp();
    const sentence = await screen.findByText('アップデートがあります。アプリの');
    const main = screen.getByRole('main');
    expect(main.firstElementChild?.contains(sentence)).toBe(true);
    expect(within(main).getByText('ファイルを施錠する')).toBeTruthy();
  });

  it('names an item in a popover while the pointer is on its icon', async () => {
    renderApp();
    await waitForMainFrame();
    const icon = screen.getByRole('link', { name: '設定' }).querySelector('svg')!;
    fireEvent.mouseEnter(icon);
    const popover = await screen.findByText('設定', { selector: 'p' });
    expect(popover.closest('#mouse-over-popover')).toBeTruthy();
    fireEvent.mouseLeave(icon);
    await waitFor(() => expect(screen.queryByText('設定', { selector: 'p' })).toBeNull());
  });
});

describe('HelpPage', () => {
  it.each([
    ['操作ヘルプ', 'https://velquist.example/help'],
    ['お問い合わせ', 'https://forms.example/velquist-inquiry'],
    ['利用規約', 'https://velquist.example/tos'],
    ['プライバシーポリシー', 'https://velquist.example/privacy'],
  ])('%s opens %s in the browser', async (text, url) => {
    fakes = installFakes();
    restoreAccount(fakes);
    fakes.shell.handle('plugin:shell|open', () => null);
    renderApp({ path: '/help' });
    fireEvent.click(await screen.findByRole('button', { name: text }));
    expect(fakes.shell.calls.filter(({ cmd }) => cmd === 'plugin:shell|open')).toEqual([
      { cmd: 'plugin:shell|open', args: { path: url } },
    ]);
  });

  it('shows nothing when the browser cannot be opened', async () => {
    fakes = installFakes();
    restoreAccount(fakes);
    fakes.shell.handle('plugin:shell|open', () => {
      throw 'refused';
    });
    const { messages } = renderApp({ path: '/help' });
    fireEvent.click(await screen.findByRole('button', { name: '操作ヘルプ' }));
    await act(async () => {});
    expect(messages).toEqual([]);
  });
});
