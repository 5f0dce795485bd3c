#!/usr/bin/env python3
"""Compiles a PNG image into C++: its file bytes and its pixels as RGBA.

    embed_png.py <image.png> <output.cpp> <function name>

Reads 8-bit RGBA, non-interlaced PNGs (what assets/make_icon.py writes) and
refuses anything else. Python standard library only.
"""

import struct
import sys
import zlib


def decode(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise ValueError("only 8-bit RGBA, non-interlaced images are supported")
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    out, prev, p = bytearray(), bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[p], bytearray(raw[p + 1 : p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            upleft = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                pa, pb, pc = abs(up - upleft), abs(left - upleft), abs(left + up - 2 * upleft)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upleft)
                line[i] = (line[i] + pred) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown filter type {kind}")
        out += line
        prev = line
    return width, height, bytes(out)


def array(name, data):
    lines = []
    for i in range(0, len(data), 24):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in data[i : i + 24]) + ",")
    return f"constexpr std::uint8_t {name}[] = {{\n" + "\n".join(lines) + "\n};\n"


def main():
    source, output, function = sys.argv[1:4]
    data = open(source, "rb").read()
    width, height, rgba = decode(data)
    text = (
        f"// Generated from {source.rsplit('/', 1)[-1]} by embed_png.py; do not edit.\n"
        '#include "assets/product_icon.hpp"\n\n'
        "namespace tamo::assets {\nnamespace {\n\n"
        + array("kPng", data)
        + "\n"
        + array("kRgba", rgba)
        + "\n}  // namespace\n\n"
        f"const EmbeddedImage& {function}() {{\n"
        f"    static const EmbeddedImage image{{{width}, {height}, kRgba, kPng}};\n"
        "    return image;\n}\n\n}  // namespace tamo::assets\n"
    )
    open(output, "w").write(text)


if __name__ == "__main__":
    main()
