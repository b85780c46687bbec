#!/usr/bin/python3
"""Draws the icons of the main toolbar's buttons and writes their style sheet:

  gui/toolbaricons-lo.tga  the icons at UI scale 1 (24 x 24 pixel cells)
  gui/toolbaricons-hi.tga  the same at twice the size, read above UI scale 1
                           (the render interface picks "-hi" for "-lo")
  gui/toolbaricons.rcss    one rule per icon class for the toolbar buttons
                           (".toolbarButtonIcon") and the entries of the
                           toolbar's drop-down menus (".menuitemicon"), the
                           "Disabled" variants, and the two parts of the
                           focus spinner ("focusUp", "focusDown")

The icons that menus share with the toolbar (sync, anno, magSizeM, widgets,
gridCell, titleTag, labelM) stay in make_menu_icons.py; this script draws
the rest with the same shapes and the same atlas layout (8 cells wide, the
faded disabled copies in the lower half). The drawings are simple shapes on
a 24-unit grid, this project's own work under the project's licence. Run
again after changing an icon:
    /usr/bin/python3 tools/guipictures/make_toolbar_icons.py [gui folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_menu_icons as base  # noqa: E402
from make_menu_icons import INK, RED, TEAL, arc, disc, frame, line, rect, ring  # noqa: E402

GREEN = (58, 150, 72)
BLUE = (52, 100, 196)
WHITE = (250, 250, 250)
GREY = (150, 158, 170)


def circle_shape(colour):
    return [(ring(12, 12, 8, 1.8), colour)]


def rectangle_shape(colour):
    return [(frame(4, 6, 20, 18, 1.8), colour)]


def freehand_shape(colour, closed):
    shapes = [(arc(9, 12, 5, 90, 270, 1.8), colour), (arc(15, 12, 5, 270, 90, 1.8), colour),
              (line(9, 7, 15, 7, 1.8), colour)]
    if closed:
        shapes.append((line(9, 17, 15, 17, 1.8), colour))
    return shapes


def pin(colour):
    return [(disc(12, 8, 5), colour), (disc(12, 8, 1.8), WHITE), (line(12, 12, 12, 21, 1.8), INK)]


def flag(colour):
    return [(line(6, 3, 6, 21, 1.8), INK), (rect(6.5, 4, 18, 12), colour)]


def location(colour):
    return [(ring(12, 12, 7, 1.6), colour), (line(12, 2, 12, 7, 1.6), colour), (line(12, 17, 12, 22, 1.6), colour),
            (line(2, 12, 7, 12, 1.6), colour), (line(17, 12, 22, 12, 1.6), colour), (disc(12, 12, 1.6), colour)]


def pencil_on(shapes):
    return shapes + [(line(14, 18, 20, 12, 2.2), INK), (line(20, 12, 21.5, 10.5, 2.2), TEAL)]


def arrow(up):
    if up:
        return [(line(4, 15, 12, 8, 2.2), INK), (line(12, 8, 20, 15, 2.2), INK)]
    return [(line(4, 9, 12, 16, 2.2), INK), (line(12, 16, 20, 9, 2.2), INK)]


ICONS = [
    ("review", [(frame(3, 5, 21, 19), INK), (line(6, 15, 10, 10), TEAL), (line(10, 10, 14, 13), TEAL),
                (line(14, 13, 18, 8), TEAL), (disc(18, 8, 1.6), RED)]),
    ("annoPointer", [(line(5, 19, 16, 8, 2.0), INK), (line(16, 8, 11, 8.5, 2.0), INK), (line(16, 8, 15.5, 13, 2.0), INK),
                     (disc(18, 6, 2.2), RED)]),
    ("annoFreehandW", pencil_on(freehand_shape(TEAL, True))),
    ("annoFreehandLineW", pencil_on(freehand_shape(TEAL, False))),
    ("annoCircleW", pencil_on(circle_shape(TEAL))),
    ("annoRectangleW", pencil_on(rectangle_shape(TEAL))),
    ("annoRuler", [(line(3, 17, 17, 3, 4.0), INK), (line(6, 16, 4.5, 14.5, 1.0), WHITE),
                   (line(9, 13, 7.5, 11.5, 1.0), WHITE), (line(12, 10, 10.5, 8.5, 1.0), WHITE),
                   (line(15, 7, 13.5, 5.5, 1.0), WHITE), (line(5, 21, 21, 5, 1.2), TEAL)]),
    ("annoPinR", pin(RED)),
    ("annoPinG", pin(GREEN)),
    ("annoPinB", pin(BLUE)),
    ("annoFlagR", flag(RED)),
    ("annoFlagG", flag(GREEN)),
    ("annoFlagB", flag(BLUE)),
    ("annoLoc", location(INK)),
    ("annoLocR", location(RED)),
    ("annoLocG", location(GREEN)),
    ("annoLocB", location(BLUE)),
    ("shapeCircleW", circle_shape(TEAL)),
    ("shapeFreehandW", freehand_shape(TEAL, True)),
    ("shapeFreehandLineW", freehand_shape(TEAL, False)),
    ("shapeRectangleW", rectangle_shape(TEAL)),
    ("annoShortcuts", [(frame(3, 6, 21, 18), INK), (rect(6, 9, 9, 11), TEAL), (rect(10.5, 9, 13.5, 11), TEAL),
                       (rect(15, 9, 18, 11), TEAL), (rect(7, 13.5, 17, 15.5), INK)]),
    ("favouriteAnno", [(line(12, 3, 14.5, 9.5, 2.0), TEAL), (line(14.5, 9.5, 21, 10, 2.0), TEAL),
                       (line(21, 10, 16, 14.5, 2.0), TEAL), (line(16, 14.5, 18, 21, 2.0), TEAL),
                       (line(18, 21, 12, 17.5, 2.0), TEAL), (line(12, 17.5, 6, 21, 2.0), TEAL),
                       (line(6, 21, 8, 14.5, 2.0), TEAL), (line(8, 14.5, 3, 10, 2.0), TEAL),
                       (line(3, 10, 9.5, 9.5, 2.0), TEAL), (line(9.5, 9.5, 12, 3, 2.0), TEAL)]),
    ("browse", [(frame(3, 7, 21, 19), INK), (rect(3, 5, 10, 8), INK), (ring(13, 13, 3.5, 1.4), TEAL),
                (line(15.5, 15.5, 18.5, 18.5, 1.8), TEAL)]),
    ("settings", [(ring(12, 12, 7, 2.4), INK), (disc(12, 12, 2.2), TEAL)] +
                 [(line(12 + 7 * dx, 12 + 7 * dy, 12 + 9.5 * dx, 12 + 9.5 * dy, 3.0), INK)
                  for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (0.707, 0.707), (-0.707, 0.707),
                                 (0.707, -0.707), (-0.707, -0.707))]),
    ("imageControls", [(line(5, 4, 5, 20, 1.4), INK), (line(12, 4, 12, 20, 1.4), INK), (line(19, 4, 19, 20, 1.4), INK),
                       (rect(3, 13, 7, 16), TEAL), (rect(10, 7, 14, 10), TEAL), (rect(17, 15, 21, 18), TEAL)]),
    ("info", [(ring(12, 12, 9, 1.6), INK), (disc(12, 7.5, 1.4), TEAL), (rect(11, 10.5, 13, 17), TEAL)]),
    ("slideImage", [(frame(2, 8, 22, 16, 1.4), INK), (rect(3.5, 9.5, 8, 14.5), TEAL), (disc(15, 12, 2.2), GREY)]),
    ("annoList", [(frame(4, 3, 20, 21), INK), (rect(7, 7, 9, 9), TEAL), (rect(11, 7, 17, 8.5), INK),
                  (rect(7, 11, 9, 13), TEAL), (rect(11, 11, 17, 12.5), INK), (rect(7, 15, 9, 17), TEAL),
                  (rect(11, 15, 17, 16.5), INK)]),
    ("count", [(disc(7, 8, 2.2), RED), (disc(15, 6, 2.2), RED), (disc(10, 14, 2.2), RED), (disc(17, 13, 2.2), RED),
               (line(4, 20, 20, 20, 1.6), INK), (line(8, 18, 8, 20, 1.4), INK), (line(16, 18, 16, 20, 1.4), INK)]),
    ("tma", [(ring(6.5, 6.5, 3, 1.3), INK), (ring(12, 6.5, 3, 1.3), INK), (ring(17.5, 6.5, 3, 1.3), INK),
             (ring(6.5, 12, 3, 1.3), INK), (disc(12, 12, 3), TEAL), (ring(17.5, 12, 3, 1.3), INK),
             (ring(6.5, 17.5, 3, 1.3), INK), (ring(12, 17.5, 3, 1.3), INK), (ring(17.5, 17.5, 3, 1.3), INK)]),
    ("newWindow", [(frame(3, 5, 17, 17), INK), (rect(3, 5, 17, 7.5), INK), (frame(9, 11, 21, 21), TEAL),
                   (rect(9, 11, 21, 13.5), TEAL)]),
    ("mapM", [(frame(4, 6, 20, 18), INK), (frame(11, 11, 17, 15, 1.2), TEAL), (line(5, 16, 10, 9), INK)]),
    ("scalebarWhiteSmall", [(rect(3, 13, 21, 15.5), INK), (rect(3, 9.5, 4.5, 15.5), INK), (rect(19.5, 9.5, 21, 15.5), INK),
                            (rect(11.2, 11, 12.8, 15.5), INK)]),
    ("visibilityOn", [(arc(12, 17, 9, 35, 145), INK), (arc(12, 7, 9, 215, 325), INK), (disc(12, 12, 2.6), TEAL)]),
    ("focusUp", arrow(True)),
    ("focusDown", arrow(False)),
]

SPINNER = {"focusUp", "focusDown"}


def style_sheet(rows):
    width, height = base.COLUMNS, 2 * rows

    def region(index, disabled):
        col, row = index % base.COLUMNS, index // base.COLUMNS + (rows if disabled else 0)
        return "%.4f%% %.4f%% %.4f%% %.4f%%" % (100.0 * col / width, 100.0 * row / height,
                                                100.0 * (col + 1) / width, 100.0 * (row + 1) / height)

    lines = [
        "/* The icons of the main toolbar, drawn by tools/guipictures/make_toolbar_icons.py",
        "   (generated: edit the script, not this file). Each icon class is drawn into the",
        "   buttons' \"toolbarButtonIcon\" and the drop-down entries' \"menuitemicon\", with a",
        "   faded \"Disabled\" variant. The atlas \"toolbaricons-lo.tga\" is read as",
        "   \"toolbaricons-hi.tga\" above UI scale 1. */",
        "",
    ]
    for i, (name, _) in enumerate(ICONS):
        if name in SPINNER:
            lines += ["div.%s" % name, "{", "\ticon-decorator: image;",
                      "\ticon-image: toolbaricons-lo.tga %s;" % region(i, False), "}", ""]
            continue
        lines += [".menuitemicon.%s, .toolbarButtonIcon.%s" % (name, name), "{",
                  "\ticon-decorator: image;",
                  "\ticon-image: toolbaricons-lo.tga %s;" % region(i, False), "}",
                  ".toolbarButtonIcon.%sDisabled" % name, "{",
                  "\ticon-decorator: image;",
                  "\ticon-image: toolbaricons-lo.tga %s;" % region(i, True), "}", ""]
    return "\n".join(lines)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "gui")
    base.ICONS = ICONS
    for cell, name in ((24, "toolbaricons-lo.tga"), (48, "toolbaricons-hi.tga")):
        width, height, rows, pixels = base.atlas(cell)
        base.write_tga(os.path.join(folder, name), width, height, pixels)
    with open(os.path.join(folder, "toolbaricons.rcss"), "w", encoding="utf-8", newline="\n") as out:
        out.write(style_sheet(rows))


if __name__ == "__main__":
    main()
