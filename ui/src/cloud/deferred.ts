import type { CloudBackend } from './backend';

/**
 * A backend whose client is loaded on first need. The cloud client is a large part of the page's
 * code; loading it after the first screen has rendered keeps it off the start-up path. Every
 * operation waits for the load; a failed load fails every operation with its error.
 */
export function deferredCloudBackend(load: () => Promise<CloudBackend>): CloudBackend {
  let loading: Promise<CloudBackend> | undefined;
  const backend = () => (loading ??= load());

  return {
    authStateReady: async () => (await backend()).authStateReady(),
    onIdTokenChanged(listener) {
      let unsubscribe: (() => void) | undefined;
      let ended = false;
      backend().then(
        (real) => {
          if (!ended) unsubscribe = real.onIdTokenChanged(listener);
        },
        () => {},
      );
      return () => {
        ended = true;
        unsubscribe?.();
      };
    },
    createAccount: async (email, password) => (await backend()).createAccount(email, password),
    signIn: async (email, password) => (await backend()).signIn(email, password),
    signOut: async () => (await backend()).signOut(),
    sendEmailVerification: async (account, continueUrl) =>
      (await backend()).sendEmailVerification(account, continueUrl),
    sendPasswordResetEmail: async (email) => (await backend()).sendPasswordResetEmail(email),
    verifyBeforeUpdateEmail: async (account, newEmail) => (await backend()).verifyBeforeUpdateEmail(account, newEmail),
    updatePassword: async (account, newPassword) => (await backend()).updatePassword(account, newPassword),
    reauthenticate: async (account, email, password) => (await backend()).reauthenticate(account, email, password),
    deleteAccount: async (account) => (await backend()).deleteAccount(account),
    reload: async (account) => (await backend()).reload(account),
    call: async (name, data) => (await backend()).call(name, data),
  };
}
