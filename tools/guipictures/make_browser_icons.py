#!/usr/bin/python3
"""Draws the icons of the file browser's toolbar and writes their style sheet:

  gui/browsericons-lo.tga  the icons at UI scale 1 (24 x 24 pixel cells)
  gui/browsericons-hi.tga  the same at twice the size, read above UI scale 1
                           (the render interface picks "-hi" for "-lo")
  gui/browsericons.rcss    one rule per icon class for the toolbar buttons
                           (".toolbarButtonIcon") and menu entries
                           (".menuitemicon"), with the "Disabled" variants

The browser's buttons that other toolbars share (back, forward, up, case
view, open) stay in make_menu_icons.py; this script draws the rest with the
same shapes and the same atlas layout (8 cells wide, the faded disabled
copies in the lower half). The drawings are simple shapes on a 24-unit
grid, this project's own work under the project's licence. Run again after
changing an icon:
    /usr/bin/python3 tools/guipictures/make_browser_icons.py [gui folder]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_menu_icons as base  # noqa: E402
from make_menu_icons import INK, TEAL, arc, disc, frame, line, rect, ring  # noqa: E402

GOLD = (226, 170, 52)
WHITE = (250, 250, 250)


def polygon(points):
    """Inside the closed polygon (even-odd rule)."""
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            (xi, yi), (xj, yj) = points[i], points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def star_points(cx=12, cy=12.5, outer=9.5, inner=4.0):
    points = []
    for k in range(10):
        r = outer if k % 2 == 0 else inner
        a = math.radians(90 + 36 * k)
        points.append((cx + r * math.cos(a), cy - r * math.sin(a)))
    return points


def star_outline(colour):
    p = star_points()
    return [(line(p[k][0], p[k][1], p[(k + 1) % 10][0], p[(k + 1) % 10][1], 1.8), colour) for k in range(10)]


def bars(heights, up):
    """Sort direction: bars growing left to right, an arrow along them."""
    shapes = []
    for k, h in enumerate(heights):
        x = 3 + 4 * k
        shapes.append((rect(x, 20 - h, x + 2.6, 20), INK))
    if up:
        shapes += [(line(19, 20, 19, 5, 1.8), TEAL), (line(16, 8, 19, 5, 1.8), TEAL), (line(22, 8, 19, 5, 1.8), TEAL)]
    else:
        shapes += [(line(19, 4, 19, 19, 1.8), TEAL), (line(16, 16, 19, 19, 1.8), TEAL), (line(22, 16, 19, 19, 1.8), TEAL)]
    return shapes


ICONS = [
    ("home", [(line(3, 12, 12, 4, 2.0), INK), (line(12, 4, 21, 12, 2.0), INK), (frame(6, 11, 18, 20, 1.6), INK),
              (rect(10.5, 14, 13.5, 20), TEAL)]),
    ("refresh", [(arc(12, 12, 7, 100, 20, 1.9), INK), (polygon([(17.4, 5.6), (21.6, 9.6), (15.8, 11.4)]), TEAL)]),
    ("favouriteOff", star_outline(GOLD)),
    ("favouriteOn", [(polygon(star_points()), GOLD)] + star_outline(GOLD)),
    # The layouts: cards with lines, large icons, a list, a table.
    ("browseStyleOverview", [(frame(3, 4, 21, 11, 1.3), INK), (rect(5, 6, 9, 9), TEAL), (rect(11, 6, 19, 7), INK),
                             (rect(11, 8.5, 17, 9.5), INK), (frame(3, 13, 21, 20, 1.3), INK), (rect(5, 15, 9, 18), TEAL),
                             (rect(11, 15, 19, 16), INK), (rect(11, 17.5, 17, 18.5), INK)]),
    ("browseStyleIcons", [(frame(3, 3, 11, 11, 1.3), INK), (frame(13, 3, 21, 11, 1.3), INK),
                          (frame(3, 13, 11, 21, 1.3), INK), (frame(13, 13, 21, 21, 1.3), INK),
                          (rect(5.5, 5.5, 8.5, 8.5), TEAL), (rect(15.5, 5.5, 18.5, 8.5), TEAL),
                          (rect(5.5, 15.5, 8.5, 18.5), TEAL), (rect(15.5, 15.5, 18.5, 18.5), TEAL)]),
    ("browseStyleList", [(rect(3, 4.5, 6, 7.5), TEAL), (rect(8, 5.2, 21, 6.8), INK), (rect(3, 10.5, 6, 13.5), TEAL),
                         (rect(8, 11.2, 21, 12.8), INK), (rect(3, 16.5, 6, 19.5), TEAL), (rect(8, 17.2, 21, 18.8), INK)]),
    ("browseStyleDetails", [(frame(3, 4, 21, 20, 1.3), INK), (rect(3, 4, 21, 8), INK), (line(9, 8, 9, 20, 1.1), INK),
                            (line(3.6, 12, 20.4, 12, 1.1), INK), (line(3.6, 16, 20.4, 16, 1.1), INK),
                            (rect(4.5, 9.2, 7.5, 10.8), TEAL), (rect(4.5, 13.2, 7.5, 14.8), TEAL),
                            (rect(4.5, 17.2, 7.5, 18.8), TEAL)]),
    ("sortBy", [(rect(3, 5, 15, 7), INK), (rect(3, 11, 12, 13), INK), (rect(3, 17, 9, 19), INK),
                (line(19, 4, 19, 20, 1.8), TEAL), (line(16, 7, 19, 4, 1.8), TEAL), (line(22, 7, 19, 4, 1.8), TEAL),
                (line(16, 17, 19, 20, 1.8), TEAL), (line(22, 17, 19, 20, 1.8), TEAL)]),
    ("sortAsc", bars((4, 8, 12), True)),
    ("sortDesc", bars((12, 8, 4), False)),
    ("goToUrl", [(frame(2, 7, 22, 17, 1.4), INK), (line(6, 12, 16, 12, 1.8), TEAL), (line(13, 9, 16.5, 12, 1.8), TEAL),
                 (line(13, 15, 16.5, 12, 1.8), TEAL)]),
    ("search", [(ring(10, 10, 6.5, 1.9), INK), (disc(10, 10, 3.2), TEAL), (line(15, 15, 21, 21, 2.8), INK)]),
]


def style_sheet(rows):
    width, height = base.COLUMNS, 2 * rows

    def region(index, disabled):
        col, row = index % base.COLUMNS, index // base.COLUMNS + (rows if disabled else 0)
        return "%.4f%% %.4f%% %.4f%% %.4f%%" % (100.0 * col / width, 100.0 * row / height,
                                                100.0 * (col + 1) / width, 100.0 * (row + 1) / height)

    lines = [
        "/* The icons of the file browser's toolbar, drawn by",
        "   tools/guipictures/make_browser_icons.py (generated: edit the script, not this",
        "   file). Each icon class is drawn into the buttons' \"toolbarButtonIcon\" and menu",
        "   entries' \"menuitemicon\", with a faded \"Disabled\" variant. The atlas",
        "   \"browsericons-lo.tga\" is read as \"browsericons-hi.tga\" above UI scale 1. */",
        "",
    ]
    for i, (name, _) in enumerate(ICONS):
        lines += [".menuitemicon.%s, .toolbarButtonIcon.%s" % (name, name), "{",
                  "\ticon-decorator: image;",
                  "\ticon-image: browsericons-lo.tga %s;" % region(i, False), "}",
                  ".toolbarButtonIcon.%sDisabled" % name, "{",
                  "\ticon-decorator: image;",
                  "\ticon-image: browsericons-lo.tga %s;" % region(i, True), "}", ""]
    return "\n".join(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "gui")
    base.ICONS = ICONS
    for cell, name in ((24, "browsericons-lo.tga"), (48, "browsericons-hi.tga")):
        width, height, rows, pixels = base.atlas(cell)
        base.write_tga(os.path.join(folder, name), width, height, pixels)
    with open(os.path.join(folder, "browsericons.rcss"), "w", encoding="utf-8", newline="\n") as out:
        out.write(style_sheet(rows))


if __name__ == "__main__":
    main()
