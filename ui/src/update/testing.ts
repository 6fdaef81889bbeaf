import type { FakeTransport } from '../shell/testing';

type Gated = 'plugin:updater|check' | 'plugin:updater|download';

/** The native side of updates as the tests see it: the feed, the store check and the held resources. */
export interface FakeUpdater {
  fromStore: boolean;
  /** The version the feed offers; the running version is 1.1.4. */
  version: string;
  /** Who signed the offered installer; only the maker's signature verifies. */
  signedBy: 'maker' | 'stranger';
  online: boolean;
  /** Resource ids the native side holds for the page. */
  readonly held: Set<number>;
  /** Makes the next call of `cmd` wait until the returned function is called. */
  holdNext(cmd: Gated): () => void;
}

export function installFakeUpdater(shell: FakeTransport): FakeUpdater {
  const gates = new Map<Gated, Promise<void>[]>();
  let nextRid = 1;
  const updater: FakeUpdater = {
    fromStore: false,
    version: '1.1.5',
    signedBy: 'maker',
    online: true,
    held: new Set(),
    holdNext(cmd) {
      let open!: () => void;
      const queue = gates.get(cmd) ?? [];
      queue.push(new Promise((resolve) => (open = resolve)));
      gates.set(cmd, queue);
      return open;
    },
  };
  const gate = (cmd: Gated) => gates.get(cmd)?.shift();
  const hold = (resource: number) => {
    updater.held.add(resource);
    return resource;
  };

  shell.handle('is_from_microsoft_store', () => updater.fromStore);
  shell.handle('plugin:updater|check', async () => {
    // The feed as it was when the check was sent, whatever it offers by the time it answers.
    const { online, version } = updater;
    await gate('plugin:updater|check');
    if (!online) throw 'cannot fetch https://updates.test/velquist/release/latest.json: Could not resolve host';
    if (version === '1.1.4') return null;
    return { rid: hold(nextRid++), available: true, currentVersion: '1.1.4', version, date: null, body: 'notes' };
  });
  shell.handle('plugin:updater|download', async ({ rid }) => {
    const { signedBy } = updater;
    await gate('plugin:updater|download');
    if (!updater.held.has(rid as number)) throw `resource id ${rid as number} is invalid`;
    if (signedBy !== 'maker') throw "the update's signature does not verify: the signature was made with another key";
    return hold(nextRid++);
  });
  shell.handle('plugin:resources|close', ({ rid }) => {
    if (!updater.held.delete(rid as number)) throw `resource id ${rid as number} is invalid`;
    return null;
  });
  shell.handle('plugin:updater|install', () => null);
  shell.handle('plugin:process|restart', () => null);
  return updater;
}
