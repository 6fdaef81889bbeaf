import { describe, expect, it, vi } from 'vitest';
import type { CloudAccount, CloudBackend } from './backend';
import { deferredCloudBackend } from './deferred';

function realBackend() {
  const listeners = new Set<(account: CloudAccount | null) => void>();
  const real = {
    authStateReady: vi.fn(async () => {}),
    onIdTokenChanged: vi.fn((listener: (account: CloudAccount | null) => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    }),
    call: vi.fn(async (name: string) => `answer of ${name}`),
  };
  return { real: real as unknown as CloudBackend, spies: real, listeners };
}

function deferred() {
  let finish!: (backend: CloudBackend) => void;
  let fail!: (error: unknown) => void;
  const load = vi.fn(
    () =>
      new Promise<CloudBackend>((resolve, reject) => {
        finish = resolve;
        fail = reject;
      }),
  );
  return {
    backend: deferredCloudBackend(load),
    load,
    finish: (b: CloudBackend) => finish(b),
    fail: (e: unknown) => fail(e),
  };
}

describe('deferredCloudBackend', () => {
  it('loads the client once, on first need, and then answers through it', async () => {
    const { backend, load, finish } = deferred();
    expect(load).not.toHaveBeenCalled();
    const first = backend.call('getMe');
    const second = backend.authStateReady();
    const { real, spies } = realBackend();
    finish(real);
    await expect(first).resolves.toBe('answer of getMe');
    await second;
    expect(spies.authStateReady).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('subscribes once the client is there; ending before that subscribes nothing', async () => {
    const { backend, finish } = deferred();
    const kept = vi.fn();
    const ended = vi.fn();
    const unsubscribeKept = backend.onIdTokenChanged(kept);
    backend.onIdTokenChanged(ended)();
    const { real, listeners } = realBackend();
    finish(real);
    await vi.waitFor(() => expect(listeners.size).toBe(1));
    listeners.forEach((listener) => listener(null));
    expect(kept).toHaveBeenCalledWith(null);
    expect(ended).not.toHaveBeenCalled();
    unsubscribeKept();
    expect(listeners.size).toBe(0);
  });

  it('fails every operation with the load’s error', async () => {
    const { backend, fail } = deferred();
    const waiting = backend.authStateReady();
    backend.onIdTokenChanged(() => {});
    fail(new Error('chunk failed'));
    await expect(waiting).rejects.toThrow('chunk failed');
    await expect(backend.call('getMe')).rejects.toThrow('chunk failed');
  });
});
