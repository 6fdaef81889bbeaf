import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeTransport, type FakeTransport } from '../shell/testing';
import { installFakeUpdater, type FakeUpdater } from './testing';
import { CHECK_INTERVAL_MS, UpdateBanner } from './UpdateBanner';

const BAR_TEXT = 'アップデートがあります。アプリの';

let shell: FakeTransport;
let updater: FakeUpdater;

function setUp(osType = 'linux') {
  shell = installFakeTransport(osType);
  updater = installFakeUpdater(shell);
}

// Only intervals run on the fake clock, so the test library's waits poll nothing: tests await `settle`,
// which lets every answer the fakes have given run to its end.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  setUp();
});

afterEach(() => {
  vi.useRealTimers();
});

const commands = () => shell.calls.map(({ cmd }) => cmd);

/** Lets every answer already given run to its end (the fake answers within the same task). */
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

const nextTick = async () => {
  await act(() => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS));
  await settle();
};

const bar = () => screen.queryByText(BAR_TEXT);

async function renderWithBar() {
  const view = render(<UpdateBanner />);
  await screen.findByText(BAR_TEXT);
  return view;
}

describe('the check', () => {
  it('never reaches the feed from a store installation, at mount or at later ticks', async () => {
    updater.fromStore = true;
    render(<UpdateBanner />);
    await settle();
    await nextTick();

    expect(commands()).toEqual(['is_from_microsoft_store', 'is_from_microsoft_store']);
    expect(bar()).toBeNull();
  });

  it.each([
    { name: 'the running version', change: (u: FakeUpdater) => (u.version = '1.1.4') },
    { name: 'an installer signed with another key', change: (u: FakeUpdater) => (u.signedBy = 'stranger') },
    { name: 'an unreachable feed', change: (u: FakeUpdater) => (u.online = false) },
  ])('shows nothing and holds nothing for $name', async ({ change }) => {
    change(updater);
    render(<UpdateBanner />);
    await settle();

    expect(commands()).toContain('plugin:updater|check');
    expect(bar()).toBeNull();
    expect(updater.held).toEqual(new Set());
  });

  it('shows the bar only once the installer has been downloaded and verified', async () => {
    const finishDownload = updater.holdNext('plugin:updater|download');
    render(<UpdateBanner />);
    await settle();
    expect(commands()).toContain('plugin:updater|download');
    await settle();
    expect(bar()).toBeNull();

    finishDownload();
    await screen.findByText(BAR_TEXT);
    expect(shell.calls).toEqual([
      { cmd: 'is_from_microsoft_store', args: {} },
      { cmd: 'plugin:updater|check', args: {} },
      { cmd: 'plugin:updater|download', args: { rid: 1 } },
    ]);
  });

  it.each([
    { osType: 'windows', shown: true },
    { osType: 'linux', shown: true },
    { osType: 'unknown', shown: false },
  ])('on "$osType" the bar shows: $shown', async ({ osType, shown }) => {
    setUp(osType);
    render(<UpdateBanner />);
    await settle();

    expect(bar() !== null).toBe(shown);
    if (!shown) expect(updater.held).toEqual(new Set());
  });

  it('goes on checking every three hours while the bar shows, and the newest answer decides', async () => {
    await renderWithBar();

    updater.version = '1.1.6';
    await nextTick();
    expect(bar()).not.toBeNull();
    // The replaced update and its installer are released; only the newest is held.
    expect(updater.held).toEqual(new Set([3, 4]));

    updater.version = '1.1.4';
    await nextTick();
    expect(bar()).toBeNull();
    expect(updater.held).toEqual(new Set());
  });

  it.each([
    { name: 'an update over a later "no update"', first: '1.1.5', second: '1.1.4', shown: false },
    { name: '"no update" over a later update', first: '1.1.4', second: '1.1.5', shown: true },
  ])('ignores an older check that answers late: $name', async ({ first, second, shown }) => {
    updater.version = first;
    const answerFirst = updater.holdNext('plugin:updater|check');
    render(<UpdateBanner />);
    await settle();
    expect(commands()).toContain('plugin:updater|check');

    updater.version = second;
    await nextTick();
    answerFirst();
    await settle();

    expect(bar() !== null).toBe(shown);
    expect(updater.held.size).toBe(shown ? 2 : 0);
  });

  it('keeps the bar and its update when a later tick fails', async () => {
    await renderWithBar();
    updater.online = false;
    await nextTick();

    expect(bar()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '再起動' }));
    await settle();
    expect(commands()).toContain('plugin:updater|install');
    expect(shell.calls.find(({ cmd }) => cmd === 'plugin:updater|install')?.args).toEqual({ rid: 1, bytesRid: 2 });
  });

  it('stops checking and lets go of the update when unmounted', async () => {
    const { unmount } = await renderWithBar();
    unmount();
    await settle();
    const sent = shell.calls.length;

    await nextTick();
    expect(updater.held).toEqual(new Set([]));
    expect(shell.calls.length).toBe(sent);
  });
});

describe('the restart button', () => {
  it('installs the downloaded update, then restarts', async () => {
    await renderWithBar();
    fireEvent.click(screen.getByRole('button', { name: '再起動' }));

    await settle();
    expect(commands()).toContain('plugin:process|restart');
    expect(shell.calls.slice(3)).toEqual([
      { cmd: 'plugin:updater|install', args: { rid: 1, bytesRid: 2 } },
      { cmd: 'plugin:process|restart', args: {} },
    ]);
  });

  it('does not restart when the install fails, and keeps the bar', async () => {
    shell.handle('plugin:updater|install', () => {
      throw 'cannot start the installer';
    });
    await renderWithBar();
    fireEvent.click(screen.getByRole('button', { name: '再起動' }));
    await settle();

    expect(commands().slice(3)).toEqual(['plugin:updater|install']);
    expect(bar()).not.toBeNull();
  });

  it('starts one installer however often it is pressed while the first starts', async () => {
    let started!: () => void;
    shell.handle('plugin:updater|install', () => new Promise<null>((resolve) => (started = () => resolve(null))));
    await renderWithBar();
    const restartButton = screen.getByRole('button', { name: '再起動' });
    fireEvent.click(restartButton);
    fireEvent.click(restartButton);
    await settle();
    started();
    await settle();

    expect(commands().slice(3)).toEqual(['plugin:updater|install', 'plugin:process|restart']);
  });
});

describe('the close button', () => {
  it('releases the installer, then the update, hides the bar, and the next tick offers it again', async () => {
    await renderWithBar();
    fireEvent.click(screen.getByRole('button', { name: '閉じる' }));

    await settle();
    expect(bar()).toBeNull();
    expect(shell.calls.slice(3)).toEqual([
      { cmd: 'plugin:resources|close', args: { rid: 2 } },
      { cmd: 'plugin:resources|close', args: { rid: 1 } },
    ]);
    expect(updater.held).toEqual(new Set());

    await nextTick();
    expect(bar()).not.toBeNull();
    expect(commands().slice(5)).toEqual(['is_from_microsoft_store', 'plugin:updater|check', 'plugin:updater|download']);
  });

  it('keeps the bar when the release fails', async () => {
    await renderWithBar();
    shell.handle('plugin:resources|close', () => {
      throw 'resource id 2 is invalid';
    });
    fireEvent.click(screen.getByRole('button', { name: '閉じる' }));
    await settle();

    expect(commands()).toContain('plugin:resources|close');
    expect(bar()).not.toBeNull();
  });
});
