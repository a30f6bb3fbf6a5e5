#!/usr/bin/env python3
"""Draws the colour workspace's icons and the sampler's cursor (RGBA PNGs) into
resources/images. Run from the source root: python3 resources/draw_colour_icons.py"""
import math
import os
import struct
import zlib

CLEAR = (0, 0, 0, 0)
MASKS = {"keep": (40, 170, 60), "delete": (200, 50, 50), "blend": (60, 90, 210), "unassigned": (235, 235, 235)}
EYES = {"grey": (150, 150, 150), "green": (40, 170, 60), "red": (200, 50, 50), "blue": (60, 90, 210)}


def png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    rows = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def draw(w, h, paint):
    return [[paint(x + 0.5, y + 0.5) for x in range(w)] for y in range(h)]


def bucket(colour):
    """A pail tipped to the right, paint running out of it."""
    def paint(x, y):
        if 4 <= x <= 14 and 5 <= y <= 17 and abs(x - 9) <= 3 + (y - 5) * 0.15:
            edge = abs(x - 9) > 2 + (y - 5) * 0.15 or y > 16
            return (40, 40, 40, 255) if edge else (200, 200, 205, 255)
        if 5 <= x <= 13 and 2 <= y <= 5 and abs(math.hypot(x - 9, y - 5) - 3.5) < 0.8:
            return (40, 40, 40, 255)
        if 14 < x <= 20 and 6 <= y <= 16 and (x - 15) * 1.4 <= y - 5:
            return colour + (255,)
        return CLEAR
    return draw(22, 19, paint)


def histogram():
    heights = [3, 6, 10, 13, 9, 5, 8, 12, 7, 4]
    def paint(x, y):
        col = int((x - 1) // 3)
        if 0 <= col < len(heights) and 15 - heights[col] <= y < 15 and (x - 1) % 3 < 2.2:
            return (70, 70, 80, 255)
        return CLEAR
    return draw(32, 16, paint)


def colour_map():
    def paint(x, y):
        if 2 <= x < 30 and 1 <= y < 15:
            hue = (x - 2) / 28.0
            light = 1.0 - (y - 1) / 14.0
            r = max(0.0, min(1.0, abs(hue * 6 - 3) - 1))
            g = max(0.0, min(1.0, 2 - abs(hue * 6 - 2)))
            b = max(0.0, min(1.0, 2 - abs(hue * 6 - 4)))
            return tuple(int(255 * (c * light + (1 - light) * 0.15)) for c in (r, g, b)) + (255,)
        return CLEAR
    return draw(32, 16, paint)


def eye(colour):
    def paint(x, y):
        dx, dy = (x - 8) / 7.0, (y - 8) / 4.5
        if math.hypot(x - 8, y - 8) <= 2.2:
            return (20, 20, 20, 255)
        if math.hypot(x - 8, y - 8) <= 3.6:
            return colour + (255,)
        if dx * dx + dy * dy <= 1.0:
            return (250, 250, 250, 255) if dx * dx + dy * dy < 0.75 else (40, 40, 40, 255)
        return CLEAR
    return draw(16, 16, paint)


def palette():
    blobs = [((8, 9), (200, 50, 50)), ((13, 6), (40, 170, 60)), ((18, 9), (60, 90, 210)), ((15, 15), (230, 200, 40))]
    def paint(x, y):
        for (cx, cy), c in blobs:
            if math.hypot(x - cx, y - cy) <= 2.2:
                return c + (255,)
        if math.hypot(x - 12, y - 12) <= 10 and math.hypot(x - 7, y - 16) > 3:
            return (205, 170, 120, 255) if math.hypot(x - 12, y - 12) < 9 else (110, 80, 50, 255)
        return CLEAR
    return draw(24, 24, paint)


def on_pipette(x, y, width):
    """Distance test for a pipette from (0, 31) up to (31, 0)."""
    t = (x + (31 - y)) / 2.0
    off = abs(x - (31 - y)) / math.sqrt(2)
    return 0 <= t <= 31 and off <= width(t)


def pipette_width(t):
    return 1.0 if t < 14 else (2.2 if t < 24 else 3.6)


def pipette_cursor(mask):
    """Black pipette with a white rim in the mask (the tip is the hot spot)."""
    def paint(x, y):
        outline = on_pipette(x, y, lambda t: pipette_width(t) + 1.2)
        body = on_pipette(x, y, pipette_width)
        if mask:
            return (255, 255, 255, 255) if outline else (0, 0, 0, 255)
        return (0, 0, 0, 255) if body else (255, 255, 255, 255)
    return draw(32, 32, paint)


def pipette_box():
    def paint(x, y):
        if on_pipette(x * 32 / 24, y * 32 / 24, pipette_width):
            return (40, 40, 40, 255)
        if 1 <= x < 23 and 1 <= y < 23 and (x < 2 or x >= 22 or y < 2 or y >= 22):
            return (120, 120, 130, 255)
        return CLEAR
    return draw(24, 24, paint)


def main():
    folder = os.path.join("resources", "images")
    for kind, colour in MASKS.items():
        png(os.path.join(folder, "bucket_%s.png" % kind), bucket(colour))
    for kind, colour in EYES.items():
        png(os.path.join(folder, "%s-eye-16x16.png" % kind), eye(colour))
    png(os.path.join(folder, "cws_histogram_mode.png"), histogram())
    png(os.path.join(folder, "cws_colourmap_mode.png"), colour_map())
    png(os.path.join(folder, "palette.png"), palette())
    png(os.path.join(folder, "pipette-box-icon.png"), pipette_box())
    png(os.path.join(folder, "curs_data_pipette.png"), pipette_cursor(False))
    png(os.path.join(folder, "curs_mask_pipette.png"), pipette_cursor(True))


if __name__ == "__main__":
    main()
