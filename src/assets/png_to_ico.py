#!/usr/bin/env python3
"""Wraps a PNG image, unchanged, into a Windows icon file with one image.

    png_to_ico.py <image.png> <output.ico>

The icon format allows PNG-compressed images (Windows Vista on). Sizes up to
256 pixels a side; 256 is written as 0, as the format wants. Python standard
library only.
"""

import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def to_ico(png):
    width, height = png_size(png)
    if not (1 <= width <= 256 and 1 <= height <= 256):
        raise ValueError(f"an icon image is at most 256x256 pixels, not {width}x{height}")
    header = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 = icon, one image
    offset = len(header) + 16
    entry = struct.pack(
        "<BBBBHHII",
        width % 256,  # 256 is stored as 0
        height % 256,
        0,  # no palette
        0,  # reserved
        1,  # colour planes
        32,  # bits per pixel
        len(png),
        offset,
    )
    return header + entry + png


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: png_to_ico.py <image.png> <output.ico>")
    source, output = sys.argv[1:3]
    with open(source, "rb") as f:
        icon = to_ico(f.read())
    with open(output, "wb") as f:
        f.write(icon)


if __name__ == "__main__":
    main()
