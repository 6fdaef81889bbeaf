import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, renderApp, restoreAccount, routerLocation, type Fakes } from '../test/app';
import { focusRequests, linkListenersReady, sendLink } from '../routes/testing';

const SHARE = 'velquist:/route/activateSendingKeyAddress?id=abc';

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
});

async function signedInPage(path = '/help?tab=1') {
  restoreAccount(fakes);
  const rendered = renderApp({ path });
  await screen.findByText('操作ヘルプ');
  await linkListenersReady(fakes);
  return rendered;
}

const activations = () => fakes.cloud.calls.filter(({ name }) => name === 'activateSendingKeyAddress');
const search = () => routerLocation.current!.search;

async function confirmation() {
  const dialog = await screen.findByRole('dialog');
  expect(within(dialog).getByText('確認')).toBeTruthy();
  return dialog;
}

describe('a share link', () => {
  it('asks for confirmation with the sending id, keeping the route and other parameters', async () => {
    await signedInPage();
    await sendLink(fakes, SHARE);
    const dialog = await confirmation();
    expect(dialog.textContent).toContain('受取人リストに追加しますか？');
    expect(dialog.textContent).toContain('ID: abc');
    expect(routerLocation.current!.pathname).toBe('/help');
    expect(search()).toBe('?tab=1&sessionId=abc');
    expect(focusRequests(fakes)).toBeGreaterThan(0);
  });

  it.each([
    ['two slashes after the colon', 'velquist://route/activateSendingKeyAddress?id=abc'],
    ['a plain file path', '/home/u/a.vqst'],
    ['a route no handler takes', 'velquist:/route/somethingElse?id=abc'],
    ['no id', 'velquist:/route/activateSendingKeyAddress'],
    ['an empty id', 'velquist:/route/activateSendingKeyAddress?id='],
  ])('with %s only raises the window', async (_case, link) => {
    const { messages } = await signedInPage();
    await sendLink(fakes, link);
    expect(focusRequests(fakes)).toBeGreaterThanOrEqual(3);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(messages).toEqual([]);
    expect(search()).toBe('?tab=1');
  });

  it('while signed out says to sign in and opens nothing', async () => {
    const { messages } = renderApp();
    await screen.findByText('すでにアカウントをお持ちの場合');
    await linkListenersReady(fakes);
    await sendLink(fakes, SHARE);
    expect(messages).toEqual([
      ['setMessage', { severity: 'error', title: 'ログインするかアカウントを作成してください' }],
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"追加" adds the entry, then drops the pending id', async () => {
    fakes.cloud.handleCallable('activateSendingKeyAddress', () => null);
    const { messages } = await signedInPage();
    await sendLink(fakes, SHARE);
    fireEvent.click(within(await confirmation()).getByRole('button', { name: '追加' }));
    await waitFor(() => expect(messages).toHaveLength(3));
    expect(activations()).toEqual([{ name: 'activateSendingKeyAddress', data: { id: 'abc' } }]);
    expect(messages).toEqual([
      ['setLoading', { key: 'activateSendingKeyAddress', title: '追加中...' }],
      ['setMessage', { severity: 'success', title: '追加しました。受取人リストを確認してください。' }],
      ['clearMessage', 'activateSendingKeyAddress'],
    ]);
    expect(search()).toBe('?tab=1');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('"追加" that the service refuses reports it and keeps the pending id', async () => {
    fakes.cloud.handleCallable('activateSendingKeyAddress', () => {
      throw new CloudError('functions/failed-precondition');
    });
    const { messages } = await signedInPage();
    await sendLink(fakes, SHARE);
    fireEvent.click(within(await confirmation()).getByRole('button', { name: '追加' }));
    await waitFor(() => expect(messages).toHaveLength(3));
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: '追加に失敗しました。' }]);
    expect(search()).toBe('?tab=1&sessionId=abc');
  });

  it('"キャンセル" makes no call and leaves no pending id', async () => {
    const { messages } = await signedInPage();
    await sendLink(fakes, SHARE);
    fireEvent.click(within(await confirmation()).getByRole('button', { name: 'キャンセル' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(search()).toBe('?tab=1');
    expect(activations()).toEqual([]);
    expect(messages).toEqual([]);
  });

  it('dismissed with Escape only closes, keeping the pending id', async () => {
    await signedInPage();
    await sendLink(fakes, SHARE);
    fireEvent.keyDown(await confirmation(), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(search()).toBe('?tab=1&sessionId=abc');
  });

  it('arriving while the dialog is open replaces the id the dialog acts on', async () => {
    fakes.cloud.handleCallable('activateSendingKeyAddress', () => null);
    await signedInPage();
    await sendLink(fakes, SHARE);
    await confirmation();
    await sendLink(fakes, 'velquist:/route/activateSendingKeyAddress?id=def');
    await waitFor(() => expect(screen.getByRole('dialog').textContent).toContain('ID: def'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '追加' })));
    expect(activations()).toEqual([{ name: 'activateSendingKeyAddress', data: { id: 'def' } }]);
  });
});
