import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeAll, inject } from 'vitest';
import { installCloudBackend } from '../cloud/backend';
import { preloadScreens } from '../frame/screens';
import { setTransport } from '../shell/invoke';

declare module 'vitest' {
  export interface ProvidedContext {
    testTimeout: number;
  }
}

// A wait (findBy*, waitFor) ends when the state it waits for arrives, however busy the machine: it
// has no shorter deadline than the test's own. It gives up a moment before that, so that a state
// that never comes is still reported with what the screen showed.
configure({ asyncUtilTimeout: inject('testTimeout') - 1_000 });

// The screens are loaded on demand in the page; tests have them at hand, as a running page soon does.
beforeAll(preloadScreens);

afterEach(() => {
  cleanup();
  setTransport(undefined);
  installCloudBackend(undefined);
  if (typeof localStorage !== 'undefined') localStorage.clear();
});
