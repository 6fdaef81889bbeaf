import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, renderApp, renderWithProviders, type Fakes } from '../test/app';
import { LoginDialog } from './LoginDialog';

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
  fakes.cloud.addAccount('taro@example.com', 'password1', { emailVerified: true });
});

const dialog = () => screen.getByRole('dialog');
const field = (label: string) => within(dialog()).getByLabelText(label) as HTMLInputElement;
const button = (name: string) => within(dialog()).getByRole('button', { name }) as HTMLButtonElement;
const type = (label: string, text: string) => fireEvent.change(field(label), { target: { value: text } });

/** The dialog as the sign-up page holds it: always there, opened and closed. */
function Harness({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <LoginDialog
        open={open}
        closeHandler={() => {
          onClose();
          setOpen(false);
        }}
      />
    </>
  );
}

function renderDialog() {
  const onClose = vi.fn();
  return { ...renderWithProviders(<Harness onClose={onClose} />), onClose };
}

async function signIn(email: string, password: string) {
  type('メールアドレス', email);
  type('パスワード', password);
  fireEvent.click(button('ログイン'));
}

describe('sign-in view', () => {
  it.each([
    { email: 'taro@example.com', password: 'passwor', enabled: false },
    { email: 'taro@example.com', password: 'password', enabled: true },
    { email: 'taro@', password: 'password', enabled: false },
    { email: '', password: '', enabled: false },
  ])('"ログイン" enabled=$enabled for $email / $password', ({ email, password, enabled }) => {
    renderDialog();
    type('メールアドレス', email);
    type('パスワード', password);
    expect(button('ログイン').disabled).toBe(!enabled);
  });

  it('marks a field with its hint only while it holds an invalid text', () => {
    renderDialog();
    expect(within(dialog()).queryByText('不正なメールアドレスです')).toBeNull();
    type('メールアドレス', 'taro');
    type('パスワード', 'short');
    expect(within(dialog()).getByText('不正なメールアドレスです')).toBeTruthy();
    expect(within(dialog()).getByText('パスワードは8文字以上で入力してください')).toBeTruthy();
    expect(field('メールアドレス').getAttribute('aria-invalid')).toBe('true');
  });

  it('opens with the address focused; Enter signs in once, and only while "ログイン" is enabled', async () => {
    const { onClose } = renderDialog();
    expect(document.activeElement).toBe(field('メールアドレス'));
    type('メールアドレス', 'taro@example.com');
    type('パスワード', 'passwor');
    fireEvent.keyDown(field('パスワード'), { key: 'Enter' });
    expect(fakes.cloud.log).not.toContain('signIn');
    type('パスワード', 'password1');
    fireEvent.keyDown(field('パスワード'), { key: 'Enter' });
    fireEvent.keyDown(field('パスワード'), { key: 'Enter' });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(fakes.cloud.log.filter((op) => op === 'signIn')).toHaveLength(1);
  });

  it('signs in, reports success and closes', async () => {
    const { messages, onClose } = renderDialog();
    await signIn('taro@example.com', 'password1');
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(messages).toEqual([
      ['setLoading', { key: 'login', title: 'ログイン中' }],
      ['setMessage', { severity: 'success', title: 'ログインに成功しました' }],
      ['clearMessage', 'login'],
    ]);
  });

  const wrongCredentials = 'パスワードかメールアドレスが誤っています';
  it.each([
    ['auth/invalid-email', wrongCredentials],
    ['auth/user-not-found', wrongCredentials],
    ['auth/wrong-password', wrongCredentials],
    ['auth/invalid-credential', wrongCredentials],
    ['auth/user-disabled', 'このアカウントは使用できません'],
    ['auth/too-many-requests', 'エラーが発生しました auth/too-many-requests'],
  ])('a refusal with %s shows "%s" and keeps the dialog', async (code, subTitle) => {
    vi.spyOn(fakes.cloud, 'signIn').mockRejectedValue(new CloudError(code));
    const { messages, onClose } = renderDialog();
    await signIn('taro@example.com', 'password1');
    await waitFor(() => expect(messages).toHaveLength(3));
    expect(messages).toEqual([
      ['setLoading', { key: 'login', title: 'ログイン中' }],
      ['setMessage', { severity: 'error', title: 'ログインに失敗しました', subTitle }],
      ['clearMessage', 'login'],
    ]);
    expect(onClose).not.toHaveBeenCalled();
    await waitFor(() => expect(button('ログイン').disabled).toBe(false));
  });

  it('a wrong password, as a project with enumeration protection answers it, is a wrong credential', async () => {
    const { messages } = renderDialog();
    await signIn('taro@example.com', 'not-the-password');
    await waitFor(() => expect(messages).toHaveLength(3));
    expect(messages[1]).toEqual([
      'setMessage',
      { severity: 'error', title: 'ログインに失敗しました', subTitle: wrongCredentials },
    ]);
  });

  it('a failure that is not the cloud client’s shows nothing but clears its loading entry', async () => {
    vi.spyOn(fakes.cloud, 'signIn').mockRejectedValue('plain failure');
    const { messages } = renderDialog();
    await signIn('taro@example.com', 'password1');
    await waitFor(() => expect(messages).toHaveLength(2));
    expect(messages).toEqual([
      ['setLoading', { key: 'login', title: 'ログイン中' }],
      ['clearMessage', 'login'],
    ]);
  });

  it('disables "ログイン" and "パスワードを忘れた", but not the fields, while it runs', async () => {
    let finish!: () => void;
    vi.spyOn(fakes.cloud, 'signIn').mockReturnValue(new Promise((resolve) => (finish = resolve)));
    renderDialog();
    await signIn('taro@example.com', 'password1');
    expect(button('ログイン').disabled).toBe(true);
    expect(button('パスワードを忘れた').disabled).toBe(true);
    expect(field('メールアドレス').disabled).toBe(false);
    await act(async () => finish());
  });
});

describe('password-reset view', () => {
  function openReset() {
    const rendered = renderDialog();
    type('メールアドレス', 'taro@example.com');
    fireEvent.click(button('パスワードを忘れた'));
    expect(within(dialog()).getByText('パスワードの再設定')).toBeTruthy();
    return rendered;
  }

  it('keeps the typed address and needs a valid one', () => {
    openReset();
    expect(field('メールアドレス').value).toBe('taro@example.com');
    type('メールアドレス', 'taro@');
    expect(button('再設定メールを送信').disabled).toBe(true);
  });

  it('sends the mail, reports it and returns to sign-in', async () => {
    const { messages } = openReset();
    fireEvent.click(button('再設定メールを送信'));
    await within(dialog()).findByRole('heading', { name: 'ログイン' });
    expect(messages).toEqual([['setMessage', { severity: 'info', title: 'パスワードの再設定メールを送信しました。' }]]);
    expect(fakes.cloud.mails).toEqual([{ kind: 'password-reset', to: 'taro@example.com' }]);
  });

  it('focuses the address on switching views, and Enter there sends the mail', async () => {
    openReset();
    expect(document.activeElement).toBe(field('メールアドレス'));
    fireEvent.keyDown(field('メールアドレス'), { key: 'Enter' });
    await within(dialog()).findByRole('heading', { name: 'ログイン' });
    expect(fakes.cloud.mails).toEqual([{ kind: 'password-reset', to: 'taro@example.com' }]);
  });

  it('stays in the view when sending fails', async () => {
    vi.spyOn(fakes.cloud, 'sendPasswordResetEmail').mockRejectedValue(new CloudError('auth/network-request-failed'));
    const { messages } = openReset();
    fireEvent.click(button('再設定メールを送信'));
    await waitFor(() => expect(messages).toHaveLength(1));
    expect(messages).toEqual([
      [
        'setMessage',
        { severity: 'error', title: 'エラーが発生しました', subTitle: 'パスワードの再設定メールの送信に失敗しました' },
      ],
    ]);
    expect(within(dialog()).getByText('パスワードの再設定')).toBeTruthy();
  });

  it('"戻る" returns to sign-in', () => {
    openReset();
    fireEvent.click(button('戻る'));
    expect(within(dialog()).getByRole('heading', { name: 'ログイン' })).toBeTruthy();
  });

  it('reopens as it was left after Escape', async () => {
    const { onClose } = openReset();
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    expect(within(dialog()).getByText('パスワードの再設定')).toBeTruthy();
    expect(field('メールアドレス').value).toBe('taro@example.com');
  });
});

it('the sign-up page opens it, and a sign-in replaces the page', async () => {
  renderApp();
  fireEvent.click(await screen.findByRole('button', { name: 'ログイン' }));
  await signIn('taro@example.com', 'password1');
  await screen.findByText('はじめてヴェルクイストをお使いの方はこちら');
});
