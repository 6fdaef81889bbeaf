import { lazy, type ComponentType } from 'react';

// Each screen and link handler is a chunk of its own: a start compiles only what the start-up
// screen needs (measured: compiling the whole page was about 110 ms of every start), and the rest
// follows while that screen shows.
const loaders: (() => Promise<unknown>)[] = [];

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- any props, as the module declares them
function screen<K extends string, C extends ComponentType<any>>(load: () => Promise<Record<K, C>>, name: K) {
  let loaded: C | undefined;
  const loadComponent = async () => (loaded = (await load())[name]);
  loaders.push(loadComponent);
  // Once its chunk is there, a screen renders at once: React takes a thenable that answers
  // synchronously without suspending, so a navigation does not leave the old screen up meanwhile.
  return lazy(() =>
    loaded
      ? ({ then: (resolve: (module: { default: C }) => void) => resolve({ default: loaded! }) } as Promise<{
          default: C;
        }>)
      : loadComponent().then((component) => ({ default: component })),
  );
}

export const MessageStack = screen(() => import('../messages/MessageStack'), 'MessageStack');
export const SignUpPage = screen(() => import('../account/SignUpPage'), 'SignUpPage');
export const UserInfoPage = screen(() => import('../account/UserInfoPage'), 'UserInfoPage');
export const KeyCreationPage = screen(() => import('../keys/KeyCreationPage'), 'KeyCreationPage');
export const MainFrame = screen(() => import('./MainFrame'), 'MainFrame');
export const LockPage = screen(() => import('../lock/LockPage'), 'LockPage');
export const UnlockPage = screen(() => import('../unlock/UnlockPage'), 'UnlockPage');
export const HelpPage = screen(() => import('./HelpPage'), 'HelpPage');

export const ActivateSendingKeyAddressHandler = screen(
  () => import('../links/ActivateSendingKeyAddressHandler'),
  'ActivateSendingKeyAddressHandler',
);
export const ActivateLinkHandler = screen(() => import('../links/ActivateLinkHandler'), 'ActivateLinkHandler');
export const EmailVerificationSuccessHandler = screen(
  () => import('../keys/EmailVerificationSuccessHandler'),
  'EmailVerificationSuccessHandler',
);
export const FileOpenHandler = screen(() => import('../unlock/FileOpenHandler'), 'FileOpenHandler');

/** Loads every chunk ahead of need, so that moving between screens never waits for one. */
export async function preloadScreens(): Promise<void> {
  await Promise.all(loaders.map((load) => load().catch(() => {})));
}
