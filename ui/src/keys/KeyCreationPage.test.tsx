import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { handleInitKey, installFakes, renderApp, restoreAccount, waitForMainFrame, type Fakes } from '../test/app';
import type { KeyAddress } from '../commands/commands';
import { setStorageItem, StorageKey } from '../user/storage';

let fakes: Fakes;
let uid: string;
beforeEach(() => {
  fakes = installFakes();
  handleInitKey(fakes);
  fakes.shell.handle(
    'generate_key_address',
    ({ keyId }) => ({ keyId, publicKey: 'PEM', ownerName: 'x' }) as KeyAddress,
  );
  fakes.cloud.handleCallable('setOriginalKeyAddress', () => ({ id: 'entry-1' }));
  uid = restoreAccount(fakes, { keys: 0 });
});

async function keyCreationPage() {
  const rendered = renderApp();
  await screen.findByRole('heading', { name: 'カギの作成', level: 1 });
  return rendered;
}

async function openDialog() {
  fireEvent.click(screen.getByRole('button', { name: 'カギの作成' }));
  return screen.findByRole('dialog');
}

const field = (dialog: HTMLElement) => within(dialog).getByLabelText('所有者名') as HTMLInputElement;
const createButton = (dialog: HTMLElement) => within(dialog).getByRole('button', { name: '作成' }) as HTMLButtonElement;
const initKeyCalls = () => fakes.shell.calls.filter(({ cmd }) => cmd === 'init_key');

describe('KeyCreationPage', () => {
  it('offers creating a key and restoring from a recovery file, with the dialog closed', async () => {
    await keyCreationPage();
    expect(screen.getByText('はじめてヴェルクイストをお使いの方はこちら')).toBeTruthy();
    expect(
      screen.getByText('以前ヴェルクイストをお使いで、リカバリーファイルをお持ちの方はこちらから復元できます'),
    ).toBeTruthy();
    expect(screen.getByRole('button', { name: 'リカバリーファイルから復元' })).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('KeyCreationDialog', () => {
  it('starts with the stored owner name and explains it', async () => {
    setStorageItem(StorageKey.ownerName, '花子');
    await keyCreationPage();
    const dialog = await openDialog();
    expect(field(dialog).value).toBe('花子');
    expect(dialog.textContent).toContain(
      'あなたのカギを作成します。所有者名は相手に見えるもので後から変更できません。',
    );
    expect(dialog.textContent).toContain(
      '相手に見える名前です。後から変更できません。カギ管理用の表示名を別途あとで設定できます。',
    );
  });

  it('keeps "作成" disabled while the field is empty, which it is without a stored name', async () => {
    await keyCreationPage();
    const dialog = await openDialog();
    expect(field(dialog).value).toBe('');
    expect(createButton(dialog).disabled).toBe(true);
  });

  it('creates the key with a name of blanks unchanged, and the main frame follows', async () => {
    const { messages } = await keyCreationPage();
    const dialog = await openDialog();
    fireEvent.change(field(dialog), { target: { value: '  ' } });
    fireEvent.click(createButton(dialog));
    await waitForMainFrame();
    expect(initKeyCalls()).toEqual([{ cmd: 'init_key', args: { uid, ownerName: '  ', email: 'taro@example.com' } }]);
    await waitFor(() => expect(messages).toContainEqual(['clearMessage', 'create-key']));
    expect(messages).toContainEqual(['setMessage', { severity: 'success', title: 'カギを作成しました。' }]);
  });

  it('opens with the name field focused, and Enter there creates the key once', async () => {
    setStorageItem(StorageKey.ownerName, '花子');
    await keyCreationPage();
    const dialog = await openDialog();
    expect(document.activeElement).toBe(field(dialog));
    fireEvent.keyDown(field(dialog), { key: 'Enter' });
    fireEvent.keyDown(field(dialog), { key: 'Enter' });
    await waitForMainFrame();
    expect(initKeyCalls()).toHaveLength(1);
  });

  it('stays open with the typed name when the key cannot be made', async () => {
    fakes.shell.handle('init_key', () => {
      queueMicrotask(() => fakes.shell.fire('update-key-map', ''));
      throw 'failed to generate';
    });
    const { messages } = await keyCreationPage();
    const dialog = await openDialog();
    fireEvent.change(field(dialog), { target: { value: 'Taro' } });
    fireEvent.click(createButton(dialog));
    await waitFor(() => expect(messages).toContainEqual(['clearMessage', 'create-key']));
    expect(messages).toContainEqual(['setMessage', { severity: 'error', title: 'カギの作成に失敗しました。' }]);
    expect(field(screen.getByRole('dialog')).value).toBe('Taro');
  });

  it('keeps the typed name when closed and opened again', async () => {
    await keyCreationPage();
    let dialog = await openDialog();
    fireEvent.change(field(dialog), { target: { value: 'Taro' } });
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    dialog = await openDialog();
    expect(field(dialog).value).toBe('Taro');
  });
});

describe('restoring from a recovery file', () => {
  const imports = () => fakes.shell.calls.filter(({ cmd }) => cmd === 'import_key_map');
  const restore = () => fireEvent.click(screen.getByRole('button', { name: 'リカバリーファイルから復元' }));

  it('imports the chosen file for the account, and the main frame follows the new keys', async () => {
    fakes.shell.handle('plugin:dialog|open', () => '/home/u/keys.json');
    fakes.shell.handle('import_key_map', () => {
      fakes.deviceKeys.set(uid, 2);
      queueMicrotask(() => fakes.shell.fire('update-key-map', ''));
      return null;
    });
    const { messages } = await keyCreationPage();
    restore();
    await waitForMainFrame();
    expect(fakes.shell.calls.filter(({ cmd }) => cmd === 'plugin:dialog|open')).toEqual([
      { cmd: 'plugin:dialog|open', args: { options: {} } },
    ]);
    expect(imports()).toEqual([{ cmd: 'import_key_map', args: { uid, targetPath: '/home/u/keys.json' } }]);
    expect(messages).toEqual([]);
  });

  it.each([
    { name: 'a file without keys', open: '/home/u/empty.json', imported: null, message: false },
    { name: 'a cancelled dialog', open: null, imported: null, message: false },
    { name: 'a file that is no key map', open: '/home/u/a.txt', imported: 'not a key map', message: true },
    { name: 'a dialog that fails', open: new Error('no display'), imported: null, message: true },
  ])('with $name stays on the page', async ({ open, imported, message }) => {
    fakes.shell.handle('plugin:dialog|open', () => {
      if (open instanceof Error) throw open.message;
      return open;
    });
    fakes.shell.handle('import_key_map', () => {
      queueMicrotask(() => fakes.shell.fire('update-key-map', ''));
      if (imported !== null) throw imported;
      return null;
    });
    const { messages } = await keyCreationPage();
    restore();
    await act(async () => {});
    await waitFor(() => expect(fakes.shell.calls.some(({ cmd }) => cmd === 'plugin:dialog|open')).toBe(true));
    await act(async () => {});
    expect(messages).toEqual(
      message ? [['setMessage', { severity: 'error', title: 'カギファイルのインポートに失敗しました。' }]] : [],
    );
    expect(screen.getByRole('heading', { name: 'カギの作成', level: 1 })).toBeTruthy();
  });
});
