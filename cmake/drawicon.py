#!/usr/bin/env python3
"""Draws ORVANTIL's icon and writes it as a Windows .ico file.

    python3 cmake/drawicon.py trelk/orvantil.ico [preview.png]

The icon is a word list: a white page with a folded corner and lines of
words, the first one orange, on a blue rounded square. Each size is drawn on
its own (the small ones with fewer, thicker lines), with 8 x 8 samples a pixel
for smooth edges. The sizes up to 64 are stored as 32-bit bitmaps, 256 as PNG,
as Windows' own icons are. Only the standard library is needed, and the
output is the same on every run; trelk/orvantil.ico is this script's output.
"""

import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)

BLUE_TOP = (45, 108, 192)
BLUE_BOTTOM = (27, 66, 128)
PAGE = (255, 255, 255)
FOLD = (201, 214, 232)
ORANGE = (242, 140, 40)
INK = (55, 71, 79)


def inroundedsquare(x, y, lo=0.04, hi=0.96, radius=0.18):
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


PAGE_LEFT, PAGE_RIGHT, PAGE_TOP, PAGE_BOTTOM, FOLD_SIZE = 0.25, 0.75, 0.125, 0.875, 0.15


def lines(size):
    """The lines of words on the page: (left, top, right, bottom, colour), on
    whole pixels, so that even the smallest icon shows them sharp."""
    if size <= 24:
        rows = ((0.34, 0.58), (0.53, 0.68), (0.72, 0.62))
        thickness = 0.07
    else:
        rows = ((0.31, 0.57), (0.425, 0.67), (0.54, 0.55), (0.655, 0.64), (0.77, 0.49))
        thickness = 0.06

    def snap(v):
        return round(v * size) / size

    return [(snap(PAGE_LEFT + 0.08), snap(y), snap(right),
             snap(y) + max(1, round(thickness * size)) / size, ORANGE if i == 0 else INK)
            for i, (y, right) in enumerate(rows)]


def colour(x, y, size):
    """The colour at (x, y), both from 0 to 1 and y downwards; None outside."""
    if not inroundedsquare(x, y):
        return None
    t = (y - 0.04) / 0.92
    result = tuple(round(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    if PAGE_LEFT <= x <= PAGE_RIGHT and PAGE_TOP <= y <= PAGE_BOTTOM:
        # The corner above the fold's diagonal is cut off; below it, the fold.
        corner = (x - (PAGE_RIGHT - FOLD_SIZE)) + (PAGE_TOP + FOLD_SIZE - y)
        if corner > FOLD_SIZE:
            return result
        if x >= PAGE_RIGHT - FOLD_SIZE and y <= PAGE_TOP + FOLD_SIZE:
            return FOLD
        result = PAGE
        for left, top, right, bottom, ink in lines(size):
            if left <= x < right and top <= y < bottom:
                result = ink
    return result


def draw(size, samples=8):
    """The icon at `size` pixels: rows of (r, g, b, a), top row first."""
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour((px + (sx + 0.5) / samples) / size,
                               (py + (sy + 0.5) / samples) / size, size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a),
                            round(255 * a / samples ** 2)))
        pixels.append(row)
    return pixels


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(pixels):
    """An icon's DIB: the header (twice the height: colour and mask), BGRA
    rows bottom up, and the 1-bit mask, also bottom up."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(pixels) for p in row)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(pixels):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colours + mask


def main():
    images = [(size, png(draw(size)) if size == 256 else bitmap(draw(size))) for size in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in images:
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(image for _, image in images)
    with open(sys.argv[1], "wb") as out:
        out.write(data)
    if len(sys.argv) > 2:
        with open(sys.argv[2], "wb") as out:
            out.write(png(draw(256)))


if __name__ == "__main__":
    main()
