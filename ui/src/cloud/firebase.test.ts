import { beforeEach, describe, expect, it, vi } from 'vitest';

const auth = vi.hoisted(() => ({ currentUser: null as null | { emailVerified: boolean } }));
const firebaseAuth = vi.hoisted(() => ({
  initializeAuth: vi.fn(() => auth),
  connectAuthEmulator: vi.fn(),
  getIdTokenResult: vi.fn(),
  getIdToken: vi.fn(),
  browserLocalPersistence: 'local',
  indexedDBLocalPersistence: 'indexedDB',
}));
const firebaseFunctions = vi.hoisted(() => ({
  getFunctions: vi.fn(() => 'functions'),
  connectFunctionsEmulator: vi.fn(),
  callable: vi.fn(),
  httpsCallable: vi.fn(),
}));

vi.mock('firebase/app', () => ({ initializeApp: vi.fn(() => 'app') }));
vi.mock('firebase/auth', () => firebaseAuth);
vi.mock('firebase/functions', () => firebaseFunctions);

import { createFirebaseBackend } from './firebase';
import { cloudSettings } from './settings';

beforeEach(() => {
  vi.clearAllMocks();
  firebaseFunctions.httpsCallable.mockImplementation((_functions: unknown, name: string) => (data: unknown) => {
    firebaseFunctions.callable(name, data);
    return Promise.resolve({ data: `${name} result` });
  });
});

describe('createFirebaseBackend', () => {
  it('connects the local build to the stand-in in its region, without the emulator banner', () => {
    createFirebaseBackend(cloudSettings);
    expect(firebaseAuth.connectAuthEmulator).toHaveBeenCalledWith(auth, 'http://127.0.0.1:9099', {
      disableWarnings: true,
    });
    expect(firebaseFunctions.getFunctions).toHaveBeenCalledWith('app', 'asia-northeast1');
    expect(firebaseFunctions.connectFunctionsEmulator).toHaveBeenCalledWith('functions', '127.0.0.1', 5001);
  });

  it('connects a production build to no emulator', () => {
    createFirebaseBackend({ ...cloudSettings, emulators: null });
    expect(firebaseAuth.connectAuthEmulator).not.toHaveBeenCalled();
    expect(firebaseFunctions.connectFunctionsEmulator).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'nobody signed in', user: null, claim: undefined, refreshed: false },
    { case: 'an unverified account', user: { emailVerified: false }, claim: false, refreshed: false },
    { case: 'a verified account whose token says so', user: { emailVerified: true }, claim: true, refreshed: false },
    {
      case: 'a verified account with a token from before',
      user: { emailVerified: true },
      claim: false,
      refreshed: true,
    },
  ])('refreshes the ID token before a callable only when it is stale: $case', async ({ user, claim, refreshed }) => {
    auth.currentUser = user;
    firebaseAuth.getIdTokenResult.mockResolvedValue({ claims: { email_verified: claim } });
    const backend = createFirebaseBackend(cloudSettings);

    expect(await backend.call('getMe')).toBe('getMe result');
    expect(firebaseFunctions.callable).toHaveBeenCalledWith('getMe', null);
    expect(firebaseAuth.getIdToken.mock.calls).toEqual(refreshed ? [[user, true]] : []);
    if (refreshed)
      expect(firebaseAuth.getIdToken.mock.invocationCallOrder[0]).toBeLessThan(
        firebaseFunctions.callable.mock.invocationCallOrder[0],
      );
  });
});
