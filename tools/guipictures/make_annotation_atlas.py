#!/usr/bin/python3
"""Draws the annotation icon atlas that the scene renderer draws icons from:

  annotations-lo.tga  512 x 512, read below UI scale 1.48
  annotations-hi.tga  1024 x 1024, the same at twice the size

Both are 32-bit TGA with alpha, rows top to bottom. Cells, in texels of the
512 x 512 layout (the high-resolution atlas doubles every number):
  pins, flags, place markers (red, green, blue)  row y 95-145, x 3 + 52 i
  count marks (red, blue, green, yellow, white, black)
                                                 row y 159-209, x 3 + 52 i
  sync point A, sync point B                     (-1, 239)-(97, 337),
                                                 (95, 239)-(193, 337)
  edit handle (white inside 5-39, so a tinted
  stretch of it fills an edit frame)             (1, 337)-(43, 379)
Everything else is transparent. The drawings are simple shapes, this
project's own work under the project's licence. The build runs this script
into the program's "gui" folder:
    /usr/bin/python3 tools/guipictures/make_annotation_atlas.py <gui folder>
"""
import math
import os
import struct
import sys

SIDE = 512
RED = (214, 48, 49)
GREEN = (46, 160, 67)
BLUE = (45, 100, 214)
YELLOW = (240, 200, 40)
WHITE = (255, 255, 255)
BLACK = (24, 24, 24)
INK = (30, 30, 30)
SYNC_A = (251, 128, 180)
SYNC_B = (134, 225, 245)


# ---- shapes in layout units: each answers whether a point is inside

def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def segment(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def grown(shape, d):
    """The shape widened by about d in every direction (for outlines)."""
    offsets = [(d * math.cos(a * math.pi / 4), d * math.sin(a * math.pi / 4)) for a in range(8)]
    return lambda x, y: shape(x, y) or any(shape(x + ox, y + oy) for ox, oy in offsets)


# ---- the icons: lists of (shape, colour) painted in order, in a 50-unit cell

# Pins and flags stand on the bottom-left corner of their cell: the
# annotation places that corner on its point, so the needle's tip and the
# foot of the pole lie there. Place markers point at the middle of the
# bottom edge.

def pin(colour):
    head = disc(31, 17, 11)
    needle = segment(3, 47, 26, 23, 3)
    return [(grown(union(head, needle), 1.5), INK), (needle, (150, 150, 150)), (head, colour),
            (disc(27, 13, 3), (255, 255, 255))]


def flag(colour):
    pole = rect(2, 5, 5, 48)
    cloth = triangle((5, 6), (32, 15), (5, 25))
    return [(grown(union(pole, cloth), 1.5), INK), (pole, (120, 90, 60)), (cloth, colour)]


def place(colour):
    top = disc(25, 19, 13)
    tip = triangle((13.5, 24), (36.5, 24), (25, 46))
    return [(grown(union(top, tip), 1.5), INK), (union(top, tip), colour), (disc(25, 19, 5), (255, 255, 255))]


def count(colour):
    ring = INK if colour != BLACK else (235, 235, 235)
    return [(disc(25, 25, 15), ring), (disc(25, 25, 12.5), colour)]


def letter_a(cx, cy, h, w):
    return union(segment(cx - h * 0.35, cy + h / 2, cx, cy - h / 2, w), segment(cx, cy - h / 2, cx + h * 0.35, cy + h / 2, w),
                 segment(cx - h * 0.18, cy + h * 0.1, cx + h * 0.18, cy + h * 0.1, w))


def letter_b(cx, cy, h, w):
    left = cx - h * 0.28
    parts = [segment(left, cy - h / 2, left, cy + h / 2, w)]
    for top, bottom, bulge in ((cy - h / 2, cy, h * 0.22), (cy, cy + h / 2, h * 0.26)):
        mid = (top + bottom) / 2
        r = (bottom - top) / 2
        parts.append(segment(left, top, cx + bulge - r * 0.2, top, w))
        parts.append(segment(left, bottom, cx + bulge - r * 0.2, bottom, w))

        def bow(x, y, mid=mid, r=r, start=cx + bulge - r * 0.2):
            d = math.hypot(x - start, y - mid)
            return x >= start and abs(d - r) <= w / 2
        parts.append(bow)
    return union(*parts)


def sync(colour, letter):
    # A 98-unit cell; the marker stays clear of its edges (the cells overlap).
    return [(disc(49, 49, 40), INK), (disc(49, 49, 37), colour), (letter(49, 49, 40, 7), INK)]


def handle():
    return [(rect(1, 1, 43, 43), (60, 60, 60)), (rect(3, 3, 41, 41), (255, 255, 255))]


def layout():
    """(left, top, width, height, paints) in layout units."""
    cells = []
    for i, (make, colour) in enumerate([(pin, RED), (pin, GREEN), (pin, BLUE), (flag, RED), (flag, GREEN),
                                        (flag, BLUE), (place, RED), (place, GREEN), (place, BLUE)]):
        cells.append((3 + 52 * i, 95, 50, 50, make(colour)))
    for i, colour in enumerate([RED, BLUE, GREEN, YELLOW, WHITE, BLACK]):
        cells.append((3 + 52 * i, 159, 50, 50, count(colour)))
    cells.append((-1, 239, 98, 98, sync(SYNC_A, letter_a)))
    cells.append((95, 239, 98, 98, sync(SYNC_B, letter_b)))
    cells.append((0, 336, 44, 44, handle()))
    return cells


def draw(scale, samples):
    side = SIDE * scale
    pixels = bytearray(side * side * 4)
    for left, top, width, height, paints in layout():
        x0, y0 = max(0, left * scale), max(0, top * scale)
        x1, y1 = min(side, (left + width) * scale), min(side, (top + height) * scale)
        for py in range(y0, y1):
            for px in range(x0, x1):
                r = g = b = a = 0.0
                for sy in range(samples):
                    for sx in range(samples):
                        # Sample position in the cell's own units.
                        x = (px + (sx + 0.5) / samples) / scale - left
                        y = (py + (sy + 0.5) / samples) / scale - top
                        colour = None
                        for shape, c in paints:
                            if shape(x, y):
                                colour = c
                        if colour is not None:
                            r += colour[0]
                            g += colour[1]
                            b += colour[2]
                            a += 1.0
                if a == 0.0:
                    continue
                o = (py * side + px) * 4
                pixels[o:o + 4] = bytes((int(b / a), int(g / a), int(r / a), int(255 * a / (samples * samples))))
    return side, pixels


def write_tga(path, side, pixels):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, side, side, 32, 0x28)
    with open(path, 'wb') as f:
        f.write(header)
        f.write(pixels)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'gui')
    os.makedirs(folder, exist_ok=True)
    for name, scale, samples in (('annotations-lo.tga', 1, 3), ('annotations-hi.tga', 2, 2)):
        side, pixels = draw(scale, samples)
        write_tga(os.path.join(folder, name), side, pixels)


if __name__ == '__main__':
    main()
