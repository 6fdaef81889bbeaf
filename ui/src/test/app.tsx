import { render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation, type Location } from 'react-router';
import { expect } from 'vitest';
import type { MeRecord } from '../cloud/callables';
import { installFakeCloud, type FakeCloud } from '../cloud/testing';
import { AppRoutes } from '../frame/AppRoutes';
import { MessageProvider } from '../messages/MessageProvider';
import { createRecordingStore, RecordingMessageProvider } from '../messages/testing';
import { installFakeTransport, type FakeTransport } from '../shell/testing';
import type { Key } from '../commands/commands';
import { UserProvider } from '../user/UserProvider';

export const PERSONAL: MeRecord = { plan: '1', payerUid: null, organizationName: null };

export function keyMapOf(count: number, ownerName = 'Taro'): Record<string, Key> {
  const keys: Record<string, Key> = {};
  for (let i = 1; i <= count; i++)
    keys[`${1000 + i}`] = {
      id: `${1000 + i}`,
      privateKey: `-----BEGIN PRIVATE KEY-----\n${i}\n-----END PRIVATE KEY-----\n`,
      ownerName,
      email: 'taro@example.com',
      keyName: ownerName,
      expiresAt: null,
    };
  return keys;
}

export interface Fakes {
  shell: FakeTransport;
  cloud: FakeCloud;
  /** Keys this device holds, by uid; `get_key_map` answers from it. */
  deviceKeys: Map<string, number>;
}

/** A device with no key and a cloud service that knows a personal account record. */
export function installFakes({ ready = true }: { ready?: boolean } = {}): Fakes {
  const shell = installFakeTransport();
  const cloud = installFakeCloud({ ready });
  const deviceKeys = new Map<string, number>();
  shell.handle('get_key_map', ({ uid }) => keyMapOf(deviceKeys.get(uid as string) ?? 0));
  cloud.handleCallable('getMe', () => PERSONAL);
  cloud.handleCallable('setupOrganization', () => null);
  return { shell, cloud, deviceKeys };
}

/** Signs `email` in as a kept sign-in; returns its uid. */
export function restoreAccount(
  fakes: Fakes,
  { email = 'taro@example.com', password = 'password1', emailVerified = true, keys = 1 } = {},
): string {
  const account = fakes.cloud.addAccount(email, password, { emailVerified });
  fakes.deviceKeys.set(account.uid, keys);
  fakes.cloud.restoreSignIn(email);
  return account.uid;
}

/** The page's current location in tests, as the router sees it. */
export const routerLocation: { current: Location | null } = { current: null };

function LocationSpy() {
  routerLocation.current = useLocation();
  return null;
}

function Providers({
  path,
  messages,
  children,
}: {
  path: string;
  messages: 'real' | 'recording';
  children: ReactNode;
}) {
  const routed = (
    <UserProvider>
      <MemoryRouter initialEntries={[path]}>
        <LocationSpy />
        {children}
      </MemoryRouter>
    </UserProvider>
  );
  return messages === 'real' ? <MessageProvider>{routed}</MessageProvider> : routed;
}

/** Renders the whole page at `path`; with a recording message store unless asked for the real one. */
export function renderApp({ path = '/', messages = 'recording' as 'real' | 'recording' } = {}) {
  const store = createRecordingStore();
  const tree = (
    <Providers path={path} messages={messages}>
      {<AppRoutes />}
    </Providers>
  );
  const result = render(
    messages === 'recording' ? <RecordingMessageProvider store={store}>{tree}</RecordingMessageProvider> : tree,
  );
  return { ...result, messages: store.calls };
}

/** Waits until the screen for a signed-in, verified account with a key shows. */
export async function waitForMainFrame() {
  await screen.findByRole('navigation');
}

export async function expectCalls<T>(read: () => T, expected: T) {
  await waitFor(() => expect(read()).toEqual(expected));
}

/** Renders one component inside the page's providers, with a recording message store. */
export function renderWithProviders(ui: ReactNode) {
  const store = createRecordingStore();
  const result = render(
    <RecordingMessageProvider store={store}>
      <UserProvider>
        <MemoryRouter>{ui}</MemoryRouter>
      </UserProvider>
    </RecordingMessageProvider>,
  );
  return { ...result, messages: store.calls };
}

/**
 * Makes `init_key` behave like the back end: the key is stored under the uid (the count that
 * `get_key_map` answers grows) and "update-key-map" follows. Resolves with the new key id.
 */
export function handleInitKey(fakes: Fakes, keyId = '4242') {
  fakes.shell.handle('init_key', ({ uid }) => {
    fakes.deviceKeys.set(uid as string, (fakes.deviceKeys.get(uid as string) ?? 0) + 1);
    queueMicrotask(() => fakes.shell.fire('update-key-map', ''));
    return keyId;
  });
}
