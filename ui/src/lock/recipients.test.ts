import { describe, expect, it } from 'vitest';
import type { OriginalKeyAddress, SharedKeyAddress } from '../cloud/callables';
import { ownEntry, sharedEntry } from '../directory/testing';
import { NOTHING_SELECTED, resolveSelectedKad, type EntryList, type LoadState } from './recipients';

const own = ownEntry({ id: 'o1' });
const shared = sharedEntry({ sharedKeyAddressId: 's1' });
const ownList = (state: LoadState): EntryList<OriginalKeyAddress> => ({
  state,
  entries: state === 'ready' ? { o1: own } : null,
});
const sharedList = (state: LoadState): EntryList<SharedKeyAddress> => ({
  state,
  entries: state === 'ready' ? { s1: shared } : null,
});

describe('resolveSelectedKad', () => {
  it.each([
    { name: 'no id', ids: [null, null], own: 'ready', shared: 'ready', expected: NOTHING_SELECTED },
    {
      name: 'an own id, list ready',
      ids: ['o1', null],
      own: 'ready',
      shared: 'loading',
      expected: { oKad: own, kad: null },
    },
    {
      name: 'a shared id, list ready',
      ids: [null, 's1'],
      own: 'failed',
      shared: 'ready',
      expected: { oKad: null, kad: shared },
    },
    ...(['loading', 'reloading', 'failed'] as const).flatMap((state) => [
      { name: `an own id, list ${state}`, ids: ['o1', null], own: state, shared: 'ready', expected: NOTHING_SELECTED },
      {
        name: `a shared id, list ${state}`,
        ids: [null, 's1'],
        own: 'ready',
        shared: state,
        expected: NOTHING_SELECTED,
      },
    ]),
    {
      name: 'an own id gone from its list',
      ids: ['o2', null],
      own: 'ready',
      shared: 'ready',
      expected: NOTHING_SELECTED,
    },
    {
      name: 'a shared id gone from its list',
      ids: [null, 's2'],
      own: 'ready',
      shared: 'ready',
      expected: NOTHING_SELECTED,
    },
    {
      name: 'an id that names an object member',
      ids: [null, 'toString'],
      own: 'ready',
      shared: 'ready',
      expected: NOTHING_SELECTED,
    },
    {
      name: 'an id of the prototype',
      ids: ['__proto__', null],
      own: 'ready',
      shared: 'ready',
      expected: NOTHING_SELECTED,
    },
  ] as const)('$name', ({ ids: [oKadId, kadId], own: ownState, shared: sharedState, expected }) => {
    expect(
      resolveSelectedKad({ oKadId, kadId }, ownList(ownState as LoadState), sharedList(sharedState as LoadState)),
    ).toEqual(expected);
  });
});
