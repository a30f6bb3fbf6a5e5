#!/usr/bin/env python3
"""Draws the tool icons (24 x 24 RGBA PNGs), the "Create Cut-out" button (48 x 24, two
palette columns) and the polygon cursor's data and mask (32 x 32) into resources/images. Run from the source root: python3 scripts/draw_tool_icons.py"""
import math
import os
import struct
import zlib

SIZE = 24
COLOURS = {"keep": (40, 170, 60), "delete": (200, 50, 50), "complex": (60, 90, 210), "erase": (160, 160, 164)}


def png(path, pixels):
    size = len(pixels)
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


def checker_disc(x, y, left):
    """A keep-coloured disc on a 20 x 20 checker square whose left edge is left - 2;
    None outside the square."""
    if math.hypot(x + 0.5 - (left + 10), y + 0.5 - 12) <= 7:
        return COLOURS["keep"] + (255,)
    if left <= x < left + 20 and 2 <= y < 22:
        shade = 255 if ((x - left) // 5 + (y - 2) // 5) % 2 else 190
        return (shade, shade, shade, 255)
    return None


def preview():
    """A checker square behind a keep-coloured disc."""
    return [[checker_disc(x, y, 2) or (0, 0, 0, 0) for x in range(SIZE)] for y in range(SIZE)]


def on_segment(x, y, a, b, half_width):
    """Whether the pixel centre (x, y) lies within half_width of the segment a-b."""
    px, py = x + 0.5, y + 0.5
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / float(dx * dx + dy * dy or 1)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) <= half_width


def lines(points, closed, colour, size=SIZE, half_width=1.0, dots=False):
    """A polyline (closed or open) in colour, with square dots on the vertices when asked."""
    segments = list(zip(points, points[1:] + (points[:1] if closed else [])))
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            inside = any(on_segment(x, y, a, b, half_width) for a, b in segments)
            if dots:
                inside = inside or any(abs(x + 0.5 - vx) <= 2 and abs(y + 0.5 - vy) <= 2 for vx, vy in points)
            row.append(colour + (255,) if inside else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def arrow():
    """The select tool: a black arrow head with a white rim."""
    tip = [(6, 3), (6, 19), (10, 15), (13, 21), (15, 20), (12, 14), (18, 14)]
    fill = polygon_pixels(tip)
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            rim = any(on_segment(x, y, a, b, 0.9) for a, b in zip(tip, tip[1:] + tip[:1]))
            row.append((0, 0, 0, 255) if fill[y][x] else (255, 255, 255, 255) if rim else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def polygon_pixels(points):
    """Even-odd fill of the pixel centres."""
    result = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            inside = False
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            row.append(inside)
        result.append(row)
    return result


def brush_patch():
    """The Patch brush: a blob painted with a round brush, outlined in blue."""
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = min(math.hypot(x + 0.5 - cx, y + 0.5 - cy) for cx, cy in ((8, 9), (12, 12), (16, 15)))
            row.append((60, 90, 210, 255) if 4.5 <= r <= 6 else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def cutout_command():
    """Create Cut-out, 48 x 24: open scissors on the left, cutting towards a keep-coloured
    disc that stands on the checker of a transparent background on the right."""
    width = 2 * SIZE
    blade = (90, 90, 96)
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            handle = any(1.6 <= math.hypot(px - cx, py - cy) <= 3.2 for cx, cy in ((5, 6), (5, 18)))
            blades = on_segment(x, y, (7.5, 7.5), (20, 14), 1.1) or on_segment(x, y, (7.5, 16.5), (20, 10), 1.1)
            if handle or blades:
                row.append(blade + (255,))
            else:
                row.append(checker_disc(x, y, 24) or (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def polygon_cursor():
    """The polygon cursor's data (black = set) and mask (black = shown), 32 x 32, hot spot
    (5, 16): a cross at the hot spot and a small polygon up and to the right."""
    size = 32
    cross = [((0, 16.5), (11, 16.5)), ((5.5, 11), (5.5, 22))]
    shape = [(13, 3), (27, 6), (24, 14), (15, 12)]
    shape_segments = list(zip(shape, shape[1:] + shape[:1]))

    def drawn(x, y, widen):
        return any(on_segment(x, y, a, b, 0.5 + widen) for a, b in cross + shape_segments)

    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    data = [[black if drawn(x, y, 0) else white for x in range(size)] for y in range(size)]
    mask = [[black if drawn(x, y, 1) else white for x in range(size)] for y in range(size)]
    return data, mask


def main():
    folder = os.path.join("resources", "images")
    os.makedirs(folder, exist_ok=True)
    for kind, colour in COLOURS.items():
        for mode, word in enumerate(("exact", "local", "global")):
            png(os.path.join(folder, "tool_%s_%s.png" % (kind, word)), brush(colour, mode))
    png(os.path.join(folder, "tool_mark_preview.png"), preview())
    outline = (60, 90, 210)
    png(os.path.join(folder, "tool_region_select.png"), arrow())
    png(os.path.join(folder, "tool_region_rect.png"), lines([(4, 6), (20, 6), (20, 18), (4, 18)], True, outline))
    png(os.path.join(folder, "tool_region_poly.png"),
        lines([(4, 8), (14, 3), (21, 12), (15, 21), (5, 17)], True, outline, dots=True))
    png(os.path.join(folder, "tool_region_exact.png"), brush_patch())
    png(os.path.join(folder, "tool_mark_edge.png"),
        lines([(3, 19), (9, 9), (15, 14), (21, 4)], False, (230, 120, 20), half_width=1.2, dots=True))
    png(os.path.join(folder, "tool_cmd_mask.png"), cutout_command())
    data, mask = polygon_cursor()
    png(os.path.join(folder, "curs_data_poly.png"), data)
    png(os.path.join(folder, "curs_mask_poly.png"), mask)


if __name__ == "__main__":
    main()
