import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { installCloudBackend } from '../cloud/backend';
import { clearShownSendingId } from '../directory/shownSendingId';
import { setTransport } from '../shell/invoke';

// The waits of whole-page tests, for a busy machine; a failing wait still ends well inside a test's time.
configure({ asyncUtilTimeout: 5_000 });

afterEach(() => {
  cleanup();
  setTransport(undefined);
  installCloudBackend(undefined);
  clearShownSendingId();
  if (typeof localStorage !== 'undefined') localStorage.clear();
});
