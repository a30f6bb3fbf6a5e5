#!/usr/bin/env python3
"""Draws the cursors of the hand, zoom and pipette tools (32 x 32 one-bit pairs: a bitmap,
black where the cursor is black, and a mask, black where the cursor is opaque), the icons of
the hand, zoom, pipette and clean tools (24 x 24 RGBA) and the two 16 x 16 arrows of the
edge-finding panel's advanced toggle into resources/images.
Run from the source root: python3 scripts/draw_view_tool_images.py"""
import math
import os

from draw_tool_icons import png

BLACK, WHITE, CLEAR = (0, 0, 0, 255), (255, 255, 255, 255), (0, 0, 0, 0)


def grid(size, colour_at):
    return [[colour_at(x, y) for x in range(size)] for y in range(size)]


def grown(inside, radius=1):
    return lambda x, y: any(inside(x + dx, y + dy) for dx in range(-radius, radius + 1) for dy in range(-radius, radius + 1))


def cursor(name, inside, mask_name=None):
    """Black shape with a white rim one pixel wide; the mask covers both."""
    rim = grown(inside)
    png("resources/images/curs_data_%s.png" % name, grid(32, lambda x, y: BLACK if inside(x, y) else WHITE))
    png("resources/images/curs_mask_%s.png" % (mask_name or name), grid(32, lambda x, y: BLACK if rim(x, y) else WHITE))


def hand(finger_length):
    def inside(x, y):
        palm = 3 <= x <= 13 and 7 <= y <= 15 and not (4 <= x <= 12 and 8 <= y <= 14)
        fingers = any(x in (fx, fx + 1) and 7 - finger_length <= y <= 7 for fx in (4, 7, 10, 13))
        thumb = 0 <= x <= 3 and 9 <= y <= 11
        return palm or fingers or thumb
    return inside


def glass(mark):
    def inside(x, y):
        r = math.hypot(x - 6, y - 6)
        ring = 4.5 <= r <= 5.8
        handle = 10 <= x <= 15 and abs((y - 6) - (x - 6)) <= 1
        plus = (mark in "+-" and y == 6 and 4 <= x <= 8) or (mark == "+" and x == 6 and 4 <= y <= 8)
        return ring or handle or plus
    return inside


def pipette(x, y):
    tip = abs((31 - y) - x) <= 1 and 0 <= x <= 18
    bulb = math.hypot(x - 22, y - 9) <= 4
    return tip or bulb


def icon(size, colour_at):
    png_path, draw = colour_at
    png("resources/images/" + png_path, grid(size, draw))


def on(shape, colour):
    return lambda x, y: colour if shape(x, y) else CLEAR


def clean_icon(x, y):
    """A blue blob with its holes filled: a disc and a broom stroke."""
    if math.hypot(x - 10, y - 13) <= 7:
        return (60, 120, 210, 255)
    if abs((23 - y) - (x - 12) * 2) <= 1 and 12 <= x <= 22:
        return (120, 80, 40, 255)
    return CLEAR


def arrows(pointing_down):
    def draw(x, y):
        for top in (3, 9):
            row = y - top
            if pointing_down and 0 <= row <= 3 and abs(x - 7.5) <= 4 - row:
                return BLACK
            if not pointing_down and 0 <= row <= 3 and abs(x - 7.5) <= row + 1:
                return BLACK
        return CLEAR
    return draw


def main():
    os.makedirs("resources/images", exist_ok=True)
    cursor("handopen", hand(5))
    cursor("handgrab", hand(1))
    cursor("zoomin", glass("+"), "zoom")
    cursor("zoomout", glass("-"), "zoom")
    cursor("zoomunavailable", glass(" "), "zoom")
    # The three zoom cursors share one mask: the glass with its marks.
    png("resources/images/curs_mask_zoom.png",
        grid(32, lambda x, y: BLACK if grown(glass("+"))(x, y) else WHITE))
    cursor("pipette", pipette)
    icon(24, ("tool_image_pan.png", on(lambda x, y: hand(5)(x - 4, y - 4), (70, 70, 70, 255))))
    icon(24, ("tool_image_zoom.png", on(lambda x, y: glass("+")(x - 5, y - 5), (70, 70, 70, 255))))
    icon(24, ("pipette.png", on(lambda x, y: pipette(x * 4 // 3, y * 4 // 3), (70, 70, 70, 255))))
    icon(24, ("tool_filter_clean.png", clean_icon))
    icon(16, ("2arrow-show-icon-16x16.png", arrows(True)))
    icon(16, ("2arrow-hide-icon-16x16.png", arrows(False)))


if __name__ == "__main__":
    main()
