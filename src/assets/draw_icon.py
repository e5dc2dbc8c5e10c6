#!/usr/bin/env python3
"""Draws Pastelo's own icon (a painter's palette on a warm rounded square) as RGBA PNG, at any size.

Usage: draw_icon.py icons/32x32.png [SIZE] (icons/64x64.png 64, icons/128x128.png 128). Only the standard library; 8x8 supersampling per pixel.
"""
import math
import struct
import sys
import zlib

BRAND_TOP = (0xB4, 0x5D, 0x20)
BRAND_BOTTOM = (0x95, 0x45, 0x06)
PALETTE = (0xFF, 0xF8, 0xF0)
DOTS = [((0.36, 0.40), (0xE5, 0x39, 0x35)), ((0.55, 0.32), (0xFB, 0x8C, 0x00)),
        ((0.70, 0.47), (0x43, 0xA0, 0x47)), ((0.38, 0.62), (0x3C, 0x63, 0x7C))]


def rounded_square(x, y, radius=0.22):
    dx = max(abs(x - 0.5) - (0.5 - radius), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - radius), 0.0)
    return dx * dx + dy * dy <= radius * radius


def sample(x, y):
    """Colour (r, g, b, a) at a point of the unit square."""
    if not rounded_square(x, y):
        return (0, 0, 0, 0)
    t = y
    colour = tuple(round(a + (b - a) * t) for a, b in zip(BRAND_TOP, BRAND_BOTTOM))
    # The palette: an ellipse with a thumb hole on its lower right.
    px, py = (x - 0.52) / 0.36, (y - 0.5) / 0.30
    if px * px + py * py <= 1.0:
        hx, hy = (x - 0.66) / 0.07, (y - 0.64) / 0.07
        if hx * hx + hy * hy > 1.0:
            colour = PALETTE
            for (cx, cy), dot in DOTS:
                if math.hypot(x - cx, y - cy) <= 0.065:
                    colour = dot
    return colour + (255,)


def render(size, supersample=8):
    rows = []
    for j in range(size):
        row = bytearray([0])  # filter type: none
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(supersample):
                for si in range(supersample):
                    r, g, b, a = sample((i + (si + 0.5) / supersample) / size, (j + (sj + 0.5) / supersample) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = supersample * supersample
            alpha = acc[3] / n
            if acc[3]:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 32
    with open(sys.argv[1], "wb") as out:
        out.write(png(size, render(size)))
