#!/usr/bin/env python3
"""Draws the editor's embedded background images and writes them as PNG files.

The images are plain generated art (gradients and a faint dot grid in the plug-in's palette), so
they can be rebuilt at any time:  scripts/generate_ui_images.py src/resources/images [build folder]

With a build folder that holds welcome_picture_tool (tools/welcomepicture), the welcome panel's
picture of the factory data is drawn again too, from the words in the tool's source.
"""
import struct
import subprocess
import sys
import zlib
from pathlib import Path


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); writes an 8-bit RGB PNG."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    path.write_bytes(png)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def background(width, height, top, bottom, accent, accent_rows, dot_step):
    def pixel(x, y):
        colour = mix(top, bottom, y / max(1, height - 1))
        if y in accent_rows:
            colour = mix(colour, accent, 0.55)
        elif dot_step and x % dot_step == 0 and y % dot_step == 0:
            colour = mix(colour, (255, 255, 255), 0.06)
        return bytes(colour)

    return pixel


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "src/resources/images")
    out.mkdir(parents=True, exist_ok=True)

    teal = (0x20, 0x82, 0x8A)
    green = (0x45, 0xB4, 0x6A)
    blue = (0x58, 0x6C, 0x8C)

    # The generator's three pages, at the editor's default size.
    write_png(out / "bgHalvorsineChoose.png", 900, 510,
              background(900, 510, (0x3E, 0x3E, 0x3E), (0x2C, 0x2C, 0x2C), teal, {0, 1}, 18))
    write_png(out / "bgHalvorsineEdit.png", 900, 510,
              background(900, 510, (0x3A, 0x3A, 0x3A), (0x2A, 0x2A, 0x2A), blue, {0, 1}, 18))
    write_png(out / "bgHalvorsineMain.png", 900, 510,
              background(900, 510, (0x36, 0x36, 0x36), (0x2A, 0x2A, 0x2A), green, {0, 1}, 0))
    # The sub-project panels' background (not shown in this product).
    write_png(out / "backgroundSubProject.png", 1100, 610,
              background(1100, 610, (0x3A, 0x3A, 0x3A), (0x30, 0x30, 0x30), teal, set(), 0))

    if len(sys.argv) > 2:
        tool = Path(sys.argv[2]) / "welcome_picture_tool"
        if not tool.exists():
            sys.exit(f"error: {tool} is not built (cmake --build {sys.argv[2]} --target welcome_picture_tool)")
        picture = Path(__file__).resolve().parent.parent / "src/resources/factorydata/data/boardingInstructions.png"
        subprocess.run([str(tool), str(picture)], check=True)
        print(f"wrote {picture}")


if __name__ == "__main__":
    main()
