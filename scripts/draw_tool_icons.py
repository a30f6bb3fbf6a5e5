#!/usr/bin/env python3
"""Draws the mask brush icons and the cut-out preview icon (24 x 24 RGBA PNGs) into
resources/images. Run from the source root: python3 scripts/draw_tool_icons.py"""
import math
import os
import struct
import zlib

SIZE = 24
COLOURS = {"keep": (40, 170, 60), "delete": (200, 50, 50), "complex": (60, 90, 210), "erase": (160, 160, 164)}


def png(path, pixels):
    rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def brush(colour, mode):
    """Exact: a solid dab; Local: a dab in a ring; Global: a dab in two rings."""
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
            inside = r <= 5 or (mode >= 1 and 7.5 <= r <= 9) or (mode == 2 and 10.5 <= r <= 11.5)
            row.append(colour + (255,) if inside else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def preview():
    """A checker square behind a keep-coloured disc."""
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if math.hypot(x + 0.5 - 12, y + 0.5 - 12) <= 7:
                row.append(COLOURS["keep"] + (255,))
            elif 2 <= x < 22 and 2 <= y < 22:
                shade = 255 if ((x - 2) // 5 + (y - 2) // 5) % 2 else 190
                row.append((shade, shade, shade, 255))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def main():
    folder = os.path.join("resources", "images")
    os.makedirs(folder, exist_ok=True)
    for kind, colour in COLOURS.items():
        for mode, word in enumerate(("exact", "local", "global")):
            png(os.path.join(folder, "tool_%s_%s.png" % (kind, word)), brush(colour, mode))
    png(os.path.join(folder, "tool_mark_preview.png"), preview())


if __name__ == "__main__":
    main()
