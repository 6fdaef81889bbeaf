#!/usr/bin/env python3
"""Draws the Velquist icon (a white padlock on a teal rounded square) at every hicolor size.

Run from anywhere: it writes packaging/icons/hicolor/<n>x<n>/apps/velquist.png next to itself.
Only the standard library is used; the PNGs are written by hand with zlib.
"""
import math
import pathlib
import struct
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
TEAL = (0x00, 0x5F, 0x6E)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def shackle(x, y):
    centre_y = 0.40
    if y <= centre_y:
        distance = math.hypot(x - 0.5, y - centre_y)
        return 0.11 <= distance <= 0.17
    return y <= 0.50 and 0.11 <= abs(x - 0.5) <= 0.17


def keyhole(x, y):
    return math.hypot(x - 0.5, y - 0.60) <= 0.05 or (abs(x - 0.5) <= 0.02 and 0.60 <= y <= 0.71)


def colour_at(x, y):
    """The colour at a point of the unit square, or None outside the icon."""
    if not rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.2):
        return None
    if rounded_rect(x, y, 0.28, 0.46, 0.72, 0.80, 0.06):
        return TEAL if keyhole(x, y) else WHITE
    return WHITE if shackle(x, y) else TEAL


def render(size):
    rows = []
    for row in range(size):
        line = bytearray()
        for column in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at((column + (sx + 0.5) / SAMPLES) / size,
                                       (row + (sy + 0.5) / SAMPLES) / size)
                    if colour is not None:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            if covered:
                line += bytes(round(t / covered) for t in total)
            else:
                line += b"\0\0\0"
            line.append(round(255 * covered / SAMPLES ** 2))
        rows.append(bytes(line))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = pathlib.Path(__file__).resolve().parent / "icons" / "hicolor"
    for size in SIZES:
        target = root / f"{size}x{size}" / "apps" / "velquist.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(png(size, render(size)))


if __name__ == "__main__":
    main()
