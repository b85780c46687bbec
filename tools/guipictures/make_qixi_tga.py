#!/usr/bin/python3
"""Draws gui/qixi.tga, the picture that GUI documents show while a slide's
thumbnail is still loading: a glass slide with a label end and a stained
tissue section on a soft grey tile, 128 x 128 pixels, 32-bit uncompressed
true-colour TGA (image type 2), rows top to bottom, transparent outside
the tile's rounded corners.

Run again after changing the drawing; the TGA is kept in the repository so
that a build needs nothing but a copy:
    /usr/bin/python3 tools/guipictures/make_qixi_tga.py [output]
"""
import math
import os
import struct
import sys

SIZE = 128


def inside_rounded(x, y, left, top, right, bottom, radius):
    """Whether the pixel centre lies inside the rounded rectangle."""
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """(red, green, blue, alpha) of the pixel whose centre is (x, y)."""
    if not inside_rounded(x, y, 2, 2, SIZE - 2, SIZE - 2, 14):
        return (0, 0, 0, 0)
    # Tile: grey, a little lighter at the top.
    shade = int(222 - 28 * y / SIZE)
    pixel = (shade, shade, shade + 4, 255)
    # The glass slide, tilted slightly, with its frosted label end.
    angle = math.radians(-12)
    u = (x - 64) * math.cos(angle) - (y - 64) * math.sin(angle)
    v = (x - 64) * math.sin(angle) + (y - 64) * math.cos(angle)
    if abs(u) <= 52 and abs(v) <= 20:
        edge = abs(u) > 50 or abs(v) > 18
        if edge:
            return (120, 140, 160, 255)
        if u < -26:
            return (248, 248, 244, 255)  # label
        # Tissue: a stained ellipse with a darker rim.
        d = ((u - 12) / 28) ** 2 + (v / 13) ** 2
        if d <= 1.0:
            ripple = 0.5 + 0.5 * math.sin(u * 0.7) * math.cos(v * 0.9)
            red = int(196 - 40 * d - 20 * ripple)
            green = int(96 - 30 * d + 10 * ripple)
            blue = int(168 - 20 * d)
            return (red, green, blue, 255)
        return (214, 228, 236, 255)  # glass
    return pixel


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "gui", "qixi.tga")
    # Header: no identifier, no colour map, type 2, 32 bits, 8 alpha bits,
    # top-left origin (bit 5 of the descriptor).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    pixels = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b, a = colour_at(x + 0.5, y + 0.5)
            pixels += bytes((b, g, r, a))
    with open(output, "wb") as f:
        f.write(header)
        f.write(pixels)


if __name__ == "__main__":
    main()
