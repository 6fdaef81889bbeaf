import { act, render, screen, waitFor } from '@testing-library/react';
import { Component, type ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '../cloud/backend';
import { installFakes, keyMapOf, PERSONAL, restoreAccount, type Fakes } from '../test/app';
import { UserProvider, useUser, type UserState } from './UserProvider';

let state: UserState;
function Probe() {
  state = useUser();
  const { getUserStatus, getKeyNum, user } = state;
  return <div data-testid="probe">{`${getUserStatus()}|${getKeyNum()}|${user?.uid ?? ''}|${user?.email ?? ''}`}</div>;
}

class Boundary extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error ? <div data-testid="me">failed: {String(this.state.error)}</div> : this.props.children;
  }
}

function MeProbe() {
  const { me } = useUser();
  return <div data-testid="me">{me.state === 'loading' ? 'loading' : JSON.stringify(me.read())}</div>;
}

const probe = () => screen.getByTestId('probe').textContent;
const expectProbe = (text: string) => waitFor(() => expect(probe()).toBe(text));

function renderProvider(withMe = false) {
  return render(
    <UserProvider>
      <Probe />
      {withMe && (
        <Boundary>
          <MeProbe />
        </Boundary>
      )}
    </UserProvider>,
  );
}

let fakes: Fakes;
beforeEach(() => {
  fakes = installFakes({ ready: false });
});

describe('status', () => {
  it('stays Refreshing until the stored sign-in is known, even with an account reported', async () => {
    restoreAccount(fakes, { keys: 2 });
    renderProvider();
    await expectProbe('Refreshing|2|uid-1|taro@example.com');
    await act(async () => fakes.cloud.settleReady());
    await expectProbe('Verified|2|uid-1|taro@example.com');
  });

  it('stays Refreshing when finding the stored sign-in fails', async () => {
    renderProvider();
    await act(async () => fakes.cloud.failReady());
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(probe()).toBe('Refreshing|0||');
  });

  it.each([
    ['nobody signed in', null, 'SignedOut|0||'],
    ['an unverified account, whose keys are counted all the same', false, 'Verifying|3|uid-1|taro@example.com'],
    ['a verified account', true, 'Verified|3|uid-1|taro@example.com'],
  ])('follows the account once known: %s', async (_case, emailVerified, expected) => {
    if (emailVerified !== null) restoreAccount(fakes, { emailVerified, keys: 3 });
    fakes.cloud.settleReady();
    renderProvider();
    await expectProbe(expected);
  });

  it('goes from Verifying to Verified on a reload after verification, without reading the key count again', async () => {
    restoreAccount(fakes, { emailVerified: false, keys: 1 });
    fakes.cloud.settleReady();
    renderProvider();
    await expectProbe('Verifying|1|uid-1|taro@example.com');
    fakes.cloud.verifyOnServer('taro@example.com');
    const before = fakes.shell.calls.length;
    await act(() => state.reloadUser());
    expect(state.getUserStatus()).toBe('Verified');
    await expectProbe('Verified|1|uid-1|taro@example.com');
    expect(fakes.shell.calls.length).toBe(before);
    expect(fakes.cloud.calls.filter(({ name }) => name === 'getMe')).toHaveLength(1);
  });
});

describe('key count', () => {
  beforeEach(() => fakes.cloud.settleReady());

  it('is read again on "update-key-map" for the signed-in account', async () => {
    const uid = restoreAccount(fakes, { keys: 0 });
    renderProvider();
    await expectProbe('Verified|0|uid-1|taro@example.com');
    fakes.deviceKeys.set(uid, 1);
    act(() => fakes.shell.fire('update-key-map', ''));
    await expectProbe('Verified|1|uid-1|taro@example.com');
  });

  it('is 0 when the key map cannot be read', async () => {
    restoreAccount(fakes, { keys: 2 });
    fakes.shell.handle('get_key_map', () => {
      throw 'failed to lock key_maps';
    });
    renderProvider();
    await expectProbe('Verified|0|uid-1|taro@example.com');
  });

  it('keeps its last value when signed out, and an event then reads nothing', async () => {
    restoreAccount(fakes, { keys: 2 });
    renderProvider();
    await expectProbe('Verified|2|uid-1|taro@example.com');
    await act(() => state.logout());
    await expectProbe('SignedOut|2||');
    const before = fakes.shell.calls.length;
    act(() => fakes.shell.fire('update-key-map', ''));
    expect(fakes.shell.calls.length).toBe(before);
  });

  it('takes the latest started of overlapping reads', async () => {
    const uid = restoreAccount(fakes, { keys: 0 });
    const answers: ((count: number) => void)[] = [];
    fakes.shell.handle('get_key_map', () => new Promise((resolve) => answers.push((n) => resolve(keyMapOf(n)))));
    renderProvider();
    await waitFor(() => expect(answers).toHaveLength(1));
    act(() => fakes.shell.fire('update-key-map', ''));
    expect(answers).toHaveLength(2);
    await act(async () => answers[1](2));
    await act(async () => answers[0](5));
    await expectProbe(`Verified|2|${uid}|taro@example.com`);
  });

  it('ends the event subscription when the provider goes', async () => {
    restoreAccount(fakes);
    const { unmount } = renderProvider();
    await waitFor(() => expect(fakes.shell.listenerCount('update-key-map')).toBe(1));
    unmount();
    await waitFor(() => expect(fakes.shell.listenerCount('update-key-map')).toBe(0));
    expect(fakes.cloud.listenerCount()).toBe(0);
  });
});

describe('me', () => {
  beforeEach(() => fakes.cloud.settleReady());
  const meText = () => screen.getByTestId('me').textContent;

  it.each([
    ['the administrator', 'uid-1', true],
    ['a member', 'uid-9', false],
  ])('marks %s with isPayer', async (_case, payerUid, isPayer) => {
    restoreAccount(fakes);
    const record = { plan: '2', payerUid, organizationName: 'ACME' };
    fakes.cloud.handleCallable('getMe', () => record);
    renderProvider(true);
    await waitFor(() => expect(JSON.parse(meText()!)).toEqual({ ...record, isPayer }));
  });

  it('fetches nothing while nobody is signed in', async () => {
    renderProvider(true);
    await expectProbe('SignedOut|0||');
    expect(meText()).toBe('loading');
    expect(fakes.cloud.calls).toEqual([]);
  });

  it('throws the failure when read, and refetchMe tries again', async () => {
    restoreAccount(fakes);
    fakes.cloud.handleCallable('getMe', () => {
      throw new CloudError('functions/unavailable');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderProvider(true);
    await waitFor(() => expect(meText()).toBe('failed: CloudError: functions/unavailable'));
    await act(() => expect(state.refetchMe()).rejects.toThrow('functions/unavailable'));
    fakes.cloud.handleCallable('getMe', () => PERSONAL);
    await act(() => state.refetchMe());
    expect(state.me.read()).toEqual({ ...PERSONAL, isPayer: false });
    expect(fakes.cloud.calls.filter(({ name }) => name === 'getMe')).toHaveLength(3);
  });
});

describe('account operations', () => {
  beforeEach(() => fakes.cloud.settleReady());

  it('signUp creates and signs in the account, sets up its organisation, then mails the verification link', async () => {
    renderProvider();
    await expectProbe('SignedOut|0||');
    await act(() => state.signUp('new@example.com', 'password1'));
    expect(fakes.cloud.log).toEqual(['authStateReady', 'createAccount', 'sendEmailVerification']);
    expect(fakes.cloud.calls.map(({ name }) => name)).toContain('setupOrganization');
    expect(fakes.cloud.mails).toEqual([
      {
        kind: 'verification',
        to: 'new@example.com',
        continueUrl: 'https://velquist.example/misc/email-verification-success',
      },
    ]);
    await expectProbe('Verifying|0|uid-1|new@example.com');
  });

  it('signUp stops at a failed organisation set-up, leaving the account signed in and no mail sent', async () => {
    fakes.cloud.handleCallable('setupOrganization', () => {
      throw new CloudError('functions/internal');
    });
    renderProvider();
    await expectProbe('SignedOut|0||');
    await act(() => expect(state.signUp('new@example.com', 'password1')).rejects.toThrow('functions/internal'));
    expect(fakes.cloud.mails).toEqual([]);
    await expectProbe('Verifying|0|uid-1|new@example.com');
  });

  it('login passes the cloud failure on unchanged', async () => {
    renderProvider();
    await act(() =>
      expect(state.login('nobody@example.com', 'password1')).rejects.toMatchObject({ code: 'auth/invalid-credential' }),
    );
  });

  const withoutAccount: [string, () => Promise<unknown>][] = [
    ['deleteUser', () => state.deleteUser()],
    ['updateEmail', () => state.updateEmail('b@example.com')],
    ['updatePassword', () => state.updatePassword('password2')],
    ['resendEmailVerification', () => state.resendEmailVerification()],
    ['reauthenticate', () => state.reauthenticate('password1')],
  ];
  it.each(withoutAccount)('%s does nothing without an account', async (_name, operation) => {
    renderProvider();
    await expectProbe('SignedOut|0||');
    await act(async () => expect(await operation()).toEqual({ isLoggedIn: false }));
    expect(fakes.cloud.log).toEqual(['authStateReady']);
  });

  const withAccount: [string, () => Promise<unknown>, string][] = [
    ['updateEmail', () => state.updateEmail('new@example.com'), 'verifyBeforeUpdateEmail'],
    ['updatePassword', () => state.updatePassword('password2'), 'updatePassword'],
    ['resendEmailVerification', () => state.resendEmailVerification(), 'sendEmailVerification'],
    ['reauthenticate', () => state.reauthenticate('password1'), 'reauthenticate'],
    ['deleteUser', () => state.deleteUser(), 'deleteAccount'],
  ];
  it.each(withAccount)('%s acts on the signed-in account', async (_name, operation, logged) => {
    restoreAccount(fakes, { emailVerified: false });
    renderProvider();
    await expectProbe('Verifying|1|uid-1|taro@example.com');
    await act(async () => expect(await operation()).toEqual({ isLoggedIn: true }));
    expect(fakes.cloud.log).toEqual(['authStateReady', logged]);
  });

  it('reauthenticate uses the account’s own address and rejects a wrong password', async () => {
    restoreAccount(fakes);
    renderProvider();
    await expectProbe('Verified|1|uid-1|taro@example.com');
    await act(() =>
      expect(state.reauthenticate('wrong-password')).rejects.toMatchObject({ code: 'auth/invalid-credential' }),
    );
  });

  it('deleteUser signs out and keeps the device’s keys', async () => {
    restoreAccount(fakes);
    renderProvider();
    await expectProbe('Verified|1|uid-1|taro@example.com');
    await act(() => state.deleteUser());
    await expectProbe('SignedOut|1||');
    expect(fakes.shell.calls.some(({ cmd }) => cmd !== 'get_key_map')).toBe(false);
  });

  it('the mails go where they should', async () => {
    restoreAccount(fakes, { emailVerified: false });
    renderProvider();
    await expectProbe('Verifying|1|uid-1|taro@example.com');
    await act(() => state.resendEmailVerification());
    await act(() => state.updateEmail('new@example.com'));
    await act(() => state.sendPasswordResetEmail('taro@example.com'));
    expect(fakes.cloud.mails).toEqual([
      {
        kind: 'verification',
        to: 'taro@example.com',
        continueUrl: 'https://velquist.example/misc/email-verification-success',
      },
      { kind: 'change-email', to: 'new@example.com' },
      { kind: 'password-reset', to: 'taro@example.com' },
    ]);
  });
});

it('useUser outside a UserProvider throws', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useUser must be used within a UserProvider');
});
