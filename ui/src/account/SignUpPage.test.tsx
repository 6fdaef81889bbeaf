import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, renderApp, type Fakes } from '../test/app';

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes();
});

const nameInput = () => screen.getByPlaceholderText('名前') as HTMLInputElement;
const emailInput = () => screen.getByPlaceholderText('mail@example.com') as HTMLInputElement;
const passwordInput = () => screen.getByPlaceholderText('パスワード') as HTMLInputElement;
const terms = () => screen.getByRole('checkbox', { name: '利用規約に同意する' }) as HTMLInputElement;
const signUpButton = () => screen.getByRole('button', { name: 'アカウント作成' }) as HTMLButtonElement;
const type = (input: HTMLInputElement, text: string) => fireEvent.change(input, { target: { value: text } });

async function showSignUp() {
  const rendered = renderApp();
  await screen.findByText('すでにアカウントをお持ちの場合');
  return rendered;
}

function fillIn({ name = 'Taro', email = 'taro@example.com', password = 'password1', accept = true } = {}) {
  type(nameInput(), name);
  type(emailInput(), email);
  type(passwordInput(), password);
  if (accept) fireEvent.click(terms());
}

describe('SignUpPage form', () => {
  it('starts with the name marked, and no hint under the other fields', async () => {
    await showSignUp();
    expect(nameInput().className).toContain('border-red-500');
    expect(emailInput().className).not.toContain('border-red-500');
    expect(passwordInput().className).not.toContain('border-red-500');
    expect(screen.queryByText('不正なメールアドレスです')).toBeNull();
    expect(screen.queryByText('パスワードは8文字以上で入力してください')).toBeNull();
    expect(signUpButton().disabled).toBe(true);
    expect(terms().checked).toBe(false);
  });

  it.each([
    { case: 'everything given', fields: {}, enabled: true },
    { case: 'no name', fields: { name: '' }, enabled: false },
    { case: 'an invalid address', fields: { email: 'taro@' }, enabled: false, hint: '不正なメールアドレスです' },
    {
      case: 'a 7-character password',
      fields: { password: 'passwor' },
      enabled: false,
      hint: 'パスワードは8文字以上で入力してください',
    },
    { case: 'an 8-space password', fields: { password: '        ' }, enabled: true },
    { case: 'the terms not accepted', fields: { accept: false }, enabled: false },
    { case: 'a display-name address', fields: { email: 'Taro <taro@example.com>' }, enabled: true },
  ])('enables "アカウント作成" only when valid: $case', async ({ fields, enabled, hint }) => {
    await showSignUp();
    fillIn(fields);
    expect(signUpButton().disabled).toBe(!enabled);
    if (hint) expect(screen.getByText(hint)).toBeTruthy();
  });

  it.each([
    ['利用規約', 'https://velquist.example/tos'],
    ['プライバシーポリシー', 'https://velquist.example/privacy'],
    ['運営会社', 'https://velquist-corp.example/company/about'],
  ])('%s opens %s', async (text, url) => {
    fakes.shell.handle('plugin:shell|open', () => null);
    await showSignUp();
    fireEvent.click(screen.getByRole('button', { name: text }));
    expect(fakes.shell.calls).toContainEqual({ cmd: 'plugin:shell|open', args: { path: url } });
  });
});

describe('sign-up', () => {
  it('creates the account, stores the name and shows the unverified account page', async () => {
    const { messages } = await showSignUp();
    fillIn({ name: ' Taro ' });
    fireEvent.click(signUpButton());
    await screen.findByText('お送りした確認メールの中にあるリンクを開いてください');
    expect(messages).toEqual([
      ['setLoading', { key: 'link-credential', title: 'アカウント作成中' }],
      ['setMessage', { severity: 'success', title: 'アカウント作成に成功しました。メールを確認してください。' }],
      ['clearMessage', 'link-credential'],
    ]);
    expect(localStorage.getItem('ownerName')).toBe('" Taro "');
    expect(fakes.cloud.mails.map(({ kind, to }) => [kind, to])).toEqual([['verification', 'taro@example.com']]);
  });

  it('disables the inputs and both buttons, but not the checkbox, while it runs', async () => {
    let finish!: () => void;
    vi.spyOn(fakes.cloud, 'createAccount').mockReturnValue(
      new Promise((_resolve, reject) => (finish = () => reject(new CloudError('auth/network-request-failed')))),
    );
    await showSignUp();
    fillIn();
    fireEvent.click(signUpButton());
    expect([nameInput(), emailInput(), passwordInput()].map((input) => input.disabled)).toEqual([true, true, true]);
    expect(signUpButton().disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'ログイン' }) as HTMLButtonElement).disabled).toBe(true);
    expect(terms().disabled).toBe(false);
    await act(async () => finish());
    expect(nameInput().disabled).toBe(false);
  });

  it.each([
    ['the address is already in use', () => fakes.cloud.addAccount('taro@example.com', 'other-password')],
    [
      'the organisation cannot be set up',
      () =>
        fakes.cloud.handleCallable('setupOrganization', () => {
          throw new CloudError('functions/internal');
        }),
    ],
    [
      'the mail cannot be sent',
      () => vi.spyOn(fakes.cloud, 'sendEmailVerification').mockRejectedValue(new CloudError('auth/internal-error')),
    ],
  ])('fails with one message when %s, keeping the stored name', async (_case, arrange) => {
    arrange();
    localStorage.setItem('ownerName', '"Earlier"');
    const { messages } = await showSignUp();
    fillIn();
    fireEvent.click(signUpButton());
    await waitFor(() => expect(messages.at(-1)).toEqual(['clearMessage', 'link-credential']));
    expect(messages).toEqual([
      ['setLoading', { key: 'link-credential', title: 'アカウント作成中' }],
      ['setMessage', { severity: 'error', title: 'アカウント作成に失敗しました。再度お試しください。' }],
      ['clearMessage', 'link-credential'],
    ]);
    expect(localStorage.getItem('ownerName')).toBe('"Earlier"');
  });
});
