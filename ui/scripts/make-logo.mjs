// Draws the "Velquist" word mark as a 1889 x 500 RGBA PNG.
// Usage: node scripts/make-logo.mjs <output.png>
//
// Every letter is built from thick strokes (straight capsules and circular arcs) and
// rendered through distance fields, which gives anti-aliased edges without any font or
// image library. Only Node's own zlib is used, so the artwork can be rebuilt anywhere.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const WIDTH = 1889;
const HEIGHT = 500;
const INK = [0x00, 0x5f, 0x6e];

// Letter metrics in pixels (y grows downwards).
const STROKE = 44;
const HALF = STROKE / 2;
const ASCENDER = 40;
const X_HEIGHT = 190;
const BASELINE = 400;
const DESCENDER = 480;
const MID = (X_HEIGHT + BASELINE) / 2;
const BOWL = (BASELINE - X_HEIGHT) / 2 - HALF;
const GAP = 56;

const line = (x0, y0, x1, y1) => ({ kind: 'line', x0, y0, x1, y1 });
// Angles in degrees, clockwise on screen from the +x axis, drawn from `from` to `to`.
const arc = (cx, cy, r, from, to) => ({ kind: 'arc', cx, cy, r, from, to });
const dot = (cx, cy, r) => ({ kind: 'dot', cx, cy, r });

// Each glyph is a function of its left edge returning [strokes, advance width].
const glyphs = {
  V: (x) => {
    const w = 230;
    return [
      [
        line(x + HALF, ASCENDER + HALF, x + w / 2, BASELINE - HALF),
        line(x + w / 2, BASELINE - HALF, x + w - HALF, ASCENDER + HALF),
      ],
      w,
    ];
  },
  e: (x) => {
    const cx = x + HALF + BOWL;
    return [[line(cx - BOWL, MID, cx + BOWL, MID), arc(cx, MID, BOWL, 40, 360)], 2 * (BOWL + HALF)];
  },
  l: (x) => [[line(x + HALF, ASCENDER + HALF, x + HALF, BASELINE - HALF)], STROKE],
  q: (x) => {
    const cx = x + HALF + BOWL;
    return [
      [arc(cx, MID, BOWL, 0, 360), line(cx + BOWL, X_HEIGHT + HALF, cx + BOWL, DESCENDER - HALF)],
      2 * (BOWL + HALF),
    ];
  },
  u: (x) => {
    const cx = x + HALF + BOWL;
    return [
      [
        line(cx - BOWL, X_HEIGHT + HALF, cx - BOWL, MID),
        arc(cx, MID, BOWL, 0, 180),
        line(cx + BOWL, X_HEIGHT + HALF, cx + BOWL, BASELINE - HALF),
      ],
      2 * (BOWL + HALF),
    ];
  },
  i: (x) => [
    [line(x + HALF, X_HEIGHT + HALF, x + HALF, BASELINE - HALF), dot(x + HALF, ASCENDER + HALF + 10, HALF + 6)],
    STROKE,
  ],
  s: (x) => {
    // Two stacked circles that touch at the middle line, like a geometric "s".
    const r = (BASELINE - X_HEIGHT - STROKE) / 4;
    const cx = x + HALF + r + 12;
    return [[arc(cx, X_HEIGHT + HALF + r, r, 90, 330), arc(cx, BASELINE - HALF - r, r, -90, 150)], 2 * (r + HALF) + 24];
  },
  t: (x) => {
    const bar = 60;
    const cx = x + bar;
    return [
      [
        line(cx, ASCENDER + 60, cx, BASELINE - HALF),
        line(cx - bar + HALF, X_HEIGHT + HALF, cx + bar - HALF, X_HEIGHT + HALF),
      ],
      2 * bar,
    ];
  },
};

function layout(word) {
  const advances = [...word].map((ch) => glyphs[ch](0)[1]);
  const total = advances.reduce((a, b) => a + b, 0) + GAP * (word.length - 1);
  let x = Math.round((WIDTH - total) / 2);
  const strokes = [];
  for (const ch of word) {
    const [parts, advance] = glyphs[ch](x);
    strokes.push(...parts);
    x += advance + GAP;
  }
  return strokes;
}

function distance(s, px, py) {
  switch (s.kind) {
    case 'line': {
      const dx = s.x1 - s.x0;
      const dy = s.y1 - s.y0;
      const len2 = dx * dx + dy * dy;
      const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - s.x0) * dx + (py - s.y0) * dy) / len2));
      return Math.hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy)) - HALF;
    }
    case 'arc': {
      const angle = ((Math.atan2(py - s.cy, px - s.cx) * 180) / Math.PI + 360) % 360;
      const from = ((s.from % 360) + 360) % 360;
      const span = s.to - s.from;
      if ((angle - from + 360) % 360 <= span) return Math.abs(Math.hypot(px - s.cx, py - s.cy) - s.r) - HALF;
      // Outside the swept angle the nearest point is one of the arc's round ends.
      const end = (deg) => {
        const a = (deg * Math.PI) / 180;
        return Math.hypot(px - (s.cx + s.r * Math.cos(a)), py - (s.cy + s.r * Math.sin(a))) - HALF;
      };
      return Math.min(end(s.from), end(s.to));
    }
    case 'dot':
      return Math.hypot(px - s.cx, py - s.cy) - s.r;
    default:
      throw new Error(`unknown stroke ${s.kind}`);
  }
}

function render(strokes) {
  // One filter byte per row, then RGBA pixels. Transparent pixels keep the ink colour so
  // that scaled-down copies of the logo get no dark fringe.
  const stride = 1 + WIDTH * 4;
  const raw = Buffer.alloc(stride * HEIGHT);
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      let d = Infinity;
      for (const s of strokes) d = Math.min(d, distance(s, x + 0.5, y + 0.5));
      const alpha = Math.max(0, Math.min(1, 0.5 - d));
      const o = y * stride + 1 + x * 4;
      raw[o] = INK[0];
      raw[o + 1] = INK[1];
      raw[o + 2] = INK[2];
      raw[o + 3] = Math.round(alpha * 255);
    }
  }
  return raw;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

function png(raw) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(WIDTH, 0);
  header.writeUInt32BE(HEIGHT, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // colour type: RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const target = process.argv[2];
if (!target) {
  console.error('usage: node scripts/make-logo.mjs <output.png>');
  process.exit(2);
}
writeFileSync(target, png(render(layout('Velquist'))));
