import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { installCloudBackend } from '../cloud/backend';
import { clearShownSendingId } from '../directory/shownSendingId';
import { setTransport } from '../shell/invoke';

afterEach(() => {
  cleanup();
  setTransport(undefined);
  installCloudBackend(undefined);
  clearShownSendingId();
  if (typeof localStorage !== 'undefined') localStorage.clear();
});
