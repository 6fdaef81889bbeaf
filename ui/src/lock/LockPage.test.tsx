import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import type { OriginalKeyAddress, SharedKeyAddress } from '../cloud/callables';
import { ownEntry, sharedEntry } from '../directory/testing';
import type { MessageCall } from '../messages/testing';
import { answerPathQueries } from '../shell/testing';
import { installFakes, renderApp, restoreAccount, type Fakes } from '../test/app';
import { getEncryptHistory } from '../user/storage';

const PROMPT = '施錠するファイルを選択するか、ここにドラッグアンドドロップしてください。';
const CHOOSE = '受取人を選択してください。';
const LOCK = { name: 'ファイルを施錠する' };
const NOTE = 'アプリを使ってない方にも施錠できます';
const UNEXPECTED = '予期せぬエラーが発生しました。';

const mine = ownEntry({ id: 'o1', label: '自分のカギ', publicKey: 'PEM-own' });
const hanako = sharedEntry({ sharedKeyAddressId: 's1', displayName: '花子さん', publicKey: 'PEM-hanako' });
const expired = sharedEntry({ sharedKeyAddressId: 's2', displayName: '期限切れ', expiresAt: 1, publicKey: 'PEM-x' });
const { expiresAt: _dropped, ...noExpiry } = sharedEntry({ sharedKeyAddressId: 's3', displayName: '期限なし' });

let fakes: Fakes;
let lists: { own: Record<string, OriginalKeyAddress>; shared: Record<string, SharedKeyAddress | typeof noExpiry> };

beforeEach(() => {
  fakes = installFakes();
  restoreAccount(fakes);
  answerPathQueries(fakes.shell);
  lists = { own: { o1: mine }, shared: { s1: hanako, s2: expired, s3: noExpiry } };
  fakes.cloud.handleCallable('listOriginalKeyAddresses', () => lists.own);
  fakes.cloud.handleCallable('listKeyAddresses', () => lists.shared);
  fakes.shell.handle('plugin:dialog|save', ({ options }) => (options as { defaultPath: string }).defaultPath);
  fakes.shell.handle('encrypt_file', () => null);
});

afterEach(() => vi.restoreAllMocks());

// Choosing a file suspends the page until its base name is there; under Testing Library a
// suspended render is retried only inside act().
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function openPage() {
  const rendered = renderApp({ path: '/' });
  await screen.findByText(PROMPT);
  await waitFor(() => expect(fakes.shell.listenerCount('drag-drop')).toBe(1));
  return rendered;
}

async function chooseFile(path: string) {
  await act(async () => fakes.shell.fire('drag-drop', { paths: [path] }));
  await settle();
}

async function chooseRecipient(name: string) {
  fireEvent.click(screen.getByRole('button', { name: CHOOSE }));
  fireEvent.click(await within(screen.getByRole('listbox')).findByText(name));
}

const lockButton = () => screen.getByRole('button', LOCK) as HTMLButtonElement;
const commands = (cmd: string) => fakes.shell.calls.filter((call) => call.cmd === cmd).map(({ args }) => args);
const error = (title: string, subTitle?: string): MessageCall => [
  'setMessage',
  subTitle === undefined ? { severity: 'error', title } : { severity: 'error', title, subTitle },
];
const loading: MessageCall = ['setLoading', { key: 'encrypt', title: '施錠中' }];
const cleared: MessageCall = ['clearMessage', 'encrypt'];
const succeeded: MessageCall = ['setMessage', { severity: 'success', title: '施錠に成功しました。' }];
const FILTERS = [{ name: '施錠済ファイル', extensions: ['vqst'] }];

describe('locking', () => {
  const cases = [
    { name: 'for an own entry', recipient: '自分のカギ', file: '/d/report.pdf', key: 'PEM-own', label: '自分のカギ' },
    {
      name: 'for another person’s entry',
      recipient: '花子さん',
      file: '/d/report.pdf',
      key: 'PEM-hanako',
      label: '花子さん',
    },
    { name: 'a locked file again', recipient: '花子さん', file: '/d/a.vqst', key: 'PEM-hanako', label: '花子さん' },
  ];

  it.each(cases)('$name', async ({ recipient, file, key, label }) => {
    const { messages } = await openPage();
    await chooseRecipient(recipient);
    await chooseFile(file);
    fireEvent.click(lockButton());

    await waitFor(() => expect(messages).toEqual([loading, succeeded, cleared]));
    expect(commands('plugin:dialog|save')).toEqual([{ options: { defaultPath: `${file}.vqst`, filters: FILTERS } }]);
    expect(commands('encrypt_file')).toEqual([
      { publicKeyString: key, targetPath: file, encryptedFilePath: `${file}.vqst` },
    ]);
    const fileName = `${file.split('/').pop()}.vqst`;
    expect(getEncryptHistory()).toEqual([{ filePath: `${file}.vqst`, fileName, label }]);
    expect(await screen.findAllByText(fileName)).toHaveLength(1);
  });

  const failures = [
    {
      name: 'the save dialog cancelled',
      recipient: '花子さん',
      save: () => null,
      encrypt: () => null,
      messages: [error('ファイルの保存場所の指定に失敗しました。'), cleared],
    },
    {
      name: 'an expired entry, after the save dialog',
      recipient: '期限切れ',
      messages: [error('受取人情報の有効期限が切れています。'), cleared],
    },
    {
      name: 'an entry without expiry member',
      recipient: '期限なし',
      messages: [error('受取人情報の有効期限が切れています。'), cleared],
    },
    {
      name: 'the back end’s failure text, as subtitle',
      recipient: '自分のカギ',
      encrypt: () => {
        throw 'ファイルの施錠に失敗しました。';
      },
      messages: [loading, error('施錠に失敗しました。', 'ファイルの施錠に失敗しました。'), cleared],
      locked: true,
    },
    {
      name: 'a failure of the save dialog',
      recipient: '自分のカギ',
      save: () => {
        throw 'no display';
      },
      messages: [error('施錠に失敗しました。', 'no display'), cleared],
      saved: false,
    },
  ];

  it.each(failures)('fails on $name, changing nothing', async (failure) => {
    if (failure.save) fakes.shell.handle('plugin:dialog|save', failure.save);
    if (failure.encrypt) fakes.shell.handle('encrypt_file', failure.encrypt);
    const { messages } = await openPage();
    await chooseRecipient(failure.recipient);
    await chooseFile('/d/a.txt');
    fireEvent.click(lockButton());

    await waitFor(() => expect(messages).toEqual(failure.messages));
    expect(commands('plugin:dialog|save')).toHaveLength(1);
    expect(commands('encrypt_file')).toHaveLength(failure.locked ? 1 : 0);
    expect(getEncryptHistory()).toEqual([]);
    expect(screen.getByText('a.txt')).toBeTruthy();
    expect(lockButton().disabled).toBe(false);
  });

  it('keeps file and recipient after a lock, so the same file can be locked again', async () => {
    const { messages } = await openPage();
    await chooseRecipient('花子さん');
    await chooseFile('/d/a.txt');
    fireEvent.click(lockButton());
    await waitFor(() => expect(messages).toHaveLength(3));
    fireEvent.click(lockButton());
    await waitFor(() => expect(messages).toHaveLength(6));
    expect(getEncryptHistory()).toHaveLength(2);
    expect(screen.getByText('a.txt')).toBeTruthy();
    expect(screen.getAllByText('花子さん').length).toBeGreaterThan(0);
  });

  it('is enabled only with both a recipient and a file', async () => {
    await openPage();
    expect(lockButton().disabled).toBe(true);
    await chooseRecipient('花子さん');
    expect(lockButton().disabled).toBe(true);
    fireEvent.click(screen.getByTestId('CancelIcon'));
    await chooseFile('/d/a.txt');
    expect(lockButton().disabled).toBe(true);
    await chooseRecipient('自分のカギ');
    expect(lockButton().disabled).toBe(false);
  });

  it('refuses several paths at once', async () => {
    fakes.shell.handle('plugin:dialog|open', () => ['/d/a', '/d/b']);
    const { messages } = await openPage();
    fireEvent.click(screen.getByText(PROMPT));
    await waitFor(() =>
      expect(messages).toEqual([
        error('ファイルを開けませんでした。', '同時に複数のファイルを施錠することはできません。'),
      ]),
    );
  });
});

describe('the chosen recipient across reloads', () => {
  it('shows the note while its list reloads, and locks with nothing resolved once the entry has gone', async () => {
    const { messages } = await openPage();
    await chooseRecipient('花子さん');
    await chooseFile('/d/a.txt');
    expect(screen.queryByText(NOTE)).toBeNull();

    let answer: (value: unknown) => void = () => {};
    fakes.cloud.handleCallable('listKeyAddresses', () => new Promise((resolve) => (answer = resolve)));
    fakes.cloud.handleCallable('deleteKeyAddress', () => null);
    fakes.shell.handle('plugin:dialog|confirm', () => true);
    fireEvent.click(screen.getByRole('button', { name: 'メニュー' }));
    fireEvent.click(await screen.findByRole('menuitem', { name: '削除' }));

    expect(await screen.findByText(NOTE)).toBeTruthy();
    expect(screen.getByRole('button', { name: CHOOSE })).toBeTruthy();
    expect(lockButton().disabled).toBe(false);
    await act(async () => answer({ s2: expired }));
    expect(screen.getByText(NOTE)).toBeTruthy();

    const before = messages.length;
    fireEvent.click(lockButton());
    await waitFor(() => expect(messages.slice(before)).toEqual([error(UNEXPECTED), cleared]));
    expect(commands('plugin:dialog|save')).toHaveLength(1);
    expect(commands('encrypt_file')).toEqual([]);
  });

  describe('the share dialog of an own entry, while the list reloads and the panel is gone', () => {
    const shareDialog = () => screen.queryByRole('dialog', { name: '受取人情報の共有' });
    // The open dialog hides the page behind it from the accessibility tree.
    const panelShown = () => screen.queryByRole('button', { name: '共有', hidden: true }) !== null;
    const LINK = 'https://velquist.example/keyaddress?id=send-1';
    const reloaded = { o1: { ...mine, latestSendingId: 'send-1' } };

    /** Makes the first link of the own entry; the reload that follows is held open. */
    async function shareWithReloadHeld() {
      await openPage();
      await chooseRecipient('自分のカギ');
      const held: { resolve: (value: unknown) => void; reject: (reason: unknown) => void }[] = [];
      fakes.cloud.handleCallable('createSendingKeyAddress', () => ({ id: 'send-1' }));
      fakes.cloud.handleCallable(
        'listOriginalKeyAddresses',
        () => new Promise((resolve, reject) => held.push({ resolve, reject })),
      );
      fireEvent.click(screen.getByRole('button', { name: '共有' }));
      await waitFor(() => expect(held).toHaveLength(1));
      expect(panelShown()).toBe(false);
      expect(within(shareDialog()!).getByText(LINK)).toBeTruthy();
      return held;
    }

    it('stays open, and the panel comes back behind it', async () => {
      const held = await shareWithReloadHeld();
      await act(async () => held[0].resolve(reloaded));
      expect(panelShown()).toBe(true);
      expect(within(shareDialog()!).getByText(LINK)).toBeTruthy();
    });

    it('stays open when the reload fails, and once dismissed does not come back with the panel', async () => {
      const held = await shareWithReloadHeld();
      await act(async () => held[0].reject(new CloudError('functions/unavailable')));
      expect(panelShown()).toBe(false);
      expect(within(shareDialog()!).getByText(LINK)).toBeTruthy();
      fireEvent.keyDown(shareDialog()!, { key: 'Escape' });
      await waitFor(() => expect(shareDialog()).toBeNull());
      fireEvent.click(screen.getByRole('button', { name: '再読み込み' }));
      await waitFor(() => expect(held).toHaveLength(2));
      await act(async () => held[1].resolve(reloaded));
      expect(panelShown()).toBe(true);
      expect(shareDialog()).toBeNull();
    });
  });

  it('shows one placeholder row per list while the lists load, then their entries', async () => {
    // The invitation-link handler lists the own entries too, so every own-list answer is given at once.
    const own: ((value: unknown) => void)[] = [];
    const shared: ((value: unknown) => void)[] = [];
    fakes.cloud.handleCallable('listOriginalKeyAddresses', () => new Promise((resolve) => own.push(resolve)));
    fakes.cloud.handleCallable('listKeyAddresses', () => new Promise((resolve) => shared.push(resolve)));
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: CHOOSE }));
    expect(screen.getAllByTestId('recipient-placeholder')).toHaveLength(2);

    await waitFor(() => expect(shared).toHaveLength(1));
    await act(async () => own.forEach((answer) => answer({ o1: mine })));
    const list = screen.getByRole('listbox');
    expect(within(list).getAllByTestId('recipient-placeholder')).toHaveLength(1);
    await act(async () => shared[0]({ s1: hanako, s2: expired, s3: noExpiry }));
    expect(within(list).queryAllByTestId('recipient-placeholder')).toHaveLength(0);
    const rows = within(list).getAllByRole('button');
    expect(rows.map((row) => row.textContent)).toEqual([
      '自分のカギtaro@example.com自分',
      '花子さんhanako@example.com',
      '期限切れhanako@example.com無効',
      '期限なしhanako@example.com無効',
    ]);
  });

  it('reloads both lists with the reload button', async () => {
    await openPage();
    // getMe, the lock page's two lists, and the invitation-link handler's own list.
    await waitFor(() => expect(fakes.cloud.calls).toHaveLength(4));
    const before = fakes.cloud.calls.length;
    lists.own = {};
    fireEvent.click(screen.getByRole('button', { name: '再読み込み' }));
    await waitFor(() =>
      expect(
        fakes.cloud.calls
          .slice(before)
          .map(({ name }) => name)
          .sort(),
      ).toEqual(['listKeyAddresses', 'listOriginalKeyAddresses']),
    );
    fireEvent.click(screen.getByRole('button', { name: CHOOSE }));
    expect(within(await screen.findByRole('listbox')).queryByText('自分のカギ')).toBeNull();
  });
});

describe('the side column', () => {
  it('shows the panel of the chosen entry, and the note without one', async () => {
    await openPage();
    expect(screen.getByText(NOTE)).toBeTruthy();
    await chooseRecipient('自分のカギ');
    expect(await screen.findByText('所有者名')).toBeTruthy();
    expect(screen.queryByText(NOTE)).toBeNull();
    fireEvent.click(screen.getByTestId('CancelIcon'));
    expect(await screen.findByText(NOTE)).toBeTruthy();
  });

  it('opens the invitation form in a dialog that Escape closes', async () => {
    await openPage();
    fireEvent.click(screen.getByRole('button', { name: '受取人を追加' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('lists the lock history with its labels, newest first', async () => {
    localStorage.setItem(
      'encryptHistory',
      JSON.stringify([
        { filePath: '/d/b.vqst', fileName: 'b.vqst', label: '花子さん' },
        { filePath: '/d/a.vqst', fileName: 'a.vqst', label: '自分のカギ' },
      ]),
    );
    await openPage();
    const history = screen.getByText('施錠履歴').nextElementSibling!;
    expect([...history.querySelectorAll('li')].map((row) => row.textContent)).toEqual([
      '花子さんb.vqst',
      '自分のカギa.vqst',
    ]);
  });
});

describe('the page’s error box', () => {
  const BOX = '受取人リストの取得に失敗しました。再度お試しください。';

  it('replaces the page when the history cannot be read, and リトライ builds it afresh', async () => {
    // Only the history: other screens read their own items before the lock page shows.
    const getItem = Storage.prototype.getItem;
    const read = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(function (this: Storage, key: string) {
      if (key === 'encryptHistory') throw new DOMException('denied', 'SecurityError');
      return getItem.call(this, key);
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderApp({ path: '/' });
    expect(await screen.findByText(BOX)).toBeTruthy();
    read.mockRestore();
    fireEvent.click(screen.getByRole('button', { name: 'リトライ' }));
    expect(await screen.findByText(PROMPT)).toBeTruthy();
  });

  it('replaces the page when the shell cannot name a chosen file, and starts with nothing chosen', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fakes.shell.handle('plugin:path|basename', () => {
      throw 'no base name';
    });
    await openPage();
    await chooseRecipient('花子さん');
    await chooseFile('/d/a.txt');
    expect(await screen.findByText(BOX)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'リトライ' }));
    expect(await screen.findByText(PROMPT)).toBeTruthy();
    expect(screen.getByRole('button', { name: CHOOSE })).toBeTruthy();
  });
});
