import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { CloudError, installCloudBackend } from '../cloud/backend';
import type { OriginalKeyAddress } from '../cloud/callables';
import { installFakes, renderApp, restoreAccount, routerLocation, type Fakes } from '../test/app';
import { linkListenersReady, sendLink } from '../routes/testing';

const INVITATION = 'velquist:/route/activateLink?id=L1';
const NOT_ON_DEVICE = 'この端末での解錠には使用できません';
const NO_ENTRIES = 'インターネット接続がオフラインになっているか、初期設定が完了していません。';

const entry = (id: string, keyId: string, label: string): OriginalKeyAddress => ({
  id,
  keyId,
  label,
  ownerName: 'Taro',
  email: `${id}@example.com`,
  publicKey: 'PEM',
  latestSendingId: null,
});
// The device holds key 1001 (one key, see keyMapOf), not 9999.
const TWO_ENTRIES = { o1: entry('o1', '1001', 'Work'), o2: entry('o2', '9999', 'Home') };

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
  fakes.cloud.handleCallable('listOriginalKeyAddresses', () => TWO_ENTRIES);
  fakes.cloud.handleCallable('activateLinkWithAuth', () => null);
});

async function invitationFor(beforeLink = () => {}) {
  restoreAccount(fakes);
  const rendered = renderApp({ path: '/help' });
  await screen.findByText('操作ヘルプ');
  await linkListenersReady(fakes);
  beforeLink();
  await sendLink(fakes, INVITATION);
  const dialog = await screen.findByRole('dialog');
  await waitFor(() => expect(dialog.textContent).not.toContain('読み込み中...'));
  return { ...rendered, dialog };
}

const calls = (name: string) => fakes.cloud.calls.filter((call) => call.name === name);
const rowOf = (dialog: HTMLElement, label: string) => within(dialog).getByText(label).closest('label')!;

describe('an invitation link', () => {
  it('offers the own entries in order, the first chosen, marking one whose key is not here', async () => {
    const { dialog, messages } = await invitationFor();
    expect(within(dialog).getByText('招待を受け取りました')).toBeTruthy();
    expect(dialog.textContent).toContain('共有する受取人情報を選択してください。');
    const radios = within(dialog).getAllByRole('radio') as HTMLInputElement[];
    expect(radios.map((radio) => [radio.name, radio.value, radio.checked])).toEqual([
      ['originalKad', 'o1', true],
      ['originalKad', 'o2', false],
    ]);
    expect(rowOf(dialog, 'Work').textContent).toBe('Worko1@example.com');
    expect(rowOf(dialog, 'Home').textContent).toBe(`Homeo2@example.com${NOT_ON_DEVICE}`);
    expect(routerLocation.current!.search).toBe('?linkId=L1');
    expect(messages.slice(0, 2)).toEqual([
      ['setLoading', { key: 'handleActivateLink', title: '読み込み中' }],
      ['clearMessage', 'handleActivateLink'],
    ]);
  });

  it('gives the chosen entry, also one whose key is not here, then drops the pending id', async () => {
    const { dialog, messages } = await invitationFor();
    fireEvent.click(within(dialog).getByText('Home'));
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: '招待を受け取る' })));
    expect(calls('activateLinkWithAuth')).toEqual([
      { name: 'activateLinkWithAuth', data: { linkId: 'L1', originalKeyAddressId: 'o2' } },
    ]);
    expect(messages.slice(2)).toEqual([
      ['setLoading', { key: 'activateLink', title: '招待を受け取っています...' }],
      ['setMessage', { severity: 'success', title: '招待を受け取りました。' }],
      ['clearMessage', 'activateLink'],
    ]);
    expect(routerLocation.current!.search).toBe('');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('that the service refuses reports it and keeps the pending id', async () => {
    fakes.cloud.handleCallable('activateLinkWithAuth', () => {
      throw new CloudError('functions/failed-precondition');
    });
    const { dialog, messages } = await invitationFor();
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: '招待を受け取る' })));
    expect(messages[3]).toEqual(['setMessage', { severity: 'error', title: '招待の受け取りに失敗しました。' }]);
    expect(routerLocation.current!.search).toBe('?linkId=L1');
  });

  it('whose pending id has gone from the page URL is refused as a bad URL', async () => {
    const { dialog, messages } = await invitationFor();
    // Any navigation drops the query, e.g. the side navigation under the dialog.
    act(() => fireEvent.click(screen.getByRole('link', { name: '解錠', hidden: true })));
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: '招待を受け取る' })));
    expect(messages.slice(2)).toEqual([
      ['setLoading', { key: 'activateLink', title: '招待を受け取っています...' }],
      ['setMessage', { severity: 'error', title: 'URLが不正です。' }],
      ['clearMessage', 'activateLink'],
    ]);
    expect(calls('activateLinkWithAuth')).toEqual([]);
  });

  it.each([
    ['no own entries', () => ({})],
    [
      'own entries that cannot be loaded',
      () => {
        throw new CloudError('functions/unavailable');
      },
    ],
  ])('with %s shows the notice and only "閉じる"', async (_case, reply) => {
    fakes.cloud.handleCallable('listOriginalKeyAddresses', reply);
    const { dialog } = await invitationFor();
    expect(dialog.textContent).toContain(NO_ENTRIES);
    expect(
      within(dialog)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['閉じる']);
    fireEvent.click(within(dialog).getByRole('button', { name: '閉じる' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('shows the notice when the cloud call fails before it has started', async () => {
    const { dialog } = await invitationFor(() => installCloudBackend(undefined));
    expect(dialog.textContent).toContain(NO_ENTRIES);
  });

  it('marks every entry when this device’s key map cannot be read, and still gives one', async () => {
    // Only the handler's reload fails: the screen has counted the keys already.
    const { dialog } = await invitationFor(() =>
      fakes.shell.handle('get_key_map', () => {
        throw 'カギデータの取得に失敗しました。';
      }),
    );
    expect(within(dialog).getAllByText(NOT_ON_DEVICE)).toHaveLength(2);
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: '招待を受け取る' })));
    expect(calls('activateLinkWithAuth')).toHaveLength(1);
  });

  it('reloads the own entries for every invitation, after the key map', async () => {
    await invitationFor();
    const lists = () => calls('listOriginalKeyAddresses').length;
    const before = lists();
    fakes.cloud.handleCallable('listOriginalKeyAddresses', () => ({ o3: entry('o3', '1001', 'New') }));
    await sendLink(fakes, 'velquist:/route/activateLink?id=L2');
    await screen.findByText('New');
    expect(lists()).toBe(before + 1);
    expect(routerLocation.current!.search).toBe('?linkId=L2');
    expect((screen.getByRole('radio') as HTMLInputElement).checked).toBe(true);
  });

  it('while signed out says to sign in and loads nothing', async () => {
    const { messages } = renderApp();
    await screen.findByText('すでにアカウントをお持ちの場合');
    await linkListenersReady(fakes);
    await sendLink(fakes, INVITATION);
    expect(messages).toEqual([
      ['setMessage', { severity: 'error', title: 'ログインするかアカウントを作成してください' }],
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(calls('listOriginalKeyAddresses')).toEqual([]);
  });
});

describe('the own entries', () => {
  it('load at sign-in, before any link', async () => {
    restoreAccount(fakes);
    renderApp();
    await waitFor(() => expect(calls('listOriginalKeyAddresses')).toHaveLength(1));
  });
});
