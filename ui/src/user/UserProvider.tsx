import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { cloud, type CloudAccount } from '../cloud/backend';
import { getMe, setupOrganization, type MeRecord } from '../cloud/callables';
import { cloudSettings } from '../cloud/settings';
import { listen } from '../shell/event';
import { getKeyMap } from '../commands/commands';
import { failedResource, loadingResource, readyResource, type Resource } from './resource';

export const UserStatus = {
  /** The stored sign-in is not known yet (or finding it failed). */
  Refreshing: 'Refreshing',
  SignedOut: 'SignedOut',
  /** Signed in, e-mail address not verified. */
  Verifying: 'Verifying',
  Verified: 'Verified',
} as const;
export type UserStatus = (typeof UserStatus)[keyof typeof UserStatus];

export interface SignedInUser {
  uid: string;
  email: string | null;
  emailVerified: boolean;
}

export interface Me extends MeRecord {
  /** The signed-in account is the organisation's administrator. */
  isPayer: boolean;
}

export interface AccountResult {
  /** False when nobody was signed in and nothing was done. */
  isLoggedIn: boolean;
}

export interface UserState {
  user: SignedInUser | null;
  /**
   * The signed-in account as it is now. Unlike `user`, which is the one of the last render, it
   * already holds what an awaited `reloadUser` found.
   */
  getUser(): SignedInUser | null;
  getUserStatus(): UserStatus;
  /** How many keys this device holds for the signed-in account. */
  getKeyNum(): number;
  /** The signed-in account's record; `read()` throws the failure when it could not be loaded. */
  me: Resource<Me>;
  /** Reads the record again; rejects when that fails. */
  refetchMe(): Promise<void>;
  signUp(email: string, password: string): Promise<void>;
  login(email: string, password: string): Promise<void>;
  logout(): Promise<void>;
  deleteUser(): Promise<AccountResult>;
  updateEmail(newEmail: string): Promise<AccountResult>;
  updatePassword(newPassword: string): Promise<AccountResult>;
  reloadUser(): Promise<void>;
  sendPasswordResetEmail(email: string): Promise<void>;
  resendEmailVerification(): Promise<AccountResult>;
  reauthenticate(password: string): Promise<AccountResult>;
}

export const EMAIL_VERIFICATION_CONTINUE_PATH = '/misc/email-verification-success';
const emailVerificationContinueUrl = () => cloudSettings.siteUrl + EMAIL_VERIFICATION_CONTINUE_PATH;

interface Snapshot {
  /** The stored sign-in is known. */
  ready: boolean;
  account: CloudAccount | null;
}

function signedInUser(account: CloudAccount | null): SignedInUser | null {
  return account && { uid: account.uid, email: account.email, emailVerified: account.emailVerified };
}

function statusOf({ ready, account }: Snapshot): UserStatus {
  if (!ready) return UserStatus.Refreshing;
  if (!account?.uid) return UserStatus.SignedOut;
  return account.emailVerified ? UserStatus.Verified : UserStatus.Verifying;
}

async function fetchMe(uid: string): Promise<Me> {
  const record = await getMe();
  return { ...record, isPayer: record.payerUid === uid };
}

const signedOut: AccountResult = { isLoggedIn: false };
const done: AccountResult = { isLoggedIn: true };

const UserContext = createContext<UserState | undefined>(undefined);

export function UserProvider({ children }: { children: ReactNode }) {
  // The ref is ahead of the rendered state between a report and the next render, so handlers that
  // await an operation read the outcome through the getters.
  const latest = useRef<Snapshot>({ ready: false, account: null });
  const [snapshot, setSnapshot] = useState<Snapshot>(latest.current);
  const publish = useCallback((change: Partial<Snapshot>) => {
    latest.current = { ...latest.current, ...change };
    setSnapshot(latest.current);
  }, []);

  const keyNumRef = useRef(0);
  const [keyNum, setKeyNum] = useState(0);
  const keyReads = useRef(0);
  const readKeyNum = useCallback(async (uid: string) => {
    const ticket = ++keyReads.current;
    let count = 0;
    try {
      count = (await getKeyMap({ uid })).size;
    } catch {
      // No key list for the account reads as no key.
    }
    if (ticket !== keyReads.current) return;
    keyNumRef.current = count;
    setKeyNum(count);
  }, []);

  const [me, setMe] = useState<Resource<Me>>(loadingResource);
  const meReads = useRef(0);
  // Of overlapping reads only the latest one started sets the record.
  const loadMe = useCallback(async (uid: string) => {
    const ticket = ++meReads.current;
    setMe(loadingResource());
    try {
      const value = await fetchMe(uid);
      if (ticket === meReads.current) setMe(readyResource(value));
    } catch (error) {
      if (ticket === meReads.current) setMe(failedResource(error));
      throw error;
    }
  }, []);

  useEffect(() => {
    let live = true;
    cloud()
      .authStateReady()
      .then(
        () => live && publish({ ready: true }),
        () => {},
      );
    const unsubscribe = cloud().onIdTokenChanged((account) => publish({ account }));
    // Without the native bridge there are no events; the count is then read once per account.
    const registration = listen('update-key-map', () => {
      const uid = latest.current.account?.uid;
      if (uid) void readKeyNum(uid);
    }).catch(() => null);
    return () => {
      live = false;
      unsubscribe();
      void registration.then((unlisten) => unlisten?.());
    };
  }, [publish, readKeyNum]);

  const uid = snapshot.account?.uid ?? '';
  useEffect(() => {
    if (!uid) return;
    loadMe(uid).catch(() => {});
    void readKeyNum(uid);
  }, [uid, loadMe, readKeyNum]);

  const user = useMemo(() => signedInUser(snapshot.account), [snapshot]);

  const operations = useMemo(() => {
    const account = () => latest.current.account;
    return {
      getUser: () => signedInUser(account()),
      getUserStatus: () => statusOf(latest.current),
      getKeyNum: () => keyNumRef.current,
      async refetchMe() {
        const current = account()?.uid;
        if (current) await loadMe(current);
      },
      async signUp(email: string, password: string) {
        const created = await cloud().createAccount(email, password);
        await setupOrganization();
        await cloud().sendEmailVerification(created, emailVerificationContinueUrl());
      },
      login: (email: string, password: string) => cloud().signIn(email, password),
      logout: () => cloud().signOut(),
      async deleteUser() {
        const current = account();
        if (!current) return signedOut;
        await cloud().deleteAccount(current);
        return done;
      },
      async updateEmail(newEmail: string) {
        const current = account();
        if (!current) return signedOut;
        await cloud().verifyBeforeUpdateEmail(current, newEmail);
        return done;
      },
      async updatePassword(newPassword: string) {
        const current = account();
        if (!current) return signedOut;
        await cloud().updatePassword(current, newPassword);
        return done;
      },
      async reloadUser() {
        const current = account();
        if (!current) return;
        await cloud().reload(current);
        // The client reports the reloaded account too, but possibly only after this resolves.
        if (account() === current) publish({ account: current });
      },
      sendPasswordResetEmail: (email: string) => cloud().sendPasswordResetEmail(email),
      async resendEmailVerification() {
        const current = account();
        if (!current) return signedOut;
        await cloud().sendEmailVerification(current, emailVerificationContinueUrl());
        return done;
      },
      async reauthenticate(password: string) {
        const current = account();
        if (!current?.email) return signedOut;
        await cloud().reauthenticate(current, current.email, password);
        return done;
      },
    };
  }, [publish, loadMe]);

  // The getters read refs, so the value is renewed whenever what they read has changed.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- snapshot and keyNum renew the getters' value
  const value = useMemo<UserState>(() => ({ ...operations, user, me }), [operations, user, me, snapshot, keyNum]);
  return <UserContext.Provider value={value}>{children}</UserContext.Provider>;
}

export function useUser(): UserState {
  const state = useContext(UserContext);
  if (!state) throw new Error('useUser must be used within a UserProvider');
  return state;
}
