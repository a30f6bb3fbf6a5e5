#!/usr/bin/env python3
"""Draws the icons of the main window's own actions (24 x 24 RGBA) into resources/images:
undo and redo (a bent arrow), stop (the red cross of the status bar's cancel button),
preferences (a cog), zoom in and out (a glass with a plus or a minus) and the five clean
actions (the clean tool's filled blob with its broom, in the colour of the class it cleans:
three colours for all classes, a brush stroke for the last selection).
Run from the source root: python3 scripts/draw_menu_icons.py"""
import math
import os

from draw_tool_icons import COLOURS, on_segment, png

SIZE = 24
CLEAR = (0, 0, 0, 0)
INK = (50, 60, 80, 255)
BROOM = (120, 80, 40, 255)


def image(colour_at):
    return [[colour_at(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]


def inside_triangle(px, py, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def bent_arrow(mirrored):
    """Undo: an arc over the top from the right, ending in a head that points down-left at
    the left; redo is its mirror image."""
    def colour_at(px, py):
        if mirrored:
            px = SIZE - px
        r = math.hypot(px - 13, py - 14)
        angle = math.degrees(math.atan2(14 - py, px - 13))  # 0 right, 90 up
        arc = 5.5 <= r <= 8.5 and -40 <= angle <= 170
        head = inside_triangle(px, py, (1.5, 12), (10.5, 12), (6, 19))
        return INK if arc or head else CLEAR
    return image(colour_at)


def stop(px, py):
    """A red disc with a white diagonal cross."""
    r = math.hypot(px - 12, py - 12)
    if r > 10.5:
        return CLEAR
    cross = r <= 7 and min(abs((px - 12) - (py - 12)), abs((px - 12) + (py - 12))) <= 1.6
    if cross:
        return (255, 255, 255, 255)
    return (150, 20, 20, 255) if r > 9.5 else (215, 40, 40, 255)


def cog(px, py):
    """Eight teeth around a ring with a hole."""
    dx, dy = px - 12, py - 12
    r = math.hypot(dx, dy)
    angle = math.atan2(dy, dx)
    tooth = (math.cos(8 * angle) > -0.1) and r <= 10.5
    if r < 3.2:
        return CLEAR
    if r <= 7.5 or tooth:
        return (110, 115, 125, 255) if r > 5 else (80, 85, 95, 255)
    return CLEAR


def zoom(mark):
    """A glass (light lens, dark rim and handle) with a plus or a minus in the lens."""
    def colour_at(px, py):
        r = math.hypot(px - 10, py - 10)
        handle = 14 <= px <= 22.5 and 14 <= py <= 22.5 and abs((py - 10) - (px - 10)) <= 2.2
        if 6.5 <= r <= 8.5 or (handle and r > 8.5):
            return INK
        if r < 6.5:
            sign = (abs(py - 10) <= 1.1 and abs(px - 10) <= 4) or (
                mark == "+" and abs(px - 10) <= 1.1 and abs(py - 10) <= 4)
            return INK if sign else (210, 230, 250, 255)
        return CLEAR
    return image(colour_at)


def broom(px, py):
    return on_segment(int(px), int(py), (13, 22), (22, 4), 1.2)


def clean(blob_colour_at):
    """The clean tool's picture: a filled blob, and a broom stroke across its lower right."""
    def colour_at(px, py):
        if broom(px, py):
            return BROOM
        if math.hypot(px - 10, py - 13) <= 7.5:
            return blob_colour_at(px, py)
        return CLEAR
    return image(colour_at)


def solid(name):
    return lambda px, py: COLOURS[name] + (255,)


def three_classes(px, py):
    """Keep, Delete and Blend as three sectors of the blob."""
    angle = math.degrees(math.atan2(py - 13, px - 10)) % 360
    name = "keep" if angle < 120 else "delete" if angle < 240 else "complex"
    return COLOURS[name] + (255,)


def clean_last():
    """A brush stroke (a thick wave of Keep), filled, with the broom over its end."""
    wave = [(3 + i, 13 - 3 * math.sin(i / 2.2)) for i in range(0, 14)]

    def colour_at(px, py):
        if broom(px, py):
            return BROOM
        if any(math.hypot(px - wx, py - wy) <= 3.2 for wx, wy in wave):
            return COLOURS["keep"] + (255,)
        return CLEAR
    return image(colour_at)


def main():
    folder = os.path.join("resources", "images")
    os.makedirs(folder, exist_ok=True)
    drawn = {
        "stock_undo.png": bent_arrow(False),
        "stock_redo.png": bent_arrow(True),
        "stock_stop.png": image(stop),
        "stock_preferences.png": image(cog),
        "stock_zoom-in.png": zoom("+"),
        "stock_zoom-out.png": zoom("-"),
        "tool_filter_clean_all.png": clean(three_classes),
        "tool_filter_clean_keep.png": clean(solid("keep")),
        "tool_filter_clean_delete.png": clean(solid("delete")),
        "tool_filter_clean_complex.png": clean(solid("complex")),
        "tool_filter_clean_last.png": clean_last(),
    }
    for name, pixels in drawn.items():
        png(os.path.join(folder, name), pixels)


if __name__ == "__main__":
    main()
