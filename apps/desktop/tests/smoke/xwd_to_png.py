#!/usr/bin/env python3
"""Writes the screen Xvfb keeps with -fbdir (an XWD image, 24 or 32 bits per pixel) as a PNG.

    xwd_to_png.py <Xvfb_screen0> <out.png>
"""
import os
import struct
import sys
import zlib


def main(src: str, dst: str) -> None:
    with open(src, "rb") as f:
        data = f.read()
    if len(data) < 100:
        sys.exit("xwd_to_png: the screen file is too short")
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format = fields[0], fields[1], fields[2]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit(f"xwd_to_png: unsupported screen format (version {version}, format {pixmap_format}, {bits_per_pixel} bpp)")
    if not (0 < width <= 16384 and 0 < height <= 16384 and bytes_per_line >= width * bits_per_pixel // 8):
        sys.exit("xwd_to_png: implausible screen size")
    start = header_size + ncolors * 12
    if len(data) < start + bytes_per_line * height:
        sys.exit("xwd_to_png: the screen file is truncated")
    step = bits_per_pixel // 8
    # Least significant byte first: blue, green, red (then padding).
    r, g, b = (2, 1, 0) if byte_order == 0 else (step - 3, step - 2, step - 1)
    rows = bytearray()
    for y in range(height):
        line = data[start + y * bytes_per_line : start + y * bytes_per_line + width * step]
        out = bytearray(width * 3)
        out[0::3] = line[r::step]
        out[1::3] = line[g::step]
        out[2::3] = line[b::step]
        rows += b"\0" + out

    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6))
    png += chunk(b"IEND", b"")
    tmp = dst + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, dst)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: xwd_to_png.py <Xvfb_screen0> <out.png>")
    main(sys.argv[1], sys.argv[2])
