import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installFakeTransport, type FakeTransport } from '../shell/testing';
import { useLinkListener } from './useLinkListener';

function listenOn(osType: string) {
  const shell = installFakeTransport(osType);
  const order: string[] = [];
  shell.handle('plugin:window|set_focus', () => void order.push('focus'));
  shell.handle('plugin:deep-link|get_current', () => ['velquist:/route/start', 'velquist:/route/second']);
  const hook = renderHook(() => useLinkListener((link) => order.push(link)));
  return { shell, order, ...hook };
}

const fire = (shell: FakeTransport, event: string, payload: unknown) => act(async () => shell.fire(event, payload));

describe('useLinkListener', () => {
  it.each(['linux', 'windows'])('on %s raises the window, then hands over every deep-link payload', async (os) => {
    const { shell, order, unmount } = listenOn(os);
    await waitFor(() => expect(shell.listenerCount('deep-link')).toBe(1));
    await fire(shell, 'deep-link', '/not/a/link');
    await fire(shell, 'deep-link', 'velquist:/route/a');
    expect(order).toEqual(['focus', '/not/a/link', 'focus', 'velquist:/route/a']);
    unmount();
    expect(shell.listenerCount('deep-link')).toBe(0);
  });

  it('on macos takes the start links once, then the first of each new group', async () => {
    const { shell, order, unmount } = listenOn('macos');
    await waitFor(() => expect(order).toEqual(['focus', 'velquist:/route/start']));
    await fire(shell, 'deep-link://new-url', ['velquist:/route/b', 'velquist:/route/c']);
    expect(order.slice(2)).toEqual(['focus', 'velquist:/route/b']);
    expect(shell.listenerCount('deep-link')).toBe(0);
    unmount();
    expect(shell.listenerCount('deep-link://new-url')).toBe(0);
  });

  it('takes no links on another system', async () => {
    const { shell } = listenOn('unknown');
    await act(async () => {});
    expect(shell.calls).toEqual([]);
    expect(shell.listenerCount('deep-link')).toBe(0);
  });

  it.each([
    ['refuses', () => Promise.reject('refused')],
    ['never answers', () => new Promise(() => {})],
  ])('still hands the link over when the window %s', async (_case, answer) => {
    const { shell, order } = listenOn('linux');
    shell.handle('plugin:window|set_focus', () => {
      order.push('focus');
      return answer();
    });
    await waitFor(() => expect(shell.listenerCount('deep-link')).toBe(1));
    await fire(shell, 'deep-link', 'velquist:/route/a');
    expect(order).toEqual(['focus', 'velquist:/route/a']);
  });

  it('on macos takes the start link while the window has not answered', async () => {
    const { shell, order } = listenOn('macos');
    shell.handle('plugin:window|set_focus', () => {
      order.push('focus');
      return new Promise(() => {});
    });
    await waitFor(() => expect(order).toEqual(['focus', 'velquist:/route/start']));
  });

  it('ends a subscription that completes after unmount', async () => {
    const { shell, unmount } = listenOn('linux');
    unmount();
    await act(async () => {});
    expect(shell.listenerCount('deep-link')).toBe(0);
  });
});
