import { describe, expect, it } from 'vitest';
import {
  addDecryptHistory,
  addEncryptHistory,
  getDecryptHistory,
  getEncryptHistory,
  getOwnerName,
  removeDecryptHistory,
  removeEncryptHistory,
  setStorageItem,
  StorageKey,
} from './storage';

const entry = (n: number) => ({ filePath: `/home/u/f${n}.vqst`, fileName: `f${n}.vqst`, label: `L${n}` });

const histories = [
  {
    name: 'lock history',
    item: 'encryptHistory',
    add: addEncryptHistory,
    get: getEncryptHistory,
    remove: removeEncryptHistory,
    make: entry,
  },
  {
    name: 'unlock history',
    item: 'decryptHistory',
    add: addDecryptHistory,
    get: getDecryptHistory,
    remove: removeDecryptHistory,
    make: (n: number) => ({ filePath: `/home/u/f${n}`, fileName: `f${n}` }),
  },
] as const;

describe.each(histories)('$name', ({ item, add, get, remove, make }) => {
  const addAll = (...ns: number[]) => ns.forEach((n) => add(make(n) as never));

  it('is empty when never written or stored empty', () => {
    expect(get()).toEqual([]);
    localStorage.setItem(item, '');
    expect(get()).toEqual([]);
  });

  it('keeps the newest first and at most five entries', () => {
    addAll(1, 2, 3, 4, 5);
    expect(get()).toEqual([5, 4, 3, 2, 1].map(make));
    addAll(6);
    expect(get()).toEqual([6, 5, 4, 3, 2].map(make));
  });

  it('keeps a repeated path twice and removes both by that path', () => {
    addAll(1, 2, 1);
    expect(get()).toEqual([1, 2, 1].map(make));
    remove(make(1) as never);
    expect(get()).toEqual([make(2)]);
  });

  it('is stored as a JSON array under its item', () => {
    addAll(1);
    expect(JSON.parse(localStorage.getItem(item)!)).toEqual([make(1)]);
  });

  it('reads an item that is not JSON as empty', () => {
    localStorage.setItem(item, '[not json');
    expect(get()).toEqual([]);
    addAll(1);
    expect(get()).toEqual([make(1)]);
  });
});

describe('owner name', () => {
  it('is stored as a JSON string and read back', () => {
    setStorageItem(StorageKey.ownerName, 'Taro "T" Yamada');
    expect(localStorage.getItem('ownerName')).toBe('"Taro \\"T\\" Yamada"');
    expect(getOwnerName()).toBe('Taro "T" Yamada');
  });

  it.each([
    ['never stored', null],
    ['stored empty', ''],
  ])('reads as the empty text when %s', (_case, stored) => {
    if (stored !== null) localStorage.setItem('ownerName', stored);
    expect(getOwnerName()).toBe('');
  });
});
