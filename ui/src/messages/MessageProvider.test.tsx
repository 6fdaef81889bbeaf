import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MessageProvider, useMessage } from './MessageProvider';
import { MessageStack } from './MessageStack';
import { Severity, type MessageStore } from './types';

let store: MessageStore;
function Capture() {
  store = useMessage()!;
  return null;
}

const shown = () => store.messages.map(({ key, type, title }) => `${type}:${key}:${title}`);
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const run = (step: (store: MessageStore) => void) => act(() => step(store));

beforeEach(() => {
  vi.useFakeTimers();
  render(
    <MessageProvider>
      <Capture />
      <MessageStack />
    </MessageProvider>,
  );
});

afterEach(() => {
  vi.useRealTimers();
});

describe('loading messages', () => {
  it('show only when the operation still runs 500 ms later, and stay until cleared', () => {
    run((s) => s.setLoading({ key: 'login', title: 'ログイン中' }));
    advance(499);
    expect(shown()).toEqual([]);
    advance(1);
    expect(shown()).toEqual(['loading:login:ログイン中']);
    expect(store.messages[0].severity).toBe('info');
    advance(60_000);
    expect(shown()).toEqual(['loading:login:ログイン中']);
    run((s) => s.clearMessage('login'));
    expect(shown()).toEqual([]);
  });

  it('never show for an operation that ends within 500 ms', () => {
    run((s) => s.setLoading({ key: 'login', title: 'ログイン中' }));
    advance(200);
    run((s) => s.clearMessage('login'));
    advance(1_000);
    expect(shown()).toEqual([]);
  });

  it('of a second key replace the first one still waiting', () => {
    run((s) => s.setLoading({ key: 'a', title: 'A' }));
    advance(100);
    run((s) => s.setLoading({ key: 'b', title: 'B' }));
    advance(1_000);
    expect(shown()).toEqual(['loading:b:B']);
  });

  it('of the same key twice show twice and go with one clear', () => {
    run((s) => s.setLoading({ key: 'a', title: 'A' }));
    advance(100);
    run((s) => s.setLoading({ key: 'a', title: 'A' }));
    advance(500);
    expect(shown()).toEqual(['loading:a:A', 'loading:a:A']);
    run((s) => s.clearMessage('a'));
    expect(shown()).toEqual([]);
  });

  it('are cancelled by a clear of a key that no entry has', () => {
    run((s) => s.setLoading({ key: 'op', title: 'working' }));
    run((s) => s.clearMessage('nothing'));
    advance(500);
    expect(shown()).toEqual([]);
  });

  it('are cancelled by the expiry of a result message while they wait', () => {
    run((s) => s.setMessage({ severity: Severity.Info, title: 'done' }));
    advance(6_800);
    run((s) => s.setLoading({ key: 'op', title: 'working' }));
    advance(200);
    expect(shown()).toEqual([]);
    advance(300);
    expect(shown()).toEqual([]);
  });
});

describe('result messages', () => {
  it('get a fresh UUID key and vanish after 7,000 ms', () => {
    run((s) => s.setMessage({ severity: Severity.Success, title: 'ok', subTitle: 'sub' }));
    expect(store.messages).toEqual([
      {
        key: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
        type: 'message',
        severity: 'success',
        title: 'ok',
        subTitle: 'sub',
      },
    ]);
    advance(6_999);
    expect(store.messages).toHaveLength(1);
    advance(1);
    expect(store.messages).toEqual([]);
  });

  it('outlive the clear of the operation that set them', () => {
    run((s) => s.setLoading({ key: 'op', title: 'working' }));
    run((s) => s.setMessage({ severity: Severity.Error, title: 'failed' }));
    run((s) => s.clearMessage('op'));
    expect(shown()).toEqual([expect.stringMatching(/^message:.*:failed$/)]);
  });

  it('with the same key all go when the first expires', () => {
    run((s) => s.setMessage({ key: 'k', severity: Severity.Info, title: 'one' }));
    advance(3_000);
    run((s) => s.setMessage({ key: 'k', severity: Severity.Info, title: 'two' }));
    advance(4_000);
    expect(shown()).toEqual([]);
  });

  it('close by hand, which also cancels a waiting loading entry', () => {
    run((s) => s.setMessage({ severity: Severity.Warning, title: 'look' }));
    run((s) => s.setLoading({ key: 'op', title: 'working' }));
    fireEvent.click(within(screen.getByTestId('message-stack')).getByRole('button', { name: 'Close' }));
    advance(500);
    expect(shown()).toEqual([]);
  });
});

describe('MessageStack', () => {
  it('shows nothing without messages', () => {
    expect(screen.queryByTestId('message-stack')).toBeNull();
  });

  it('shows every entry in order with its title and subtitle, the newest at the bottom', () => {
    run((s) => s.setMessage({ severity: Severity.Error, title: 'ログインに失敗しました', subTitle: 'sub' }));
    run((s) => s.setLoading({ key: 'op', title: 'ログイン中' }));
    advance(500);
    const stack = screen.getByTestId('message-stack');
    expect(stack.textContent).toMatch(/ログインに失敗しました.*sub.*ログイン中/);
    expect(within(stack).getByRole('alert').className).toMatch(/Error/i);
    expect(within(stack).getByRole('progressbar')).toBeTruthy();
  });

  // Where a click lands needs a real layout; jsdom has the styles that decide it.
  it('lets clicks beside and between the cards through to the page', () => {
    run((s) => s.setMessage({ severity: Severity.Info, title: 'one' }));
    run((s) => s.setMessage({ severity: Severity.Info, title: 'two' }));
    const stack = screen.getByTestId('message-stack');
    expect(getComputedStyle(stack).pointerEvents).toBe('none');
    const entries = [...stack.children].filter((child) => child.tagName === 'DIV');
    expect(entries).toHaveLength(2);
    for (const entry of entries) expect(getComputedStyle(entry).pointerEvents).toBe('auto');
  });
});
