import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, keyMapOf, renderWithProviders, restoreAccount, type Fakes } from '../test/app';
import { AddRecipientDialog } from './AddRecipientDialog';

// Lets one case make the form fail while it renders.
const renderFailure = vi.hoisted(() => ({ armed: false }));
vi.mock('../validation', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../validation')>();
  return {
    ...actual,
    isValidEmail: (text: string) => {
      if (renderFailure.armed) throw new Error('render failed');
      return actual.isValidEmail(text);
    },
  };
});

const URL = 'velquist:/route/activateLink?id=L1';

let fakes: Fakes;
beforeEach(() => {
  renderFailure.armed = false;
  fakes = installFakes();
});

function showForm({ signedIn = true } = {}) {
  if (signedIn) restoreAccount(fakes, { keys: 1 });
  const closeHandler = vi.fn();
  return { ...renderWithProviders(<AddRecipientDialog closeHandler={closeHandler} />), closeHandler };
}

const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const createButton = () => screen.getByRole('button', { name: '作成' }) as HTMLButtonElement;
const type = (id: string, text: string) => fireEvent.change(field(id), { target: { value: text } });
const sentDialog = () => screen.queryByRole('dialog', { name: '招待メールが送信されました' });
const settled = (messages: unknown[], count: number) => waitFor(() => expect(messages).toHaveLength(count));

async function formShown() {
  await screen.findByText('新しい受取人を追加');
}

describe('the sender’s name', () => {
  it.each([
    { name: 'the owner name of the device’s first key', keyMap: () => keyMapOf(2, '山田 太郎'), shown: '山田 太郎' },
    { name: 'empty without a key', keyMap: () => ({}), shown: '' },
    {
      name: 'empty when the owner name is not text',
      keyMap: () => ({ '1001': { ...keyMapOf(1)['1001'], ownerName: 42 } }),
      shown: '',
    },
    {
      name: 'empty when the key map cannot be read',
      keyMap: () => {
        throw 'failed to lock key_maps';
      },
      shown: '',
    },
  ])('$name', async ({ keyMap, shown }) => {
    fakes.shell.handle('get_key_map', keyMap);
    showForm();
    await formShown();
    await waitFor(() => expect(fakes.shell.calls.some((c) => c.cmd === 'get_key_map')).toBe(true));
    expect(field('issuerName').value).toBe(shown);
  });

  it('empty with nobody signed in, without reading the key map', async () => {
    showForm({ signedIn: false });
    await formShown();
    expect(field('issuerName').value).toBe('');
    expect(fakes.shell.calls).toEqual([]);
  });

  it('shows a spinner instead of the form while it loads', async () => {
    const waiting: (() => void)[] = [];
    fakes.shell.handle('get_key_map', () => new Promise((resolve) => waiting.push(() => resolve(keyMapOf(1)))));
    showForm();
    await waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    expect(screen.getByRole('progressbar')).toBeTruthy();
    expect(screen.queryByText('新しい受取人を追加')).toBeNull();
    await act(async () => waiting.forEach((answer) => answer()));
    await formShown();
    expect(field('issuerName').value).toBe('Taro');
  });
});

describe('the e-mail address', () => {
  it.each([
    { email: '', enabled: false, hint: false },
    { email: 'hanako@', enabled: false, hint: true },
    { email: 'hanako@example.com', enabled: true, hint: false },
  ])('$email: "作成" enabled $enabled, hint $hint', async ({ email, enabled, hint }) => {
    showForm();
    await formShown();
    type('email', email);
    expect(createButton().disabled).toBe(!enabled);
    expect(screen.queryByText('不正なメールアドレスです。') !== null).toBe(hint);
    expect(field('email').getAttribute('aria-invalid')).toBe(String(hint));
  });
});

describe('"作成"', () => {
  async function fillIn({ unlockerName = '', issuerName }: { unlockerName?: string; issuerName?: string } = {}) {
    const { messages } = showForm();
    await formShown();
    type('email', 'hanako@example.com');
    type('unlockerName', unlockerName);
    if (issuerName !== undefined) type('issuerName', issuerName);
    return messages;
  }

  it('sends the fields as typed, opens the result with the URL and empties only the e-mail field', async () => {
    fakes.cloud.handleCallable('setupLink', () => ({ url: URL }));
    const messages = await fillIn({ unlockerName: '花子', issuerName: '' });
    fireEvent.click(createButton());
    await settled(messages, 3);
    expect(fakes.cloud.calls.filter((c) => c.name === 'setupLink')).toEqual([
      { name: 'setupLink', data: { issuerName: '', unlockerEmail: 'hanako@example.com', unlockerName: '花子' } },
    ]);
    expect(messages).toEqual([
      ['setLoading', { key: 'link-credential', title: '作成中' }],
      ['setMessage', { severity: 'success', title: '作成に成功しました。' }],
      ['clearMessage', 'link-credential'],
    ]);
    expect(within(sentDialog()!).getByText(URL)).toBeTruthy();
    expect(field('email').value).toBe('');
    expect(field('unlockerName').value).toBe('花子');
  });

  it('blocks the form while it runs, and after a failure keeps the text, usable again', async () => {
    let refuse!: () => void;
    fakes.cloud.handleCallable(
      'setupLink',
      () => new Promise((_, reject) => (refuse = () => reject(new CloudError('functions/invalid-argument')))),
    );
    const messages = await fillIn({ unlockerName: '花子' });
    fireEvent.click(createButton());
    await waitFor(() => expect(createButton().disabled).toBe(true));
    for (const id of ['email', 'unlockerName', 'issuerName']) expect(field(id).disabled).toBe(true);
    await act(async () => refuse());
    await settled(messages, 3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: '作成に失敗しました。' }]);
    expect(field('email').value).toBe('hanako@example.com');
    expect(field('issuerName').value).toBe('Taro');
    expect(createButton().disabled).toBe(false);
    expect(field('email').disabled).toBe(false);
    expect(sentDialog()).toBeNull();
  });
});

describe('the result dialog', () => {
  async function invitationMade() {
    fakes.cloud.handleCallable('setupLink', () => ({ url: URL }));
    const rendered = showForm();
    await formShown();
    type('email', 'hanako@example.com');
    fireEvent.click(createButton());
    await waitFor(() => expect(sentDialog()).not.toBeNull());
    rendered.messages.length = 0;
    return rendered;
  }

  it('"閉じる" closes the whole form', async () => {
    const { closeHandler } = await invitationMade();
    fireEvent.click(within(sentDialog()!).getByRole('button', { name: '閉じる' }));
    expect(closeHandler).toHaveBeenCalledTimes(1);
  });

  it('dismissing it leaves the form open, its e-mail field empty', async () => {
    const { closeHandler } = await invitationMade();
    fireEvent.keyDown(sentDialog()!, { key: 'Escape' });
    await waitFor(() => expect(sentDialog()).toBeNull());
    expect(closeHandler).not.toHaveBeenCalled();
    expect(field('email').value).toBe('');
    expect(field('unlockerName')).toBeTruthy();
  });

  it.each([
    { outcome: 'works', fails: false, severity: 'success', title: 'クリップボードにコピーしました。' },
    { outcome: 'fails', fails: true, severity: 'error', title: 'クリップボードへのコピーに失敗しました。' },
  ])('"コピー" puts the URL on the clipboard; when that $outcome it says so and stays', async (row) => {
    const { messages } = await invitationMade();
    const written: unknown[] = [];
    fakes.shell.handle('plugin:clipboard-manager|write_text', ({ text }) => {
      if (row.fails) throw 'clipboard unavailable';
      written.push(text);
    });
    fireEvent.click(within(sentDialog()!).getByRole('button', { name: 'コピー' }));
    await settled(messages, 1);
    expect(messages).toEqual([['setMessage', { severity: row.severity, title: row.title }]]);
    expect(written).toEqual(row.fails ? [] : [URL]);
    expect(sentDialog()).not.toBeNull();
  });
});

it('a form that fails to render offers "リトライ", which renders it again', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  renderFailure.armed = true;
  showForm();
  await screen.findByText('サーバーとの通信に失敗しました。再度お試しください。');
  renderFailure.armed = false;
  fireEvent.click(screen.getByRole('button', { name: 'リトライ' }));
  await formShown();
});
