import { describe, expect, it } from 'vitest';
import { isKeyAddressValid } from './isKeyAddressValid';

const NOW_MS = 1_800_000_000_500;

describe('isKeyAddressValid', () => {
  it.each([
    ['no expiry', { expiresAt: null }, true],
    ['expiring later', { expiresAt: 1_800_000_100 }, true],
    // The instant itself still counts, with the current second's fraction kept in the comparison.
    ['expiring at this very instant', { expiresAt: 1_800_000_000.5 }, true],
    ['expired half a second ago', { expiresAt: 1_800_000_000 }, false],
    ['expired long ago', { expiresAt: 0 }, false],
    ['without the member', {}, false],
    ['a text instead of a number', { expiresAt: '1900000000' }, false],
  ])('%s → %s', (_case, entry, valid) => {
    expect(isKeyAddressValid(entry, NOW_MS)).toBe(valid);
  });

  it('reads the clock when no time is given', () => {
    const soon = Date.now() / 1000 + 60;
    expect(isKeyAddressValid({ expiresAt: soon })).toBe(true);
    expect(isKeyAddressValid({ expiresAt: soon - 120 })).toBe(false);
  });
});
