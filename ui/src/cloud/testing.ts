import { CloudError, installCloudBackend, type CallableName, type CloudAccount, type CloudBackend } from './backend';

interface ServerAccount {
  uid: string;
  email: string;
  password: string;
  emailVerified: boolean;
}

/** The mutable account object the fake client hands out, like the real client's User. */
interface FakeAccount {
  uid: string;
  email: string | null;
  emailVerified: boolean;
}

export interface SentMail {
  kind: 'verification' | 'password-reset' | 'change-email';
  to: string;
  continueUrl?: string;
}

type CallableReply = (data: unknown) => unknown;

/** An in-memory stand-in for the cloud service, for tests. */
export interface FakeCloud extends CloudBackend {
  /** Every operation the page asked for, by name, in order. */
  readonly log: string[];
  readonly mails: SentMail[];
  /** Callable calls with their data, in order. */
  readonly calls: { name: CallableName; data: unknown }[];
  addAccount(email: string, password: string, options?: { emailVerified?: boolean }): ServerAccount;
  /** Makes `email` the stored sign-in, as if it had been kept from an earlier run. */
  restoreSignIn(email: string): void;
  /** The verification link was opened: the service knows it, the client only after a reload. */
  verifyOnServer(email: string): void;
  handleCallable(name: CallableName, reply: CallableReply): void;
  settleReady(): void;
  failReady(): void;
  listenerCount(): number;
  uninstall(): void;
}

export function installFakeCloud({ ready = true }: { ready?: boolean } = {}): FakeCloud {
  const accounts = new Map<string, ServerAccount>();
  const listeners = new Set<(account: CloudAccount | null) => void>();
  const replies = new Map<CallableName, CallableReply>();
  let current: FakeAccount | null = null;
  let nextUid = 1;

  let settle!: () => void;
  let fail!: () => void;
  const readiness = new Promise<void>((resolve, reject) => {
    settle = resolve;
    fail = () => reject(new CloudError('auth/internal-error'));
  });
  readiness.catch(() => {});
  if (ready) settle();

  const report = () => {
    const account = current;
    for (const listener of [...listeners]) listener(account);
  };
  const serverOf = (account: CloudAccount) => {
    const found = [...accounts.values()].find((entry) => entry.uid === account.uid);
    if (!found) throw new CloudError('auth/user-token-expired');
    return found;
  };
  const signInTo = (server: ServerAccount) => {
    current = { uid: server.uid, email: server.email, emailVerified: server.emailVerified };
    report();
  };

  const fake: FakeCloud = {
    log: [],
    mails: [],
    calls: [],
    async authStateReady() {
      fake.log.push('authStateReady');
      return readiness;
    },
    onIdTokenChanged(listener) {
      listeners.add(listener);
      // The client reports the state it starts with right after subscription.
      queueMicrotask(() => listeners.has(listener) && listener(current));
      return () => listeners.delete(listener);
    },
    async createAccount(email, password) {
      fake.log.push('createAccount');
      if (accounts.has(email)) throw new CloudError('auth/email-already-in-use');
      if (password.length < 6) throw new CloudError('auth/weak-password');
      signInTo(fake.addAccount(email, password));
      return current!;
    },
    async signIn(email, password) {
      fake.log.push('signIn');
      const server = accounts.get(email);
      // Like a project with e-mail enumeration protection: one code for both cases.
      if (!server || server.password !== password) throw new CloudError('auth/invalid-credential');
      signInTo(server);
    },
    async signOut() {
      fake.log.push('signOut');
      current = null;
      report();
    },
    async sendEmailVerification(account, continueUrl) {
      fake.log.push('sendEmailVerification');
      fake.mails.push({ kind: 'verification', to: serverOf(account).email, continueUrl });
    },
    async sendPasswordResetEmail(email) {
      fake.log.push('sendPasswordResetEmail');
      if (accounts.has(email)) fake.mails.push({ kind: 'password-reset', to: email });
    },
    async verifyBeforeUpdateEmail(account, newEmail) {
      fake.log.push('verifyBeforeUpdateEmail');
      serverOf(account);
      fake.mails.push({ kind: 'change-email', to: newEmail });
    },
    async updatePassword(account, newPassword) {
      fake.log.push('updatePassword');
      if (newPassword.length < 6) throw new CloudError('auth/weak-password');
      serverOf(account).password = newPassword;
    },
    async reauthenticate(account, email, password) {
      fake.log.push('reauthenticate');
      const server = serverOf(account);
      if (server.email !== email || server.password !== password) throw new CloudError('auth/invalid-credential');
    },
    async deleteAccount(account) {
      fake.log.push('deleteAccount');
      accounts.delete(serverOf(account).email);
      current = null;
      report();
    },
    async reload(account) {
      fake.log.push('reload');
      const server = serverOf(account);
      const handedOut = account as FakeAccount;
      handedOut.email = server.email;
      handedOut.emailVerified = server.emailVerified;
      report();
    },
    async call(name, data) {
      fake.calls.push({ name, data: data ?? null });
      const reply = replies.get(name);
      if (!reply) throw new CloudError('functions/not-found', `no fake reply for ${name}`);
      return reply(data ?? null);
    },
    addAccount(email, password, { emailVerified = false } = {}) {
      const server = { uid: `uid-${nextUid++}`, email, password, emailVerified };
      accounts.set(email, server);
      return server;
    },
    restoreSignIn(email) {
      const server = accounts.get(email)!;
      current = { uid: server.uid, email: server.email, emailVerified: server.emailVerified };
    },
    verifyOnServer(email) {
      accounts.get(email)!.emailVerified = true;
    },
    handleCallable(name, reply) {
      replies.set(name, reply);
    },
    settleReady: () => settle(),
    failReady: () => fail(),
    listenerCount: () => listeners.size,
    uninstall: () => installCloudBackend(undefined),
  };
  installCloudBackend(fake);
  return fake;
}
