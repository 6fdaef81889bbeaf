import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { installCloudBackend } from '../cloud/backend';
import { setTransport } from '../shell/invoke';

afterEach(() => {
  cleanup();
  setTransport(undefined);
  installCloudBackend(undefined);
  if (typeof localStorage !== 'undefined') localStorage.clear();
});
