#!/usr/bin/env python3
"""Draws the navigator's hand cursors (bitmap and mask pairs, 16 x 16 grey PNGs: black = set
bit), its zoom-out and zoom-in icons (16 x 16 RGBA) and the background picker's swap arrow
(10 x 10 RGBA) into resources/images. Run from the source root:
python3 scripts/draw_panel_images.py"""
import math
import os
import struct
import zlib

OUT = os.path.join("resources", "images")

# '#' outline (black in the bitmap), '.' fill (white); both are opaque in the mask.
HANDS = {
    "handpoint": [
        "     ##         ",
        "    #..#        ",
        "    #..#        ",
        "    #..#        ",
        "    #..###      ",
        "    #..#..###   ",
        " ## #..#..#..## ",
        "#..##........#.#",
        "#...#..........#",
        " #.............#",
        "  #............#",
        "  #...........# ",
        "   #..........# ",
        "    #........#  ",
        "     #.......#  ",
        "     #########  ",
    ],
    "handopen": [
        "       ##       ",
        "   ## #..###    ",
        "  #..##..#..#   ",
        "  #..##..#..# # ",
        "   #..#..#..##.#",
        "   #..#..#..#..#",
        " ## #........#.#",
        "#..##..........#",
        "#...#.........# ",
        " #............# ",
        "  #...........# ",
        "  #..........#  ",
        "   #.........#  ",
        "    #.......#   ",
        "     #......#   ",
        "     ########   ",
    ],
    "handgrab": [
        "                ",
        "                ",
        "                ",
        "                ",
        "    ## ## ##    ",
        "   #..#..#..##  ",
        "   #........#.# ",
        "    #.........# ",
        "   ##.........# ",
        "  #...........# ",
        "  #...........# ",
        "   #.........#  ",
        "    #........#  ",
        "     #......#   ",
        "     #......#   ",
        "     ########   ",
    ],
}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, rows, colour_type, channels):
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    assert all(len(row) == width * channels for row in rows) and len(rows) == height
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def cursor_pair(name, art):
    data = [[0 if c == "#" else 255 for c in line] for line in art]
    mask = [[0 if c in "#." else 255 for c in line] for line in art]
    write_png(os.path.join(OUT, "curs_data_%s.png" % name), 16, 16, data, 0, 1)
    write_png(os.path.join(OUT, "curs_mask_%s.png" % name), 16, 16, mask, 0, 1)


def zoom_icon(plus):
    """A lens with a minus or plus sign and a handle."""
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            r = math.hypot(x + 0.5 - 6.5, y + 0.5 - 6.5)
            ring = 4.5 <= r <= 6.0
            handle = x >= 10 and y >= 10 and abs(x - y) <= 1
            sign = (y == 6 and 4 <= x <= 8) or (plus and x == 6 and 4 <= y <= 8)
            row += (60, 60, 60, 255) if ring or handle or sign else (0, 0, 0, 0)
        rows.append(row)
    return rows


def swap_arrow():
    """A bent double arrow from the front swatch's corner to the back one's."""
    art = [
        " ###      ",
        "####      ",
        " ####     ",
        " # ###    ",
        "    ###   ",
        "     ### #",
        "      ####",
        "       ###",
        "      ####",
        "          ",
    ]
    return [[v for c in line for v in ((30, 30, 30, 255) if c == "#" else (0, 0, 0, 0))] for line in art]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, art in HANDS.items():
        cursor_pair(name, art)
    write_png(os.path.join(OUT, "nav_zoom_out.png"), 16, 16, zoom_icon(False), 6, 4)
    write_png(os.path.join(OUT, "nav_zoom_in.png"), 16, 16, zoom_icon(True), 6, 4)
    write_png(os.path.join(OUT, "background_swap.png"), 10, 10, swap_arrow(), 6, 4)


if __name__ == "__main__":
    main()
