import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeTransport, type FakeTransport } from '../shell/testing';
import type { Key } from '../commands/commands';
import { saveRecoveryFile, serializeKeyMap } from './recoveryFile';

const key = (id: string, extra: Partial<Key> = {}): Key => ({
  id,
  privateKey: `-----BEGIN PRIVATE KEY-----\n${id}\n-----END PRIVATE KEY-----\n`,
  ownerName: 'Taro',
  email: null,
  keyName: 'Taro',
  expiresAt: null,
  ...extra,
});

const user = { uid: 'uid-1', email: 'taro@example.com', emailVerified: true };

describe('serializeKeyMap', () => {
  it('writes compact JSON in map order, with every key field in its order', () => {
    const text = serializeKeyMap(
      new Map([
        ['9223372036854775807', key('9223372036854775807', { email: 't@example.com' })],
        ['17', key('17', { expiresAt: 5 })],
      ]),
    );
    expect(text).toBe(
      '{"9223372036854775807":{"id":"9223372036854775807","privateKey":"-----BEGIN PRIVATE KEY-----\\n9223372036854775807\\n-----END PRIVATE KEY-----\\n","ownerName":"Taro","email":"t@example.com","keyName":"Taro","expiresAt":null},' +
        '"17":{"id":"17","privateKey":"-----BEGIN PRIVATE KEY-----\\n17\\n-----END PRIVATE KEY-----\\n","ownerName":"Taro","email":null,"keyName":"Taro","expiresAt":5}}',
    );
  });

  it('writes an empty map as an empty object', () => {
    expect(serializeKeyMap(new Map())).toBe('{}');
  });
});

describe('saveRecoveryFile', () => {
  let fake: FakeTransport;
  beforeEach(() => {
    fake = installFakeTransport();
    fake.handle('get_key_map', () => ({ '1': key('1') }));
    fake.handle('plugin:fs|write_text_file', () => null);
  });

  it('offers the default name and JSON filter, then writes the key map to the chosen path, owner-only', async () => {
    fake.handle('plugin:dialog|save', () => '/home/u/keys.json');
    await saveRecoveryFile(user);
    expect(fake.calls).toEqual([
      { cmd: 'get_key_map', args: { uid: 'uid-1' } },
      {
        cmd: 'plugin:dialog|save',
        args: {
          options: {
            defaultPath: 'ヴェルクイストリカバリーファイル.json',
            filters: [{ name: 'JSON', extensions: ['json'] }],
          },
        },
      },
      {
        cmd: 'plugin:fs|write_text_file',
        args: {
          path: '/home/u/keys.json',
          contents: serializeKeyMap(new Map([['1', key('1')]])),
          // Readable by its owner only: the file holds the private keys in plain text.
          options: { mode: 0o600 },
        },
      },
    ]);
  });

  it('writes nothing when the dialog is cancelled', async () => {
    fake.handle('plugin:dialog|save', () => null);
    await saveRecoveryFile(user);
    expect(fake.calls.map(({ cmd }) => cmd)).toEqual(['get_key_map', 'plugin:dialog|save']);
  });

  it('opens no dialog when the key map cannot be read, and resolves all the same', async () => {
    fake.handle('get_key_map', () => {
      throw 'カギデータの取得に失敗しました。';
    });
    await expect(saveRecoveryFile(user)).resolves.toBeUndefined();
    expect(fake.calls.map(({ cmd }) => cmd)).toEqual(['get_key_map']);
  });

  it('resolves when writing fails', async () => {
    fake.handle('plugin:dialog|save', () => '/ro/keys.json');
    fake.handle('plugin:fs|write_text_file', () => {
      throw 'Permission denied (os error 13)';
    });
    await expect(saveRecoveryFile(user)).resolves.toBeUndefined();
  });

  it('does nothing while nobody is signed in', async () => {
    await saveRecoveryFile(null);
    expect(fake.calls).toEqual([]);
  });
});
