import { initializeApp } from 'firebase/app';
import {
  browserLocalPersistence,
  connectAuthEmulator,
  createUserWithEmailAndPassword,
  deleteUser,
  EmailAuthProvider,
  getIdToken,
  getIdTokenResult,
  indexedDBLocalPersistence,
  initializeAuth,
  onIdTokenChanged,
  reauthenticateWithCredential,
  reload,
  sendEmailVerification,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  updatePassword,
  verifyBeforeUpdateEmail,
  type User,
} from 'firebase/auth';
import { connectFunctionsEmulator, getFunctions, httpsCallable } from 'firebase/functions';
import type { CloudAccount, CloudBackend } from './backend';
import type { CloudSettings } from './settings';

// The accounts handed out are the client's own User objects, so they come back here as such.
const asUser = (account: CloudAccount) => account as User;

/** The cloud service through the Firebase web client. The only module that imports Firebase. */
export function createFirebaseBackend(settings: CloudSettings): CloudBackend {
  const app = initializeApp({
    apiKey: settings.apiKey,
    authDomain: settings.authDomain,
    projectId: settings.projectId,
    storageBucket: settings.storageBucket,
    messagingSenderId: settings.messagingSenderId,
    appId: settings.appId,
    ...(settings.measurementId === null ? {} : { measurementId: settings.measurementId }),
  });
  // No popup/redirect resolver: the page signs in with e-mail and password only.
  const auth = initializeAuth(app, { persistence: [indexedDBLocalPersistence, browserLocalPersistence] });
  const functions = getFunctions(app, settings.functionsRegion);
  if (settings.emulators) {
    // The emulator's warning banner would cover the bottom of the fixed-size window, where messages show.
    connectAuthEmulator(auth, settings.emulators.authUrl, { disableWarnings: true });
    connectFunctionsEmulator(functions, settings.emulators.functionsHost, settings.emulators.functionsPort);
  }

  // reload() updates emailVerified but keeps the old ID token, whose claim still says unverified; the
  // functions read the claim, so a verified account gets a fresh token before it calls one.
  async function freshenVerifiedToken(): Promise<void> {
    const user = auth.currentUser;
    if (!user?.emailVerified) return;
    const { claims } = await getIdTokenResult(user);
    if (claims.email_verified !== true) await getIdToken(user, true);
  }

  return {
    authStateReady: () => auth.authStateReady(),
    onIdTokenChanged: (listener) => onIdTokenChanged(auth, listener),
    createAccount: async (email, password) => (await createUserWithEmailAndPassword(auth, email, password)).user,
    signIn: async (email, password) => {
      await signInWithEmailAndPassword(auth, email, password);
    },
    signOut: () => signOut(auth),
    sendEmailVerification: (account, continueUrl) => sendEmailVerification(asUser(account), { url: continueUrl }),
    sendPasswordResetEmail: (email) => sendPasswordResetEmail(auth, email),
    verifyBeforeUpdateEmail: (account, newEmail) => verifyBeforeUpdateEmail(asUser(account), newEmail, null),
    updatePassword: (account, newPassword) => updatePassword(asUser(account), newPassword),
    reauthenticate: async (account, email, password) => {
      await reauthenticateWithCredential(asUser(account), EmailAuthProvider.credential(email, password));
    },
    deleteAccount: (account) => deleteUser(asUser(account)),
    reload: (account) => reload(asUser(account)),
    call: async (name, data) => {
      await freshenVerifiedToken();
      return (await httpsCallable(functions, name)(data ?? null)).data;
    },
  };
}
