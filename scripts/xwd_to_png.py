#!/usr/bin/env python3
"""Converts the screen dump of Xvfb (-fbdir, an XWD file of a 24/32-bit TrueColor screen) into a
PNG, cropped to the area that is not the black root window:  xwd_to_png.py Xvfb_screen0 out.png"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, bits_per_pixel, bytes_per_line = fields[0], fields[11], fields[12]
    width, height, byte_order, ncolors = fields[4], fields[5], fields[7], fields[19]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    if bits_per_pixel != 32:
        raise SystemExit("only 32-bit screens are supported, got %d bits" % bits_per_pixel)

    start = header_size + ncolors * 12
    fmt = "<I" if byte_order == 0 else ">I"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    pixels = []
    for y in range(height):
        row = data[start + y * bytes_per_line: start + y * bytes_per_line + width * 4]
        values = struct.unpack(fmt[0] + "%dI" % width, row)
        pixels.append([((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs) for v in values])
    return width, height, pixels


def crop(width, height, pixels):
    rows = [y for y in range(height) if any(p != (0, 0, 0) for p in pixels[y])]
    cols = [x for x in range(width) if any(pixels[y][x] != (0, 0, 0) for y in rows)] if rows else []
    if not rows or not cols:
        return width, height, pixels
    top, bottom, left, right = rows[0], rows[-1] + 1, cols[0], cols[-1] + 1
    return right - left, bottom - top, [row[left:right] for row in pixels[top:bottom]]


def write_png(path, width, height, pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b in row:
            raw.extend((r, g, b))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    w, h, p = read_xwd(sys.argv[1])
    write_png(sys.argv[2], *crop(w, h, p))
