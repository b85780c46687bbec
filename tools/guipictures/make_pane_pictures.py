#!/usr/bin/python3
"""Draws the pictures of panes that have nothing of their own to show:

  gui/logos.tga       512 x 512, 32-bit TGA with alpha: the centred logo in
                      rows 0..354 (a glass slide under a lens ring), a badge
                      in rows 355..445 and columns 0..209, and the corner
                      strip in the bottom 42 rows (470..511);
  gui/working.tga     256 x 256, 32-bit TGA with alpha: the loading sprite,
                      a 4 x 4 sheet of 64 x 64 cells in row order, a ring of
                      twelve dots whose bright head moves one step per cell;
  gui/background.bmp  128 x 128, 24-bit BMP: a dark slate gradient.

The rows and columns of the regions are those the viewer's quads sample;
the drawings themselves are this project's own work, under the project's
licence. The files are kept in the repository, so that a build needs only
a copy. Run again after changing the drawing:
    /usr/bin/python3 tools/guipictures/make_pane_pictures.py [gui folder]
"""
import math
import os
import struct
import sys

TEAL = (40, 150, 160)
INK = (236, 240, 244)


def clamp(v):
    return max(0, min(255, int(round(v))))


def inside_rounded(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def blend(under, over):
    """Source-over of two (r, g, b, a) pixels."""
    a = over[3] / 255.0
    b = under[3] / 255.0
    out_a = a + b * (1 - a)
    if out_a <= 0:
        return (0, 0, 0, 0)
    rgb = [(over[i] * a + under[i] * b * (1 - a)) / out_a for i in range(3)]
    return (clamp(rgb[0]), clamp(rgb[1]), clamp(rgb[2]), clamp(out_a * 255))


def logo_pixel(x, y):
    """The centred logo: a lens ring over a tilted glass slide (rows 0..354)."""
    cx, cy = 256.0, 177.5
    pixel = (0, 0, 0, 0)
    r = math.hypot(x - cx, y - cy)
    # The glass slide with a label end and a stained section.
    angle = math.radians(-10)
    u = (x - cx) * math.cos(angle) - (y - cy) * math.sin(angle)
    v = (x - cx) * math.sin(angle) + (y - cy) * math.cos(angle)
    if abs(u) <= 200 and abs(v) <= 62:
        if abs(u) > 195 or abs(v) > 57:
            pixel = (150, 170, 186, 255)
        elif u < -110:
            pixel = (246, 246, 240, 255)
        else:
            d = ((u - 40) / 120) ** 2 + (v / 42) ** 2
            if d <= 1.0:
                ripple = 0.5 + 0.5 * math.sin(u * 0.21) * math.cos(v * 0.27)
                pixel = (clamp(200 - 50 * d - 24 * ripple), clamp(98 - 34 * d + 12 * ripple), clamp(170 - 24 * d), 255)
            else:
                pixel = (214, 228, 236, 235)
    # The lens ring.
    if 140 <= r <= 158:
        edge = min(r - 140, 158 - r)
        pixel = blend(pixel, TEAL + (clamp(255 * min(1.0, edge / 1.5)),))
    return pixel


def badge_pixel(x, y):
    """The badge: a teal pill in rows 355..445, columns 0..209."""
    if inside_rounded(x, y, 4, 359, 206, 442, 38):
        stripe = (int(x) // 14) % 2 == 0 and 380 <= y <= 421 and 40 <= x <= 170
        return INK + (255,) if stripe else TEAL + (255,)
    return (0, 0, 0, 0)


def strip_pixel(x, y):
    """The corner strip: a light bar with a teal mark at its left (rows 470..511)."""
    if not inside_rounded(x, y, 2, 472, 510, 510, 12):
        return (0, 0, 0, 0)
    if math.hypot(x - 26, y - 491) <= 13:
        return TEAL + (255,)
    if 52 <= x <= 496 and 484 <= y <= 498 and (int(x) // 9) % 3 != 2:
        return (70, 84, 98, 255)
    return INK + (235,)


def logos(x, y):
    if y < 355:
        return logo_pixel(x, y)
    if y < 446:
        return badge_pixel(x, y) if x < 210 else (0, 0, 0, 0)
    if y >= 470:
        return strip_pixel(x, y)
    return (0, 0, 0, 0)


def working(x, y):
    """Cell k of the 4 x 4 sheet: twelve dots, the head at step k."""
    cell = 64
    k = (int(y) // cell) * 4 + int(x) // cell
    lx = x - (int(x) // cell) * cell - cell / 2.0
    ly = y - (int(y) // cell) * cell - cell / 2.0
    pixel = (0, 0, 0, 0)
    for dot in range(12):
        a = 2 * math.pi * dot / 12 - math.pi / 2
        dx, dy = 22 * math.cos(a), 22 * math.sin(a)
        d = math.hypot(lx - dx, ly - dy)
        if d <= 5.5:
            # The head is dot (k * 12 / 16); the tail fades behind it.
            head = k * 12.0 / 16.0
            behind = (head - dot) % 12
            level = max(0.18, 1.0 - behind / 8.0)
            cover = clamp(255 * min(1.0, 5.5 - d) * level)
            pixel = INK + (cover,)
    return pixel


def background(x, y):
    t = y / 127.0
    shade = 1.0 - 0.25 * (((x - 64) / 64.0) ** 2)
    return (clamp((38 - 16 * t) * shade), clamp((46 - 18 * t) * shade), clamp((56 - 20 * t) * shade))


def write_tga(path, size, pixel_fn):
    # No identifier, no colour map, type 2, 32 bits, 8 alpha bits, rows top to bottom.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, size, size, 32, 0x28)
    data = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, b, a = pixel_fn(x + 0.5, y + 0.5)
            data += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(header + data)


def write_bmp(path, size, pixel_fn):
    row = size * 3
    pad = (4 - row % 4) % 4
    image = bytearray()
    for y in reversed(range(size)):  # bottom-up rows
        for x in range(size):
            r, g, b = pixel_fn(x + 0.5, y + 0.5)
            image += bytes((b, g, r))
        image += b"\0" * pad
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + image)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "gui")
    write_tga(os.path.join(folder, "logos.tga"), 512, logos)
    write_tga(os.path.join(folder, "working.tga"), 256, working)
    write_bmp(os.path.join(folder, "background.bmp"), 128, background)


if __name__ == "__main__":
    main()
