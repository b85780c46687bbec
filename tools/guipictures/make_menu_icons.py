#!/usr/bin/python3
"""Draws the icons of menus and toolbars and writes their style sheet:

  gui/menuicons-lo.tga  the icons at UI scale 1 (24 x 24 pixel cells)
  gui/menuicons-hi.tga  the same at twice the size, read above UI scale 1
                        (the render interface picks "-hi" for "-lo")
  gui/icons.rcss        one rule per icon class for the menu entries
                        (".menuitemicon") and toolbar buttons
                        (".toolbarButtonIcon"), the "Disabled" variants of
                        the toolbar icons, and the check mark of "checked0"

Both atlases are 32-bit TGA with alpha, rows top to bottom, 8 cells wide;
the upper half holds the icons, the lower half the same icons faded for
disabled buttons. The style sheet addresses cells in percentages, so the
two atlases share it. The drawings are simple shapes on a 24-unit grid,
this project's own work under the project's licence. Run again after
changing an icon:
    /usr/bin/python3 tools/guipictures/make_menu_icons.py [gui folder]
"""
import math
import os
import struct
import sys

INK = (52, 64, 82)
TEAL = (40, 150, 160)
RED = (196, 62, 58)
COLUMNS = 8
SAMPLES = 4  # per axis, for anti-aliasing


# ---- shapes on the 24-unit grid: each answers whether a point is inside

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, w=1.5):
    return lambda x, y: (x0 <= x <= x1 and y0 <= y <= y1) and not (x0 + w < x < x1 - w and y0 + w < y < y1 - w)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, w=1.5):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def line(x0, y0, x1, y1, w=1.6):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return inside


def arc(cx, cy, r, start, end, w=1.6):
    """A ring from angle start to end (degrees, counter-clockwise, y down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (a - start) % 360 <= (end - start) % 360
    return inside


def panes(*cells):
    """A layout icon: the outline of the screen and the panes (fractions)."""
    shapes = [(frame(3, 5, 21, 19), INK)]
    for (fx0, fy0, fx1, fy1) in cells:
        x0, y0 = 3 + 18 * fx0, 5 + 14 * fy0
        x1, y1 = 3 + 18 * fx1, 5 + 14 * fy1
        shapes.append((frame(x0, y0, x1, y1, 1.2), INK))
    shapes.append((rect(4.5, 6.5, 3 + 18 * cells[0][2] - 1.5, 5 + 14 * cells[0][3] - 1.5), TEAL))
    return shapes


def grid(columns, rows):
    return panes(*[(c / columns, r / rows, (c + 1) / columns, (r + 1) / rows)
                   for r in range(rows) for c in range(columns)])


def eye(closed):
    shapes = [(arc(12, 17, 9, 35, 145), INK), (arc(12, 7, 9, 215, 325), INK), (disc(12, 12, 2.6), TEAL)]
    if closed:
        shapes.append((line(5, 19, 19, 5, 1.8), RED))
    return shapes


def label(width):
    return [(frame(12 - width / 2, 7, 12 + width / 2, 17), INK), (rect(12 - width / 2 + 3, 10.5, 12 + width / 2 - 3, 13), TEAL)]


def lock(open_):
    shapes = [(rect(6, 11, 18, 20), INK), (disc(12, 15.5, 1.6), (240, 240, 240))]
    shapes.append((arc(12, 10, 4, 0 if not open_ else 20, 180), INK))
    shapes.append((line(8, 10, 8, 11.5), INK))
    if not open_:
        shapes.append((line(16, 10, 16, 11.5), INK))
    return shapes


ICONS = [
    ("closeLarge", [(line(6, 6, 18, 18, 2.2), INK), (line(18, 6, 6, 18, 2.2), INK)]),
    ("systemOpen", [(frame(3, 7, 21, 19), INK), (rect(3, 5, 10, 8), INK), (line(12, 16, 12, 10), TEAL),
                    (line(9, 12.5, 12, 9.5), TEAL), (line(15, 12.5, 12, 9.5), TEAL)]),
    ("newTab", [(frame(3, 8, 21, 19), INK), (rect(3, 5, 11, 8), INK), (line(12, 11, 12, 17, 1.8), TEAL),
                (line(9, 14, 15, 14, 1.8), TEAL)]),
    ("sync", [(arc(12, 12, 7, 20, 160, 1.8), TEAL), (arc(12, 12, 7, 200, 340, 1.8), TEAL),
              (line(18.5, 9, 19, 13.5), TEAL), (line(5.5, 15, 5, 10.5), TEAL)]),
    ("desync", [(arc(12, 12, 7, 20, 160, 1.8), INK), (arc(12, 12, 7, 200, 340, 1.8), INK),
                (line(5, 19, 19, 5, 1.8), RED)]),
    ("anno", [(line(5, 19, 16, 8, 2.4), INK), (line(16, 8, 18.5, 5.5, 2.4), TEAL), (disc(5, 19, 1.3), INK)]),
    ("mapL", [(frame(3, 5, 21, 19), INK), (frame(12, 11, 18, 16, 1.2), TEAL), (line(4, 17, 10, 9), INK)]),
    ("scalebarBlockSmall", [(rect(3, 13, 21, 16), INK), (rect(3, 10, 4.5, 16), INK), (rect(19.5, 10, 21, 16), INK),
                            (rect(11.2, 11, 12.8, 16), TEAL)]),
    ("magSizeM", [(ring(10, 10, 6, 1.8), INK), (line(14.5, 14.5, 20, 20, 2.6), INK), (disc(10, 10, 2), TEAL)]),
    ("widgets", [(frame(3, 3, 11, 11), INK), (frame(13, 3, 21, 11), INK), (frame(3, 13, 11, 21), INK),
                 (rect(13, 13, 21, 21), TEAL)]),
    ("gridCell", [(frame(3, 3, 21, 21), INK), (line(9, 3, 9, 21, 1.2), INK), (line(15, 3, 15, 21, 1.2), INK),
                  (line(3, 9, 21, 9, 1.2), INK), (line(3, 15, 21, 15, 1.2), INK), (rect(9.6, 9.6, 14.4, 14.4), TEAL)]),
    ("titleTag", [(frame(3, 7, 21, 15), INK), (rect(5.5, 10, 15, 12), TEAL), (line(8, 15, 8, 19), INK)]),
    ("labelM", label(14)),
    ("labelL", label(18)),
    ("labelS", label(10)),
    ("labelsSeparate", [(frame(3, 5, 11, 11), INK), (frame(13, 5, 21, 11), INK), (frame(3, 13, 11, 19), INK),
                        (frame(13, 13, 21, 19), INK), (rect(5, 7.5, 9, 8.5), TEAL), (rect(15, 15.5, 19, 16.5), TEAL)]),
    ("hide", eye(True)),
    ("reset", [(arc(12, 12, 7, 60, 340, 1.8), INK), (line(15.5, 6, 19, 6.5), INK), (line(15.5, 6, 16, 9.5), INK)]),
    ("locked", lock(False)),
    ("unlocked", lock(True)),
    ("case", [(frame(6, 3, 21, 18), INK), (frame(3, 6, 18, 21), INK), (rect(5, 8, 16, 19), TEAL)]),
    ("export", [(frame(4, 9, 20, 20), INK), (line(12, 4, 12, 14, 1.8), TEAL), (line(8.5, 7.5, 12, 4, 1.8), TEAL),
                (line(15.5, 7.5, 12, 4, 1.8), TEAL)]),
    ("copyToClipboard", [(frame(7, 4, 19, 20), INK), (rect(10, 3, 16, 6), INK), (rect(10, 9, 16, 10.5), TEAL),
                         (rect(10, 13, 16, 14.5), TEAL)]),
    ("layout1", grid(1, 1)),
    ("layout21", grid(2, 1)),
    ("layout22", grid(1, 2)),
    ("layout31", grid(3, 1)),
    ("layout32", panes((0, 0, 0.5, 1), (0.5, 0, 1, 0.5), (0.5, 0.5, 1, 1))),
    ("layout33", panes((0, 0, 0.5, 0.5), (0, 0.5, 0.5, 1), (0.5, 0, 1, 1))),
    ("layout34", grid(1, 3)),
    ("layout35", panes((0, 0, 1, 0.5), (0, 0.5, 0.5, 1), (0.5, 0.5, 1, 1))),
    ("layout36", panes((0, 0, 0.5, 0.5), (0.5, 0, 1, 0.5), (0, 0.5, 1, 1))),
    ("layout4", grid(2, 2)),
    ("layout6", grid(3, 2)),
    ("layout8", grid(4, 2)),
    ("layout9", grid(3, 3)),
    ("layout12", grid(4, 3)),
    ("dropdownArrow", [(line(9, 7, 14, 12, 1.8), INK), (line(14, 12, 9, 17, 1.8), INK)]),
    ("removeCross", [(ring(12, 12, 7, 1.4), RED), (line(9, 9, 15, 15, 1.6), RED), (line(15, 9, 9, 15, 1.6), RED)]),
    ("checkMark", [(disc(12, 12, 9), TEAL), (line(7.5, 12.5, 10.5, 15.5, 2.2), (255, 255, 255)),
                   (line(10.5, 15.5, 16.5, 8.5, 2.2), (255, 255, 255))]),
    # The tissue micro-array core menu and the TMA window's toolbar.
    ("tmahide", eye(True) + [(ring(19, 19, 3, 1.2), TEAL)]),
    ("tmashow", eye(False) + [(ring(19, 19, 3, 1.2), TEAL)]),
    ("tmaunlock", lock(True)),
    ("tmaoffset", [(ring(8, 8, 3.5, 1.4), INK), (ring(16, 8, 3.5, 1.4), INK), (ring(8, 16, 3.5, 1.4), INK),
                   (disc(16, 16, 3.5), TEAL)]),
    ("tmablockid", [(frame(3, 5, 21, 19), INK), (line(8, 9, 8, 15, 1.6), TEAL), (line(8, 9, 12, 9, 1.6), TEAL),
                    (line(8, 12, 11, 12, 1.6), TEAL), (line(15, 9, 15, 15, 1.6), TEAL)]),
    ("tmadelete", [(frame(5, 7, 19, 21), INK), (line(3, 5, 21, 5, 1.6), INK), (line(9, 10, 15, 18, 1.6), RED),
                   (line(15, 10, 9, 18, 1.6), RED)]),
    ("up", [(line(12, 5, 12, 19, 2.0), INK), (line(6.5, 10.5, 12, 5, 2.0), TEAL), (line(17.5, 10.5, 12, 5, 2.0), TEAL)]),
    ("left", [(line(5, 12, 19, 12, 2.0), INK), (line(10.5, 6.5, 5, 12, 2.0), TEAL), (line(10.5, 17.5, 5, 12, 2.0), TEAL)]),
    ("right", [(line(5, 12, 19, 12, 2.0), INK), (line(13.5, 6.5, 19, 12, 2.0), TEAL), (line(13.5, 17.5, 19, 12, 2.0), TEAL)]),
]


def cover(shapes, x, y, unit):
    """The icon's colour at pixel (x, y) of a cell of `unit` pixels per unit."""
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            u = (x + (sx + 0.5) / SAMPLES) / unit
            v = (y + (sy + 0.5) / SAMPLES) / unit
            colour = None
            for inside, c in shapes:
                if inside(u, v):
                    colour = c
            if colour is not None:
                acc[0] += colour[0]
                acc[1] += colour[1]
                acc[2] += colour[2]
                acc[3] += 1
    n = SAMPLES * SAMPLES
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return (round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(255 * acc[3] / n))


def atlas(cell):
    rows = (len(ICONS) + COLUMNS - 1) // COLUMNS
    width, height = COLUMNS * cell, 2 * rows * cell
    pixels = [(0, 0, 0, 0)] * (width * height)
    for index, (_, shapes) in enumerate(ICONS):
        left, top = (index % COLUMNS) * cell, (index // COLUMNS) * cell
        for y in range(cell):
            for x in range(cell):
                p = cover(shapes, x, y, cell / 24.0)
                pixels[(top + y) * width + left + x] = p
                grey = round(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2])
                faded = (grey, grey, grey, p[3] * 2 // 5)
                pixels[(top + rows * cell + y) * width + left + x] = faded
    return width, height, rows, pixels


def write_tga(path, width, height, pixels):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for (r, g, b, a) in pixels:
        body += bytes((b, g, r, a))
    with open(path, "wb") as out:
        out.write(header + bytes(body))


def style_sheet(rows):
    width, height = COLUMNS, 2 * rows

    def region(index, disabled):
        col, row = index % COLUMNS, index // COLUMNS + (rows if disabled else 0)
        return "%.4f%% %.4f%% %.4f%% %.4f%%" % (100.0 * col / width, 100.0 * row / height,
                                                100.0 * (col + 1) / width, 100.0 * (row + 1) / height)

    index_of = {name: i for i, (name, _) in enumerate(ICONS)}
    lines = [
        "/* The icons of menus and toolbars, drawn by tools/guipictures/make_menu_icons.py",
        "   (generated: edit the script, not this file). Every icon class is drawn into",
        "   the menu entries' \"menuitemicon\" and the toolbar buttons' \"toolbarButtonIcon\";",
        "   toolbar icons have a faded \"Disabled\" variant. The atlas \"menuicons-lo.tga\"",
        "   is read as \"menuicons-hi.tga\" above UI scale 1. */",
        "",
    ]
    special = {"dropdownArrow", "removeCross", "checkMark"}
    for name, _ in ICONS:
        if name in special:
            continue
        i = index_of[name]
        lines += [".menuitemicon.%s, .toolbarButtonIcon.%s" % (name, name), "{",
                  "\ticon-decorator: image;",
                  "\ticon-image: menuicons-lo.tga %s;" % region(i, False), "}",
                  ".toolbarButtonIcon.%sDisabled" % name, "{",
                  "\ticon-decorator: image;",
                  "\ticon-image: menuicons-lo.tga %s;" % region(i, True), "}", ""]
    lines += ["/* The check mark of a checked entry, over its icon. */",
              ".menuitemicon.checked0", "{", "\tmark-decorator: image;",
              "\tmark-image: menuicons-lo.tga %s;" % region(index_of["checkMark"], False), "}", "",
              "/* The drop-down arrow of an entry that opens a sub-menu, and the remove box. */",
              "div.dropdown", "{", "\tarrow-decorator: image;",
              "\tarrow-image: menuicons-lo.tga %s;" % region(index_of["dropdownArrow"], False), "}", "",
              "div.menuremove", "{", "\tremove-decorator: image;",
              "\tremove-image: menuicons-lo.tga %s;" % region(index_of["removeCross"], False), "}", ""]
    return "\n".join(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "gui")
    for cell, name in ((24, "menuicons-lo.tga"), (48, "menuicons-hi.tga")):
        width, height, rows, pixels = atlas(cell)
        write_tga(os.path.join(folder, name), width, height, pixels)
    with open(os.path.join(folder, "icons.rcss"), "w", encoding="utf-8", newline="\n") as out:
        out.write(style_sheet(rows))


if __name__ == "__main__":
    main()
