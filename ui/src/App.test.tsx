import { fireEvent, render, screen, within } from '@testing-library/react';
import { expect, it } from 'vitest';
import App from './App';
import { installFakes } from './test/app';

it('starts on the splash screen with the logo from the root of the page files', () => {
  installFakes({ ready: false });
  render(<App />);
  expect(screen.getByRole('img', { name: 'logo' }).getAttribute('src')).toBe('/velquist_logoTex_jpt-ligh_0.5k.png');
  expect(screen.getByText('起動中')).toBeTruthy();
});

it('shows an operation’s result in the message stack', async () => {
  installFakes();
  render(<App />);
  fireEvent.click(await screen.findByRole('button', { name: 'ログイン' }));
  const dialog = screen.getByRole('dialog');
  fireEvent.change(within(dialog).getByLabelText('メールアドレス'), { target: { value: 'nobody@example.com' } });
  fireEvent.change(within(dialog).getByLabelText('パスワード'), { target: { value: 'password1' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'ログイン' }));
  // The open dialog hides the rest of the page from the accessibility tree, the stack included.
  const stack = await screen.findByTestId('message-stack');
  expect(within(stack).getByRole('alert', { hidden: true }).textContent).toBe(
    'ログインに失敗しましたパスワードかメールアドレスが誤っています',
  );
});
