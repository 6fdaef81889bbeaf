import { act, waitFor } from '@testing-library/react';
import { expect } from 'vitest';
import type { Fakes } from '../test/app';

/** Waits until the page's link handlers listen; the fake window then answers focus requests. */
export async function linkListenersReady(fakes: Fakes) {
  fakes.shell.handle('plugin:window|set_focus', () => null);
  // One subscription per handler of the root layout.
  await waitFor(() => expect(fakes.shell.listenerCount('deep-link')).toBeGreaterThanOrEqual(3));
}

/** A later start of the program with `link` as its first argument. */
export async function sendLink(fakes: Fakes, link: string) {
  await act(async () => fakes.shell.fire('deep-link', link));
}

export const focusRequests = (fakes: Fakes) =>
  fakes.shell.calls.filter(({ cmd }) => cmd === 'plugin:window|set_focus').length;
