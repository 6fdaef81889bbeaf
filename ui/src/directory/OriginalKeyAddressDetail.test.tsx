import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { listOriginalKeyAddresses, type OriginalKeyAddress } from '../cloud/callables';
import { CloudError } from '../cloud/backend';
import { installFakes, renderWithProviders, restoreAccount, type Fakes } from '../test/app';
import { OriginalKeyAddressDetail } from './OriginalKeyAddressDetail';
import { ShareLinkDialogHost } from './ShareLinkDialogHost';
import { ownEntry, ReloadingHost, serveOwnEntry } from './testing';

const MISSING_KEY = 'この受取人情報は解錠用のカギが無くなっているため、使用できません。';
const LINK_OF = (sendingId: string) => `https://velquist.example/keyaddress?id=${sendingId}`;

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
});

const shareButton = () => screen.getByRole('button', { name: '共有' }) as HTMLButtonElement;
const shareDialog = () => screen.queryByRole('dialog', { name: '受取人情報の共有' });
const keyMapReads = () => fakes.shell.calls.filter((c) => c.cmd === 'get_key_map');
const messagesSettled = (messages: unknown[], count: number) => waitFor(() => expect(messages).toHaveLength(count));
const renderPanel = (panel: ReactNode) => renderWithProviders(<ShareLinkDialogHost>{panel}</ShareLinkDialogHost>);

/** A signed-in account whose device holds the key 1001, its entry served by the fake service. */
async function showPanel(entry = ownEntry(), { emailVerified = true } = {}) {
  restoreAccount(fakes, { emailVerified, keys: 1 });
  const served = serveOwnEntry(fakes.cloud, entry);
  const handleUpdate = vi.fn(async () => {});
  const rendered = renderPanel(<OriginalKeyAddressDetail initialKad={entry} handleUpdate={handleUpdate} />);
  await waitFor(() => expect(keyMapReads().length).toBeGreaterThan(0));
  return { ...rendered, served, handleUpdate };
}

/** The same, inside a host that takes the panel away while it reloads its list. */
async function showInHost(entry = ownEntry()) {
  restoreAccount(fakes, { keys: 1 });
  const served = serveOwnEntry(fakes.cloud, entry);
  const rendered = renderWithProviders(
    <ReloadingHost<OriginalKeyAddress>
      first={entry}
      load={async () => (await listOriginalKeyAddresses())[entry.id]}
      panel={(kad, handleUpdate) => <OriginalKeyAddressDetail initialKad={kad} handleUpdate={handleUpdate} />}
    />,
  );
  await waitFor(() => expect(keyMapReads().length).toBeGreaterThan(0));
  return { ...rendered, served };
}

const reloads = () => Number(screen.getByTestId('reloads').textContent);

describe('key-presence test', () => {
  it.each([
    { name: 'the device holds the key', keyId: '1001', keyMap: 'answers', alert: false },
    { name: 'the device lacks the key', keyId: '9999', keyMap: 'answers', alert: true },
    { name: 'the key map cannot be read', keyId: '1001', keyMap: 'fails', alert: false },
    { name: 'the key map is still being read', keyId: '1001', keyMap: 'hangs', alert: false },
  ])('$name: alert $alert', async ({ keyId, keyMap, alert }) => {
    if (keyMap === 'fails')
      fakes.shell.handle('get_key_map', () => {
        throw 'failed to lock key_maps';
      });
    if (keyMap === 'hangs') fakes.shell.handle('get_key_map', () => new Promise(() => {}));
    await showPanel(ownEntry({ keyId }));
    await act(async () => {});
    expect(screen.queryByText(MISSING_KEY) !== null).toBe(alert);
    expect(shareButton().disabled).toBe(alert);
    // Making a new link stays possible without the key.
    fireEvent.click(screen.getByRole('button', { name: 'メニュー' }));
    expect(screen.getByRole('menuitem', { name: '共有リンクを再生成' })).toBeTruthy();
  });

  it('counts the key as missing with nobody signed in', async () => {
    serveOwnEntry(fakes.cloud, ownEntry());
    renderPanel(<OriginalKeyAddressDetail initialKad={ownEntry()} handleUpdate={async () => {}} />);
    expect(await screen.findByText(MISSING_KEY)).toBeTruthy();
    expect(keyMapReads()).toEqual([]);
  });

  it('runs again for an entry of another key, and the rename text follows the label', async () => {
    restoreAccount(fakes, { keys: 1 });
    let show!: (entry: OriginalKeyAddress) => void;
    function Switching() {
      const [entry, setEntry] = useState(ownEntry());
      show = setEntry;
      return <OriginalKeyAddressDetail initialKad={entry} handleUpdate={async () => {}} />;
    }
    renderPanel(<Switching />);
    await waitFor(() => expect(keyMapReads().length).toBeGreaterThan(0));
    await act(async () => {});
    const before = keyMapReads().length;
    act(() => show(ownEntry({ id: 'own-2', keyId: '9999', label: '別のカギ' })));
    expect(await screen.findByText(MISSING_KEY)).toBeTruthy();
    expect(keyMapReads()).toHaveLength(before + 1);
    fireEvent.click(screen.getByRole('button', { name: 'カギの名前を編集' }));
    expect((screen.getByLabelText('カギの名前') as HTMLInputElement).value).toBe('別のカギ');
  });
});

describe('share', () => {
  it('makes the first link, shows it at once and keeps it open while the host reloads', async () => {
    await showInHost();
    fireEvent.click(shareButton());
    const dialog = await screen.findByRole('dialog', { name: '受取人情報の共有' });
    expect(within(dialog).getByText(LINK_OF('send-1'))).toBeTruthy();
    await waitFor(() => expect(reloads()).toBe(1));
    expect(within(shareDialog()!).getByText(LINK_OF('send-1'))).toBeTruthy();
    expect(fakes.cloud.calls.filter((c) => c.name === 'createSendingKeyAddress')).toEqual([
      { name: 'createSendingKeyAddress', data: { originalKeyAddressId: 'own-1' } },
    ]);
  });

  it('shows the same link again with no call, and forgets it when dismissed', async () => {
    await showInHost();
    fireEvent.click(shareButton());
    await waitFor(() => expect(reloads()).toBe(1));
    fireEvent.keyDown(shareDialog()!, { key: 'Escape' });
    await waitFor(() => expect(shareDialog()).toBeNull());
    fireEvent.click(shareButton());
    expect(within(shareDialog()!).getByText(LINK_OF('send-1'))).toBeTruthy();
    expect(fakes.cloud.calls.filter((c) => c.name === 'createSendingKeyAddress')).toHaveLength(1);
  });

  it('reports a failed first link and opens nothing', async () => {
    const { messages, handleUpdate } = await showPanel();
    fakes.cloud.handleCallable('createSendingKeyAddress', () => {
      throw new CloudError('functions/internal');
    });
    fireEvent.click(shareButton());
    await messagesSettled(messages, 1);
    expect(messages).toEqual([['setMessage', { severity: 'error', title: '共有リンクの発行に失敗しました。' }]]);
    expect(shareDialog()).toBeNull();
    expect(handleUpdate).not.toHaveBeenCalled();
  });

  it.each([
    { outcome: 'works', fails: false, severity: 'success', title: 'クリップボードにコピーしました。' },
    { outcome: 'fails', fails: true, severity: 'error', title: 'クリップボードへのコピーに失敗しました。' },
  ])('"コピー" puts the link on the clipboard; when that $outcome it says so and stays', async (row) => {
    const { messages } = await showPanel(ownEntry({ latestSendingId: 'send-7' }));
    const written: unknown[] = [];
    fakes.shell.handle('plugin:clipboard-manager|write_text', ({ text }) => {
      if (row.fails) throw 'clipboard unavailable';
      written.push(text);
    });
    fireEvent.click(shareButton());
    fireEvent.click(within(shareDialog()!).getByRole('button', { name: 'コピー' }));
    await messagesSettled(messages, 1);
    expect(messages).toEqual([['setMessage', { severity: row.severity, title: row.title }]]);
    expect(written).toEqual(row.fails ? [] : [LINK_OF('send-7')]);
    expect(shareDialog()).not.toBeNull();
  });
});

describe('"共有リンクを再生成"', () => {
  function chooseNewLink(answer: boolean) {
    const asked: unknown[] = [];
    fakes.shell.handle('plugin:dialog|confirm', (args) => {
      asked.push(args);
      return answer;
    });
    fireEvent.click(screen.getByRole('button', { name: 'メニュー' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '共有リンクを再生成' }));
    return asked;
  }

  it('asks first, then replaces the link: the next share shows the new one', async () => {
    const { messages } = await showInHost(ownEntry({ latestSendingId: 'send-0' }));
    const asked = chooseNewLink(true);
    await waitFor(() => expect(reloads()).toBe(1));
    expect(asked).toEqual([
      {
        message: '今まで使っていた共有リンクが使えなくなります',
        title: '受取人情報の共有リンクを再生成しますか？',
        kind: 'warning',
      },
    ]);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(shareDialog()).toBeNull();
    await messagesSettled(messages, 2);
    expect(messages).toEqual([
      ['setLoading', { key: 'createSendingKeyAddress', title: '受取人情報のリンクを生成中...' }],
      ['clearMessage', 'createSendingKeyAddress'],
    ]);
    fireEvent.click(shareButton());
    expect(within(shareDialog()!).getByText(LINK_OF('send-1'))).toBeTruthy();
  });

  it('does nothing when declined', async () => {
    const { messages, handleUpdate } = await showPanel(ownEntry({ latestSendingId: 'send-0' }));
    const asked = chooseNewLink(false);
    await waitFor(() => expect(asked).toHaveLength(1));
    await act(async () => {});
    expect(fakes.cloud.calls.filter((c) => c.name === 'createSendingKeyAddress')).toEqual([]);
    expect(messages).toEqual([]);
    expect(handleUpdate).not.toHaveBeenCalled();
  });

  it('reports a failure and keeps the old link', async () => {
    const { messages, handleUpdate } = await showPanel(ownEntry({ latestSendingId: 'send-0' }));
    fakes.cloud.handleCallable('createSendingKeyAddress', () => {
      throw new CloudError('functions/internal');
    });
    chooseNewLink(true);
    await messagesSettled(messages, 3);
    expect(messages[1]).toEqual([
      'setMessage',
      { severity: 'error', title: '受取人情報の共有リンクの生成に失敗しました。' },
    ]);
    expect(messages[2]).toEqual(['clearMessage', 'createSendingKeyAddress']);
    expect(handleUpdate).not.toHaveBeenCalled();
  });
});

describe('rename', () => {
  const renameField = () => screen.getByLabelText('カギの名前') as HTMLInputElement;
  const openRename = () => fireEvent.click(screen.getByRole('button', { name: 'カギの名前を編集' }));
  const renameDialog = () => screen.queryByRole('dialog', { name: 'カギの名前の編集' });
  const typeName = (text: string) => fireEvent.change(renameField(), { target: { value: text } });

  it.each(['新しい名前', ''])('sends %j as typed, with no e-mail, then waits for the reload', async (typed) => {
    const { messages, handleUpdate } = await showPanel();
    openRename();
    typeName(typed);
    fireEvent.click(within(renameDialog()!).getByRole('button', { name: '保存' }));
    await messagesSettled(messages, 2);
    expect(fakes.cloud.calls.filter((c) => c.name === 'updateOriginalKeyAddress')).toEqual([
      { name: 'updateOriginalKeyAddress', data: { id: 'own-1', email: null, label: typed } },
    ]);
    expect(handleUpdate).toHaveBeenCalledTimes(1);
    expect(messages).toEqual([
      ['setLoading', { key: 'kad-update-update', title: '更新中...' }],
      ['clearMessage', 'kad-update-update'],
    ]);
    await waitFor(() => expect(renameDialog()).toBeNull());
  });

  it.each([
    { name: 'the call fails', emailVerified: true, calls: 1 },
    { name: 'the e-mail address is not verified', emailVerified: false, calls: 0 },
  ])('reports "更新に失敗しました" when $name and puts the label back', async ({ emailVerified, calls }) => {
    const { messages, handleUpdate } = await showPanel(ownEntry(), { emailVerified });
    fakes.cloud.handleCallable('updateOriginalKeyAddress', () => {
      throw new CloudError('functions/internal');
    });
    openRename();
    typeName('新しい名前');
    fireEvent.click(within(renameDialog()!).getByRole('button', { name: '保存' }));
    await messagesSettled(messages, 3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: '更新に失敗しました' }]);
    expect(fakes.cloud.calls.filter((c) => c.name === 'updateOriginalKeyAddress')).toHaveLength(calls);
    expect(handleUpdate).not.toHaveBeenCalled();
    await waitFor(() => expect(renameDialog()).toBeNull());
    openRename();
    expect(renameField().value).toBe('いつものカギ');
  });

  it('"キャンセル" drops the typed name, a click beside the dialog keeps it', async () => {
    await showPanel();
    openRename();
    typeName('途中まで');
    fireEvent.keyDown(renameDialog()!, { key: 'Escape' });
    await waitFor(() => expect(renameDialog()).toBeNull());
    openRename();
    expect(renameField().value).toBe('途中まで');
    fireEvent.click(within(renameDialog()!).getByRole('button', { name: 'キャンセル' }));
    await waitFor(() => expect(renameDialog()).toBeNull());
    openRename();
    expect(renameField().value).toBe('いつものカギ');
  });
});
