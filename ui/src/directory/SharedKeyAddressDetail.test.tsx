import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import type { SharedKeyAddress } from '../cloud/callables';
import { installFakes, renderWithProviders, restoreAccount, type Fakes } from '../test/app';
import { SharedKeyAddressDetail } from './SharedKeyAddressDetail';
import { sharedEntry } from './testing';

const EXPIRED = 'この受取人情報は有効期限が切れているため、使用できません。';

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
  restoreAccount(fakes);
});

function showPanel(entry: SharedKeyAddress = sharedEntry()) {
  const handleUpdate = vi.fn(async () => {});
  return {
    ...renderWithProviders(<SharedKeyAddressDetail initialKad={entry} handleUpdate={handleUpdate} />),
    handleUpdate,
  };
}

const settled = (messages: unknown[], count: number) => waitFor(() => expect(messages).toHaveLength(count));
const callsOf = (name: string) => fakes.cloud.calls.filter((c) => c.name === name);

describe('expiry alert', () => {
  const nowSeconds = Date.now() / 1000;
  it.each([
    { name: 'no expiry', expiresAt: null, alert: false },
    { name: 'expiring in an hour', expiresAt: nowSeconds + 3600, alert: false },
    { name: 'expired an hour ago', expiresAt: nowSeconds - 3600, alert: true },
  ])('$name: alert $alert', ({ expiresAt, alert }) => {
    showPanel(sharedEntry({ expiresAt }));
    expect(screen.queryByText(EXPIRED) !== null).toBe(alert);
  });

  it('an expired entry can still be edited and deleted', async () => {
    showPanel(sharedEntry({ expiresAt: 0 }));
    fireEvent.click(screen.getByRole('button', { name: 'メモを編集' }));
    expect(screen.getByRole('dialog', { name: 'メモの編集' })).toBeTruthy();
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'メニュー' }));
    expect(screen.getByRole('menuitem', { name: '削除' })).toBeTruthy();
  });
});

const fields = [
  {
    field: '表示名',
    opener: '表示名を編集',
    stored: '花子さん',
    typed: '',
    sent: { sharedKeyAddressId: 'shared-1', displayName: '', description: '経理担当' },
  },
  {
    field: 'メモ',
    opener: 'メモを編集',
    stored: '経理担当',
    typed: '二行の\nメモ',
    sent: { sharedKeyAddressId: 'shared-1', displayName: '花子さん', description: '二行の\nメモ' },
  },
];

describe.each(fields)('editing the $field', ({ field, opener, stored, typed, sent }) => {
  const dialog = () => screen.queryByRole('dialog', { name: `${field}の編集` });
  const input = () => within(dialog()!).getByLabelText(field) as HTMLInputElement | HTMLTextAreaElement;
  const button = (name: string) => within(dialog()!).getByRole('button', { name }) as HTMLButtonElement;
  function edit(text: string) {
    fireEvent.click(screen.getByRole('button', { name: opener }));
    fireEvent.change(input(), { target: { value: text } });
  }

  it('sends the typed text with the other field unchanged, closes and asks for a reload', async () => {
    fakes.cloud.handleCallable('updateKeyAddress', () => null);
    const { messages, handleUpdate } = showPanel();
    edit(typed);
    fireEvent.click(button('保存'));
    await settled(messages, 2);
    expect(callsOf('updateKeyAddress')).toEqual([{ name: 'updateKeyAddress', data: sent }]);
    expect(messages).toEqual([
      ['setLoading', { key: 'address-update-shared-1', title: '受取人情報の更新中' }],
      ['clearMessage', 'address-update-shared-1'],
    ]);
    expect(handleUpdate).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(dialog()).toBeNull());
  });

  it('keeps the dialog open with the typed text after a failure, usable again', async () => {
    let refuse!: () => void;
    fakes.cloud.handleCallable(
      'updateKeyAddress',
      () => new Promise((_, reject) => (refuse = () => reject(new CloudError('functions/internal')))),
    );
    const { messages, handleUpdate } = showPanel();
    edit('書きかけ');
    fireEvent.click(button('保存'));
    await waitFor(() => expect(button('保存').disabled).toBe(true));
    expect(button('キャンセル').disabled).toBe(true);
    expect(input().disabled).toBe(true);
    await act(async () => refuse());
    await settled(messages, 3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: '受取人情報の更新に失敗しました' }]);
    expect(input().value).toBe('書きかけ');
    expect(button('保存').disabled).toBe(false);
    expect(input().disabled).toBe(false);
    expect(handleUpdate).not.toHaveBeenCalled();
  });

  it('"キャンセル" drops the typed text: the next opening shows the stored value', async () => {
    showPanel();
    edit('捨てる文');
    fireEvent.click(button('キャンセル'));
    await waitFor(() => expect(dialog()).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: opener }));
    expect(input().value).toBe(stored);
  });
});

it('the memo field is multi-line; an entry without a memo opens it empty', () => {
  showPanel(sharedEntry({ description: null }));
  fireEvent.click(screen.getByRole('button', { name: 'メモを編集' }));
  const memo = within(screen.getByRole('dialog')).getByLabelText('メモ') as HTMLTextAreaElement;
  expect(memo.tagName).toBe('TEXTAREA');
  expect(memo.value).toBe('');
});

describe('"削除"', () => {
  function chooseDelete(answer: boolean) {
    const asked: unknown[] = [];
    fakes.shell.handle('plugin:dialog|confirm', (args) => {
      asked.push(args);
      return answer;
    });
    fireEvent.click(screen.getByRole('button', { name: 'メニュー' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '削除' }));
    return asked;
  }

  it('asks, deletes and asks the host to reload', async () => {
    fakes.cloud.handleCallable('deleteKeyAddress', () => null);
    const { messages, handleUpdate } = showPanel();
    const asked = chooseDelete(true);
    await settled(messages, 2);
    expect(asked).toEqual([{ message: '一度削除すると復元できません。', title: '削除しますか？', kind: 'warning' }]);
    expect(callsOf('deleteKeyAddress')).toEqual([
      { name: 'deleteKeyAddress', data: { sharedKeyAddressId: 'shared-1' } },
    ]);
    expect(messages).toEqual([
      ['setLoading', { key: 'address-delete', title: 'アドレスの削除中' }],
      ['clearMessage', 'address-delete'],
    ]);
    expect(handleUpdate).toHaveBeenCalledTimes(1);
  });

  it('does nothing when declined', async () => {
    const { messages, handleUpdate } = showPanel();
    const asked = chooseDelete(false);
    await waitFor(() => expect(asked).toHaveLength(1));
    await act(async () => {});
    expect(callsOf('deleteKeyAddress')).toEqual([]);
    expect(messages).toEqual([]);
    expect(handleUpdate).not.toHaveBeenCalled();
  });

  it('reports a failure; the panel stays', async () => {
    fakes.cloud.handleCallable('deleteKeyAddress', () => {
      throw new CloudError('functions/not-found');
    });
    const { messages, handleUpdate } = showPanel();
    chooseDelete(true);
    await settled(messages, 3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: 'アドレスの削除に失敗しました' }]);
    expect(messages[2]).toEqual(['clearMessage', 'address-delete']);
    expect(handleUpdate).not.toHaveBeenCalled();
    expect(screen.getByText('花子さん')).toBeTruthy();
  });
});
