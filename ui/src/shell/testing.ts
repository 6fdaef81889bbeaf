import { setTransport, type EventMessage, type Transport } from './invoke';

type Reply = (args: Record<string, unknown>) => unknown;

/** An in-memory stand-in for the native side, for tests. */
export interface FakeTransport extends Transport {
  /** Every command the page invoked, in order. */
  readonly calls: { cmd: string; args: Record<string, unknown> }[];
  /** Answers `cmd` with `reply`; a thrown value becomes the rejection. */
  handle(cmd: string, reply: Reply): void;
  /** Delivers an event from the native side to the page's listeners. */
  fire(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  /** Puts the native bridge back. */
  uninstall(): void;
}

export function installFakeTransport(osType = 'linux'): FakeTransport {
  const replies = new Map<string, Reply>();
  const listeners = new Map<string, Set<(message: EventMessage) => void>>();
  const calls: FakeTransport['calls'] = [];

  const fire = (event: string, payload?: unknown) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };

  const fake: FakeTransport = {
    osType,
    calls,
    async invoke(cmd, args = {}) {
      const record = args as Record<string, unknown>;
      calls.push({ cmd, args: record });
      const reply = replies.get(cmd);
      if (!reply) throw `no fake reply for ${cmd}`;
      return reply(record);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      // A wrapper per subscription, so the same handler can be subscribed twice.
      const entry = (message: EventMessage) => handler(message);
      set.add(entry);
      return () => set.delete(entry);
    },
    async emit(event, payload) {
      fire(event, payload);
    },
    handle(cmd, reply) {
      replies.set(cmd, reply);
    },
    fire,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    uninstall: () => setTransport(undefined),
  };
  setTransport(fake);
  return fake;
}

/** Answers the path service's base-name and extension requests the way the native side does. */
export function answerPathQueries(fake: FakeTransport): void {
  const lastComponent = (path: string) => path.replace(/\/+$/, '').split('/').pop() ?? '';
  fake.handle('plugin:path|basename', ({ path }) => {
    const name = lastComponent(path as string);
    if (name === '' || name === '.' || name === '..') throw `no base name in "${path as string}"`;
    return name;
  });
  fake.handle('plugin:path|extname', ({ path }) => {
    const name = lastComponent(path as string);
    const dot = name.lastIndexOf('.');
    if (dot <= 0 || name === '..') throw `no extension in "${path as string}"`;
    return name.slice(dot + 1);
  });
}
