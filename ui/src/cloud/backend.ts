/** The account as the cloud client reports it. */
export interface CloudAccount {
  readonly uid: string;
  readonly email: string | null;
  readonly emailVerified: boolean;
}

export type CallableName =
  | 'getMe'
  | 'setupOrganization'
  | 'listOriginalKeyAddresses'
  | 'setOriginalKeyAddress'
  | 'updateOriginalKeyAddress'
  | 'createSendingKeyAddress'
  | 'activateSendingKeyAddress'
  | 'listKeyAddresses'
  | 'updateKeyAddress'
  | 'deleteKeyAddress'
  | 'setupLink'
  | 'activateLinkWithAuth';

/**
 * Everything the page asks of the cloud service. The real one talks to Firebase; tests install an
 * in-memory one. Operations on an account take the account object that `onIdTokenChanged` reported.
 * Failures are errors carrying a `code` text (e.g. "auth/wrong-password").
 */
export interface CloudBackend {
  /** Settles once the stored sign-in is known. */
  authStateReady(): Promise<void>;
  /** Reports the account, or null, now and after every sign-in, sign-out, token refresh and reload. */
  onIdTokenChanged(listener: (account: CloudAccount | null) => void): () => void;
  /** Creates the account and signs it in. */
  createAccount(email: string, password: string): Promise<CloudAccount>;
  signIn(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
  sendEmailVerification(account: CloudAccount, continueUrl: string): Promise<void>;
  sendPasswordResetEmail(email: string): Promise<void>;
  /** Mails a link to `newEmail`; the address changes only when it is followed. */
  verifyBeforeUpdateEmail(account: CloudAccount, newEmail: string): Promise<void>;
  updatePassword(account: CloudAccount, newPassword: string): Promise<void>;
  reauthenticate(account: CloudAccount, email: string, password: string): Promise<void>;
  /** Deletes the account; the client is then signed out. */
  deleteAccount(account: CloudAccount): Promise<void>;
  /** Reads the account again; the same object then holds the current data. */
  reload(account: CloudAccount): Promise<void>;
  /** Calls a callable function for the signed-in caller and resolves with the result's `data`. */
  call(name: CallableName, data?: unknown): Promise<unknown>;
}

/** A cloud-client failure: an Error with a `code` text. */
export class CloudError extends Error {
  readonly code: string;

  constructor(code: string, message = code) {
    super(message);
    this.name = 'CloudError';
    this.code = code;
  }
}

/** True for failures of the cloud client (they carry a `code`), false for plain texts and other errors. */
export function isCloudError(reason: unknown): reason is Error & { code: string } {
  return reason instanceof Error && typeof (reason as { code?: unknown }).code === 'string';
}

let installed: CloudBackend | undefined;

/** Chooses the backend; the page's entry installs the real one before it renders. */
export function installCloudBackend(backend: CloudBackend | undefined): void {
  installed = backend;
}

export function cloud(): CloudBackend {
  if (!installed) throw new Error('no cloud backend installed');
  return installed;
}
