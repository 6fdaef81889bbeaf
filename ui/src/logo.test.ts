// @vitest-environment node
import { readFileSync } from 'node:fs';
import { expect, it } from 'vitest';

it('ships the logo as a 1889 x 500 8-bit RGBA PNG', () => {
  const png = readFileSync(new URL('../public/velquist_logoTex_jpt-ligh_0.5k.png', import.meta.url));
  expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  expect(png.toString('ascii', 12, 16)).toBe('IHDR');
  expect({ width: png.readUInt32BE(16), height: png.readUInt32BE(20), bitDepth: png[24], colourType: png[25] }).toEqual(
    {
      width: 1889,
      height: 500,
      bitDepth: 8,
      colourType: 6,
    },
  );
});
