#!/usr/bin/env python3
"""Draws the Tamo product icon and writes tamo.png (256 px) and tamo.ico
(16 to 256 px, PNG entries). Python standard library only.

The icon: a rounded square in a violet gradient with a white speech bubble
holding a "T". Run it again after changing the drawing:

    python3 assets/make_icon.py assets
"""

import struct
import sys
import zlib
from pathlib import Path

TOP = (124, 92, 255)  # gradient, top left
BOTTOM = (66, 40, 176)  # gradient, bottom right
WHITE = (255, 255, 255)
SAMPLES = 4  # per side: 16 samples a pixel for smooth edges


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])

    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def gradient(x, y):
    t = min(max((x + y) / 512.0, 0.0), 1.0)
    return tuple(TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3))


def sample(x, y):
    """Colour and coverage at a point of the 256-unit canvas."""
    if not in_round_rect(x, y, 8, 8, 248, 248, 56):
        return None
    in_bubble = in_round_rect(x, y, 48, 56, 208, 176, 44) or in_triangle(
        x, y, (78, 150), (126, 170), (70, 212)
    )
    in_t = in_round_rect(x, y, 88, 84, 168, 106, 8) or in_round_rect(x, y, 117, 84, 139, 152, 8)
    if in_bubble and not in_t:
        return WHITE
    return gradient(x, y)


def render(size):
    scale = 256.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    c = sample(x, y)
                    if c is None:
                        continue
                    covered += 1
                    for i in range(3):
                        acc[i] += c[i]
            n = SAMPLES * SAMPLES
            if covered:
                row += bytes(round(acc[i] / covered) for i in range(3))
            else:
                row += b"\0\0\0"
            row.append(round(255 * covered / n))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + entries + b"".join(data for _, data in images)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    images = [(s, png(s, render(s))) for s in (16, 32, 48, 64, 128, 256)]
    (out / "tamo.png").write_bytes(dict(images)[256])
    (out / "tamo.ico").write_bytes(ico(images))


if __name__ == "__main__":
    main()
