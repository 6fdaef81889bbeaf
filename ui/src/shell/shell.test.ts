import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  appProcess,
  appWindow,
  clipboard,
  deepLink,
  dialog,
  emit,
  fs,
  invoke,
  listen,
  os,
  path,
  resources,
  setTransport,
  shell,
  updater,
} from '.';
import { installFakeTransport, type FakeTransport } from './testing';
import type { DragDropEvent } from './window';

let fake: FakeTransport;

beforeEach(() => {
  fake = installFakeTransport();
});

afterEach(() => {
  fake.uninstall();
  delete window.__VQ_IPC__;
});

// The native side matches commands and argument objects by exact name and shape.
const commands: { name: string; call: () => Promise<unknown>; cmd: string; args: object; reply?: unknown }[] = [
  {
    name: 'dialog.open',
    call: () =>
      dialog.open({
        multiple: true,
        filters: [{ name: 'Velquist', extensions: ['vqst'] }],
        title: 't',
        defaultPath: '/d',
      }),
    cmd: 'plugin:dialog|open',
    args: {
      options: { multiple: true, filters: [{ name: 'Velquist', extensions: ['vqst'] }], title: 't', defaultPath: '/d' },
    },
  },
  { name: 'dialog.open without options', call: () => dialog.open(), cmd: 'plugin:dialog|open', args: { options: {} } },
  {
    name: 'dialog.save',
    call: () => dialog.save({ defaultPath: '/a.json', filters: [{ name: 'JSON', extensions: ['json'] }] }),
    cmd: 'plugin:dialog|save',
    args: { options: { defaultPath: '/a.json', filters: [{ name: 'JSON', extensions: ['json'] }] } },
  },
  {
    name: 'dialog.confirm',
    call: () => dialog.confirm('sure?', { title: 't', kind: 'warning', okLabel: 'Ok', cancelLabel: 'Cancel' }),
    cmd: 'plugin:dialog|confirm',
    args: { message: 'sure?', title: 't', kind: 'warning', okLabel: 'Ok', cancelLabel: 'Cancel' },
  },
  { name: 'dialog.ask', call: () => dialog.ask('q?'), cmd: 'plugin:dialog|ask', args: { message: 'q?' } },
  {
    name: 'dialog.message',
    call: () => dialog.message('hi', { kind: 'info' }),
    cmd: 'plugin:dialog|message',
    args: { message: 'hi', kind: 'info' },
  },
  { name: 'fs.exists', call: () => fs.exists('/a'), cmd: 'plugin:fs|exists', args: { path: '/a' } },
  {
    name: 'fs.mkdir',
    call: () => fs.mkdir('/a', { recursive: true }),
    cmd: 'plugin:fs|mkdir',
    args: { path: '/a', options: { recursive: true } },
  },
  { name: 'fs.readDir', call: () => fs.readDir('/a'), cmd: 'plugin:fs|read_dir', args: { path: '/a' } },
  { name: 'fs.readFile', call: () => fs.readFile('/a'), cmd: 'plugin:fs|read_file', args: { path: '/a' }, reply: [] },
  { name: 'fs.readTextFile', call: () => fs.readTextFile('/a'), cmd: 'plugin:fs|read_text_file', args: { path: '/a' } },
  { name: 'fs.remove', call: () => fs.remove('/a'), cmd: 'plugin:fs|remove', args: { path: '/a', options: {} } },
  {
    name: 'fs.writeFile',
    call: () => fs.writeFile('/a', new Uint8Array([0, 255])),
    cmd: 'plugin:fs|write_file',
    args: { path: '/a', contents: [0, 255] },
  },
  {
    name: 'fs.writeTextFile',
    call: () => fs.writeTextFile('/a', '{}'),
    cmd: 'plugin:fs|write_text_file',
    args: { path: '/a', contents: '{}' },
  },
  {
    name: 'fs.writeTextFile with a mode',
    call: () => fs.writeTextFile('/a', '{}', { mode: 0o600 }),
    cmd: 'plugin:fs|write_text_file',
    args: { path: '/a', contents: '{}', options: { mode: 384 } },
  },
  {
    name: 'path.basename',
    call: () => path.basename('/a/b.vqst'),
    cmd: 'plugin:path|basename',
    args: { path: '/a/b.vqst' },
  },
  {
    name: 'path.basename with ext',
    call: () => path.basename('/a/b.vqst', '.vqst'),
    cmd: 'plugin:path|basename',
    args: { path: '/a/b.vqst', ext: '.vqst' },
  },
  {
    name: 'path.extname',
    call: () => path.extname('/a/b.vqst'),
    cmd: 'plugin:path|extname',
    args: { path: '/a/b.vqst' },
  },
  { name: 'path.dirname', call: () => path.dirname('/a/b'), cmd: 'plugin:path|dirname', args: { path: '/a/b' } },
  { name: 'path.join', call: () => path.join('/a', 'b'), cmd: 'plugin:path|join', args: { paths: ['/a', 'b'] } },
  {
    name: 'path.normalize',
    call: () => path.normalize('/a/../b'),
    cmd: 'plugin:path|normalize',
    args: { path: '/a/../b' },
  },
  { name: 'path.resolve', call: () => path.resolve('a', 'b'), cmd: 'plugin:path|resolve', args: { paths: ['a', 'b'] } },
  { name: 'path.isAbsolute', call: () => path.isAbsolute('a'), cmd: 'plugin:path|is_absolute', args: { path: 'a' } },
  {
    name: 'clipboard.writeText',
    call: () => clipboard.writeText('x'),
    cmd: 'plugin:clipboard-manager|write_text',
    args: { text: 'x' },
  },
  { name: 'clipboard.readText', call: () => clipboard.readText(), cmd: 'plugin:clipboard-manager|read_text', args: {} },
  {
    name: 'shell.open',
    call: () => shell.open('https://example.com/'),
    cmd: 'plugin:shell|open',
    args: { path: 'https://example.com/' },
  },
  { name: 'window.setFocus', call: () => appWindow.setFocus(), cmd: 'plugin:window|set_focus', args: {} },
  { name: 'updater.check', call: () => updater.check(), cmd: 'plugin:updater|check', args: {} },
  { name: 'process.restart', call: () => appProcess.restart(), cmd: 'plugin:process|restart', args: {} },
  { name: 'resources.close', call: () => resources.close(7), cmd: 'plugin:resources|close', args: { rid: 7 } },
  { name: 'deepLink.getCurrent', call: () => deepLink.getCurrent(), cmd: 'plugin:deep-link|get_current', args: {} },
];

describe('plugin wrappers', () => {
  it.each(commands)('$name sends its command and arguments', async ({ call, cmd, args, reply = null }) => {
    fake.handle(cmd, () => reply);
    await call();
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it.each(commands)('$name rejects with the native failure text unchanged', async ({ call, cmd }) => {
    fake.handle(cmd, () => {
      throw 'No such file or directory (os error 2)';
    });
    await expect(call()).rejects.toBe('No such file or directory (os error 2)');
  });

  it('turns an Error from the bridge into its plain message', async () => {
    fake.handle('get_key_map', () => {
      throw new Error('bridge broke');
    });
    await expect(invoke('get_key_map', { uid: 'u' })).rejects.toBe('bridge broke');
  });

  it('rejects with plain text when the page runs without a native bridge', async () => {
    fake.uninstall();
    await expect(invoke('get_key_map')).rejects.toBe('the native bridge is not available');
    await expect(listen('deep-link', () => {})).rejects.toBe('the native bridge is not available');
    expect(os.type()).toBe('unknown');
  });

  it('uses the bridge the native side injected', async () => {
    fake.uninstall();
    window.__VQ_IPC__ = {
      osType: 'linux',
      invoke: (cmd) => Promise.reject(`refused ${cmd}`),
      listen: () => Promise.resolve(() => {}),
      emit: () => Promise.resolve(),
    };
    expect(os.type()).toBe('linux');
    await expect(invoke('init_key')).rejects.toBe('refused init_key');
  });

  it('turns read bytes into a Uint8Array', async () => {
    fake.handle('plugin:fs|read_file', () => [1, 2, 255]);
    expect(await fs.readFile('/a')).toEqual(new Uint8Array([1, 2, 255]));
  });
});

describe('updater', () => {
  it('answers null when there is no update', async () => {
    fake.handle('plugin:updater|check', () => null);
    expect(await updater.check()).toBeNull();
  });

  it('downloads, installs and closes the offered update and its installer by their handles', async () => {
    fake.handle('plugin:updater|check', () => ({
      rid: 3,
      available: true,
      currentVersion: '1.1.4',
      version: '1.2.0',
      date: null,
      body: 'notes',
    }));
    fake.handle('plugin:updater|download', () => 4);
    for (const cmd of ['plugin:updater|install', 'plugin:resources|close']) fake.handle(cmd, () => null);

    const update = await updater.check();
    expect(update).toMatchObject({ available: true, currentVersion: '1.1.4', version: '1.2.0', body: 'notes' });
    await expect(update!.install()).rejects.toBe('the update has not been downloaded');
    await update!.download();
    await update!.install();
    await update!.close();

    expect(fake.calls.slice(1)).toEqual([
      { cmd: 'plugin:updater|download', args: { rid: 3 } },
      { cmd: 'plugin:updater|install', args: { rid: 3, bytesRid: 4 } },
      { cmd: 'plugin:resources|close', args: { rid: 4 } },
      { cmd: 'plugin:resources|close', args: { rid: 3 } },
    ]);
  });
});

describe('events', () => {
  it('delivers events to their listeners until unlistened', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<string>('deep-link', ({ event, payload }) => seen.push([event, payload]));
    await listen('update-key-map', () => seen.push('other'));

    fake.fire('deep-link', 'velquist:/route/activateLink?id=1');
    unlisten();
    fake.fire('deep-link', 'ignored');

    expect(seen).toEqual([['deep-link', 'velquist:/route/activateLink?id=1']]);
    expect(fake.listenerCount('deep-link')).toBe(0);
    expect(fake.listenerCount('update-key-map')).toBe(1);
  });

  it('reaches page listeners with an emitted event', async () => {
    const seen: unknown[] = [];
    await listen('update-key-map', ({ payload }) => seen.push(payload));
    await emit('update-key-map', '');
    expect(seen).toEqual(['']);
  });

  it('turns window drag notifications into drag-and-drop events', async () => {
    const seen: DragDropEvent[] = [];
    const unlisten = await appWindow.onDragDropEvent((event) => seen.push(event));
    const position = { x: 10, y: 20 };

    fake.fire('drag-enter', { paths: ['/a.txt'], position });
    fake.fire('drag-over', { position });
    fake.fire('drag-drop', { paths: ['/a.txt'], position });
    fake.fire('drag-leave');

    expect(seen).toEqual([
      { type: 'enter', paths: ['/a.txt'], position },
      { type: 'over', position },
      { type: 'drop', paths: ['/a.txt'], position },
      { type: 'leave' },
    ]);
    unlisten();
    for (const event of ['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'])
      expect(fake.listenerCount(event)).toBe(0);
  });

  it('releases the drag listeners already made when a later subscription fails', async () => {
    const { listen: fakeListen } = fake;
    let subscriptions = 0;
    setTransport({
      ...fake,
      listen: (event, handler) =>
        ++subscriptions === 3 ? Promise.reject('listen refused') : fakeListen(event, handler),
    });

    await expect(appWindow.onDragDropEvent(() => {})).rejects.toBe('listen refused');
    expect(fake.listenerCount('drag-enter') + fake.listenerCount('drag-over')).toBe(0);
  });
});
