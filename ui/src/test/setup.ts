import { cleanup, configure } from '@testing-library/react';
import { afterEach, beforeAll } from 'vitest';
import { installCloudBackend } from '../cloud/backend';
import { clearShownSendingId } from '../directory/shownSendingId';
import { preloadScreens } from '../frame/screens';
import { setTransport } from '../shell/invoke';

// The waits of whole-page tests, for a busy machine; a failing wait still ends well inside a test's time.
configure({ asyncUtilTimeout: 5_000 });

// The screens are loaded on demand in the page; tests have them at hand, as a running page soon does.
beforeAll(preloadScreens);

afterEach(() => {
  cleanup();
  setTransport(undefined);
  installCloudBackend(undefined);
  clearShownSendingId();
  if (typeof localStorage !== 'undefined') localStorage.clear();
});
