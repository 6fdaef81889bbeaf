import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeTransport, type FakeTransport } from '../shell/testing';
import {
  decryptFile,
  encryptFile,
  generateKeyAddress,
  getKeyMap,
  importKeyMap,
  initKey,
  isFromMicrosoftStore,
  showInFileManager,
} from './commands';

let fake: FakeTransport;
beforeEach(() => {
  fake = installFakeTransport();
});

const wrappers = [
  {
    name: 'initKey',
    call: () => initKey({ uid: 'u', ownerName: 'Taro', email: 't@example.com' }),
    cmd: 'init_key',
    args: { uid: 'u', ownerName: 'Taro', email: 't@example.com' },
    reply: '42',
    result: '42',
  },
  {
    name: 'encryptFile',
    call: () => encryptFile({ publicKeyString: 'PEM', targetPath: '/a', encryptedFilePath: '/a.vqst' }),
    cmd: 'encrypt_file',
    args: { publicKeyString: 'PEM', targetPath: '/a', encryptedFilePath: '/a.vqst' },
    reply: null,
    result: undefined,
  },
  {
    name: 'decryptFile',
    call: () => decryptFile({ uid: 'u', targetPath: '/a.vqst', decryptedFilePath: '/a' }),
    cmd: 'decrypt_file',
    args: { uid: 'u', targetPath: '/a.vqst', decryptedFilePath: '/a' },
    reply: null,
    result: undefined,
  },
  {
    name: 'generateKeyAddress',
    call: () => generateKeyAddress({ uid: 'u', keyId: '42' }),
    cmd: 'generate_key_address',
    args: { uid: 'u', keyId: '42' },
    reply: { keyId: '42', publicKey: 'PEM' },
    result: { keyId: '42', publicKey: 'PEM' },
  },
  {
    name: 'importKeyMap',
    call: () => importKeyMap({ uid: 'u', targetPath: '/r.json' }),
    cmd: 'import_key_map',
    args: { uid: 'u', targetPath: '/r.json' },
    reply: null,
    result: undefined,
  },
  {
    name: 'isFromMicrosoftStore',
    call: () => isFromMicrosoftStore(),
    cmd: 'is_from_microsoft_store',
    args: {},
    reply: false,
    result: false,
  },
  {
    name: 'showInFileManager',
    call: () => showInFileManager({ targetPath: '/a.vqst' }),
    cmd: 'show_in_file_manager',
    args: { targetPath: '/a.vqst' },
    reply: null,
    result: undefined,
  },
];

describe('command wrappers', () => {
  it.each(wrappers)('$name calls its command with its arguments', async ({ call, cmd, args, reply, result }) => {
    fake.handle(cmd, () => reply);
    expect(await call()).toEqual(result);
    expect(fake.calls).toEqual([{ cmd, args }]);
  });

  it.each(wrappers)('$name rejects with the failure text itself', async ({ call, cmd }) => {
    fake.handle(cmd, () => {
      throw 'カギデータの取得に失敗しました。';
    });
    await expect(call()).rejects.toBe('カギデータの取得に失敗しました。');
  });

  it('getKeyMap keeps the order of the returned members', async () => {
    fake.handle('get_key_map', () => ({ b: { id: 'b' }, a: { id: 'a' }, c: { id: 'c' } }));
    const keyMap = await getKeyMap({ uid: 'u' });
    expect([...keyMap.keys()]).toEqual(['b', 'a', 'c']);
    expect(keyMap.get('a')).toEqual({ id: 'a' });
    expect(fake.calls).toEqual([{ cmd: 'get_key_map', args: { uid: 'u' } }]);
  });
});
