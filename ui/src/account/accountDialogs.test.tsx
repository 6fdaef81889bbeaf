import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, renderApp, restoreAccount, type Fakes } from '../test/app';

let fakes: Fakes;
let messages: ReturnType<typeof renderApp>['messages'];

beforeEach(async () => {
  fakes = installFakes();
  restoreAccount(fakes, { email: 'taro@example.com', password: 'password1' });
  messages = renderApp({ path: '/user' }).messages;
  await screen.findByText('taro@example.com');
});

const dialog = () => screen.getByRole('dialog');
const button = (name: string) => within(dialog()).getByRole('button', { name }) as HTMLButtonElement;
const field = (label: string) => within(dialog()).getByLabelText(label) as HTMLInputElement;
const type = (label: string, text: string) => fireEvent.change(field(label), { target: { value: text } });
const settled = (count: number) => waitFor(() => expect(messages).toHaveLength(count));

const dialogs = [
  {
    name: 'ChangeEmailDialog',
    opener: 'メールアドレスを変更',
    prompt: 'パスワードを入力してください。',
    proceed: '続ける',
    refused: 'メールアドレスかパスワードが間違っています。入力内容をご確認ください。',
    secondStep: 'メールアドレス更新',
  },
  {
    name: 'ChangePasswordDialog',
    opener: 'パスワードを変更',
    prompt: '現在（変更前）のパスワードを入力してください。',
    proceed: '続ける',
    refused: 'パスワードが間違っています。入力内容をご確認ください。',
    secondStep: 'パスワード変更',
  },
  {
    name: 'DeleteAccountDialog',
    opener: 'アカウント削除',
    prompt: '現在のメールアドレスとパスワードを入力してください。',
    proceed: 'OK',
    refused: 'メールアドレスかパスワードが間違っています。入力内容をご確認ください。',
    secondStep: 'アカウントを削除します。よろしいですか？',
  },
];

const checking = ['setLoading', { key: 'check-user-info', title: 'ログイン情報確認中' }];
const checked = ['clearMessage', 'check-user-info'];

function reauthenticate(proceed: string, password = 'password1') {
  type('パスワード', password);
  fireEvent.click(button(proceed));
}

describe.each(dialogs)('$name', ({ opener, prompt, proceed, refused, secondStep }) => {
  beforeEach(() => {
    fireEvent.click(screen.getByRole('button', { name: opener }));
    expect(within(dialog()).getByText(prompt)).toBeTruthy();
  });

  it('refuses a wrong password with its own message and stays', async () => {
    reauthenticate(proceed, 'wrong-password');
    await settled(3);
    expect(messages).toEqual([checking, ['setMessage', { severity: 'error', title: refused }], checked]);
    expect(within(dialog()).getByText(prompt)).toBeTruthy();
    expect(field('パスワード').value).toBe('wrong-password');
  });

  it('opens with its first field focused; Enter in a field proceeds like its main button', async () => {
    expect(document.activeElement).toBe(dialog().querySelector('input'));
    type('パスワード', 'password1');
    fireEvent.keyDown(field('パスワード'), { key: 'Enter' });
    await within(dialog()).findByText(secondStep);
  });

  it('runs the check even with an empty password', async () => {
    fireEvent.click(button(proceed));
    await settled(3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: refused }]);
  });

  it('goes to its second step after the right password', async () => {
    reauthenticate(proceed);
    await within(dialog()).findByText(secondStep);
    expect(messages).toEqual([checking, checked]);
    expect(fakes.cloud.log.filter((op) => op === 'reauthenticate')).toHaveLength(1);
  });

  it('starts again empty after closing in the second step', async () => {
    reauthenticate(proceed);
    await within(dialog()).findByText(secondStep);
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: opener }));
    expect(within(dialog()).getByText(prompt)).toBeTruthy();
    expect(field('パスワード').value).toBe('');
  });

  it('"キャンセル" closes it', async () => {
    fireEvent.click(button('キャンセル'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});

describe('ChangeEmailDialog, new address', () => {
  beforeEach(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'メールアドレスを変更' }));
    reauthenticate('続ける');
    await within(dialog()).findByText('メールアドレス更新');
    messages.length = 0;
  });

  it('has no cancel button and needs a valid address', () => {
    expect(within(dialog()).queryByRole('button', { name: 'キャンセル' })).toBeNull();
    expect(button('変更').disabled).toBe(true);
    type('メールアドレス', 'new@');
    expect(button('変更').disabled).toBe(true);
    expect(within(dialog()).getByText('不正なメールアドレスです')).toBeTruthy();
    type('メールアドレス', 'new@example.com');
    expect(button('変更').disabled).toBe(false);
  });

  it('mails the new address, reports it under its own key and closes; the shown address stays', async () => {
    type('メールアドレス', 'new@example.com');
    fireEvent.click(button('変更'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(messages).toEqual([
      ['setLoading', { key: 'updating-email', title: 'メールアドレス更新中' }],
      [
        'setMessage',
        {
          key: 'verification-email-sent',
          severity: 'success',
          title: '新しいメールアドレスに送られた確認メールをご確認ください。',
        },
      ],
      ['clearMessage', 'updating-email'],
    ]);
    expect(fakes.cloud.mails).toEqual([{ kind: 'change-email', to: 'new@example.com' }]);
    expect(screen.getByText('taro@example.com')).toBeTruthy();
  });

  it('reports a failure and stays', async () => {
    vi.spyOn(fakes.cloud, 'verifyBeforeUpdateEmail').mockRejectedValue(new CloudError('auth/email-already-in-use'));
    type('メールアドレス', 'new@example.com');
    fireEvent.click(button('変更'));
    await settled(3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: 'メールアドレスの更新に失敗しました。' }]);
    expect(within(dialog()).getByText('メールアドレス更新')).toBeTruthy();
  });
});

describe('ChangePasswordDialog, new password', () => {
  beforeEach(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'パスワードを変更' }));
    reauthenticate('続ける');
    await within(dialog()).findByText('パスワード変更');
    messages.length = 0;
  });

  it('has no cancel button and marks a short password', () => {
    expect(within(dialog()).queryByRole('button', { name: 'キャンセル' })).toBeNull();
    type('パスワード', 'short');
    expect(within(dialog()).getByText('パスワードは8文字以上で入力してください')).toBeTruthy();
  });

  // A password the sign-in refuses must never reach the service, which would take it.
  it.each([
    { length: 'empty', typed: '', enabled: false },
    { length: '7 characters', typed: 'passwor', enabled: false },
    { length: '8 characters', typed: 'password', enabled: true },
  ])('"変更" for a new password that is $length: enabled=$enabled', async ({ typed, enabled }) => {
    type('パスワード', typed);
    expect(button('変更').disabled).toBe(!enabled);
    fireEvent.keyDown(field('パスワード'), { key: 'Enter' });
    if (enabled) await settled(3);
    expect(fakes.cloud.log.includes('updatePassword')).toBe(enabled);
  });

  it('changes the password, reports it and closes', async () => {
    type('パスワード', 'password2');
    fireEvent.click(button('変更'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(messages).toEqual([
      ['setLoading', { key: 'update-password', title: 'パスワード更新中' }],
      ['setMessage', { severity: 'success', title: 'パスワードの更新が完了しました。' }],
      ['clearMessage', 'update-password'],
    ]);
    await expect(fakes.cloud.signIn('taro@example.com', 'password2')).resolves.toBeUndefined();
  });

  it('reports the service’s refusal and stays', async () => {
    vi.spyOn(fakes.cloud, 'updatePassword').mockRejectedValue(new CloudError('auth/weak-password'));
    type('パスワード', 'password2');
    fireEvent.click(button('変更'));
    await settled(3);
    expect(messages[1]).toEqual(['setMessage', { severity: 'error', title: 'パスワードの更新に失敗しました。' }]);
    expect(within(dialog()).getByText('パスワード変更')).toBeTruthy();
  });
});

describe('DeleteAccountDialog', () => {
  beforeEach(() => {
    fireEvent.click(screen.getByRole('button', { name: 'アカウント削除' }));
  });

  it.each([
    ['another account’s address', 'someone@example.com'],
    ['an invalid address', 'not an address'],
  ])('re-authenticates the signed-in account whatever the address field holds: %s', async (_case, typed) => {
    type('メールアドレス', typed);
    reauthenticate('OK');
    await within(dialog()).findByText('アカウントを削除します。よろしいですか？');
  });

  it('deletes the account, reports it, and the sign-up page replaces everything', async () => {
    reauthenticate('OK');
    fireEvent.click(await within(dialog()).findByRole('button', { name: '削除' }));
    await screen.findByText('すでにアカウントをお持ちの場合');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(messages.slice(2)).toEqual([
      ['setLoading', { key: 'delete-user', title: 'アカウント削除中' }],
      ['setMessage', { severity: 'success', title: 'アカウントの削除が完了しました。' }],
      ['clearMessage', 'delete-user'],
    ]);
  });

  it('reports a failed deletion', async () => {
    vi.spyOn(fakes.cloud, 'deleteAccount').mockRejectedValue(new CloudError('auth/requires-recent-login'));
    reauthenticate('OK');
    fireEvent.click(await within(dialog()).findByRole('button', { name: '削除' }));
    await settled(5);
    expect(messages[3]).toEqual([
      'setMessage',
      { severity: 'error', title: 'ユーザー情報の取得に失敗しました。再ログインしてください。' },
    ]);
    expect(within(dialog()).getByText('アカウントを削除します。よろしいですか？')).toBeTruthy();
  });
});
