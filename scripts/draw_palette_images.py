#!/usr/bin/env python3
"""Draws the tool palette's header logo (56 x 20 RGBA, a normal and a highlighted image: a
round emblem beside the maker's wordmark) and the three screen-mode buttons' icons (13 x 12
RGBA: a small screen showing a framed window, a window with only its menu strip, the whole
screen) into resources/images. Run from the source root: python3 scripts/draw_palette_images.py"""
import math
import os

from draw_tool_icons import png

CLEAR = (0, 0, 0, 0)

# A 3 x 5 capital font, enough for the wordmark.
GLYPHS = {
    "B": ["##.", "#.#", "##.", "#.#", "##."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "E": ["###", "#..", "##.", "#..", "###"],
    "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "I": ["###", ".#.", ".#.", ".#.", "###"],
    "C": [".##", "#..", "#..", "#..", ".##"],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "H": ["#.#", "#.#", "###", "#.#", "#.#"],
}


def text_cells(word, left, top):
    """The pixels (x, y) set by word in the 3 x 5 font, one blank column between letters."""
    cells = set()
    for i, letter in enumerate(word):
        for dy, line in enumerate(GLYPHS[letter]):
            for dx, mark in enumerate(line):
                if mark == "#":
                    cells.add((left + 4 * i + dx, top + dy))
    return cells


def logo(highlighted):
    """A disc cut by a white wedge (an object lifted out of its background) and the wordmark
    "BRENNICK" over "TECH"; the highlighted image is lighter and warmer."""
    width, height = 56, 20
    disc = (230, 140, 40) if highlighted else (40, 150, 70)
    ink = (40, 40, 48) if not highlighted else (20, 60, 140)
    grey = (130, 130, 138) if not highlighted else (90, 120, 190)
    word = text_cells("BRENNICK", 22, 4)
    tech = text_cells("TECH", 22, 11)
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            r = math.hypot(px - 10, py - 10)
            wedge = px > 10 and abs(py - 10) < (px - 10) * 0.6
            if r <= 8.5 and not wedge:
                row.append(disc + (255,))
            elif r <= 9.5 and not wedge:
                row.append(disc + (110,))
            elif (x, y) in word:
                row.append(ink + (255,))
            elif (x, y) in tech:
                row.append(grey + (255,))
            else:
                row.append(CLEAR)
        pixels.append(row)
    return pixels


def screen(mode):
    """A 13 x 12 screen: 0 a framed window with its title bar in the middle, 1 a window over
    the whole screen below a menu strip, 2 the window over the whole screen."""
    frame, desk, title, body, menu = (60, 60, 66), (205, 210, 220), (50, 90, 200), (255, 255, 255), (150, 150, 156)
    pixels = []
    for y in range(12):
        row = []
        for x in range(13):
            if x in (0, 12) or y in (0, 11):
                colour = frame
            elif mode == 0:
                inside = 2 <= x <= 10 and 2 <= y <= 9
                colour = (title if y <= 3 else body) if inside else desk
            elif mode == 1:
                colour = menu if y <= 2 else body
            else:
                colour = body
            row.append(colour + (255,))
        pixels.append(row)
    return pixels


def main():
    folder = os.path.join("resources", "images")
    os.makedirs(folder, exist_ok=True)
    png(os.path.join(folder, "brennick-logo.png"), logo(False))
    png(os.path.join(folder, "brennick-logo-highlighted.png"), logo(True))
    for mode, name in enumerate(("nrml", "full-menu", "full")):
        png(os.path.join(folder, "scrn-mode-%s-13x12.png" % name), screen(mode))


if __name__ == "__main__":
    main()
