#!/usr/bin/python3
"""Draws the icons of the tab strip and its message line:

  gui/tabstripicons-lo.tga  8 x 2 cells of 24 x 24 pixels
  gui/tabstripicons-hi.tga  the same at twice the size, read above UI scale 1

Row 0: logo, new tab, tab overview, minimise, maximise, restore, close.
Row 1: error, warning, info, (free), (free), (free), a tab's close button.
gui/tabstrip.rcss addresses the cells in percentages (12.5% a column, 50%
a row), so the two atlases share it. The shapes come from
make_menu_icons.py and are drawn light for the dark strip; the drawings
are this project's own work under the project's licence. Run again after
changing an icon:
    /usr/bin/python3 tools/guipictures/make_tabstrip_icons.py [gui folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_menu_icons import arc, cover, disc, frame, line, rect, ring, write_tga  # noqa: E402

LIGHT = (226, 232, 238)
TEAL = (60, 182, 190)
RED = (220, 80, 72)
AMBER = (230, 170, 50)
BLUE = (80, 150, 220)
COLUMNS = 8

ROWS = [
    [
        [(ring(12, 12, 8, 1.8), TEAL), (rect(8, 10.5, 16, 13.5), LIGHT), (disc(12, 12, 1.4), TEAL)],
        [(line(12, 6, 12, 18, 2.0), LIGHT), (line(6, 12, 18, 12, 2.0), LIGHT)],
        [(frame(4, 4, 11, 11, 1.4), LIGHT), (frame(13, 4, 20, 11, 1.4), LIGHT), (frame(4, 13, 11, 20, 1.4), LIGHT),
         (rect(13, 13, 20, 20), TEAL)],
        [(line(7, 16, 17, 16, 1.6), LIGHT)],
        [(frame(7, 7, 17, 17, 1.4), LIGHT)],
        [(frame(9, 6, 18, 15, 1.2), LIGHT), (rect(6, 9, 15, 18), (35, 42, 51)), (frame(6, 9, 15, 18, 1.4), LIGHT)],
        [(line(7, 7, 17, 17, 1.6), LIGHT), (line(17, 7, 7, 17, 1.6), LIGHT)],
        [],
    ],
    [
        [(disc(12, 12, 9), RED), (line(8.5, 8.5, 15.5, 15.5, 2.2), LIGHT), (line(15.5, 8.5, 8.5, 15.5, 2.2), LIGHT)],
        [(line(12, 3.5, 3, 20, 2.0), AMBER), (line(12, 3.5, 21, 20, 2.0), AMBER), (line(3, 20, 21, 20, 2.0), AMBER),
         (rect(4.5, 18, 19.5, 19.5), AMBER), (line(12, 9, 12, 14.5, 2.0), AMBER), (disc(12, 17, 1.2), AMBER)],
        [(disc(12, 12, 9), BLUE), (rect(11, 10.5, 13, 17), LIGHT), (disc(12, 7.5, 1.3), LIGHT)],
        [],
        [],
        [],
        [(line(8, 8, 16, 16, 1.6), LIGHT), (line(16, 8, 8, 16, 1.6), LIGHT)],
        [],
    ],
]


def atlas(cell):
    width, height = COLUMNS * cell, len(ROWS) * cell
    pixels = [(0, 0, 0, 0)] * (width * height)
    for r, icons in enumerate(ROWS):
        for c, shapes in enumerate(icons):
            if not shapes:
                continue
            for y in range(cell):
                for x in range(cell):
                    pixels[(r * cell + y) * width + c * cell + x] = cover(shapes, x, y, cell / 24.0)
    return width, height, pixels


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "gui")
    for cell, name in ((24, "tabstripicons-lo.tga"), (48, "tabstripicons-hi.tga")):
        width, height, pixels = atlas(cell)
        write_tga(os.path.join(folder, name), width, height, pixels)


if __name__ == "__main__":
    main()
