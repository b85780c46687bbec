#!/usr/bin/python3
"""Draws the program's icon for the desktop's icon theme:

  <folder>/<N>x<N>/apps/<name>.png   for N in 16, 22, 24, 32, 48, 64, 128, 256

Each is an 8-bit RGBA PNG: the logo of the empty pane (make_pane_pictures.py:
a lens ring over a tilted glass slide) on a dark rounded tile, drawn anew at
every size with 4 x 4 samples a pixel (below 48 pixels the logo's thin
parts are drawn thicker, so that they stay visible). The drawing is this
project's own work, under the project's licence. The build runs it into its
icon folder, which the install copies to share/icons/hicolor:
    /usr/bin/python3 tools/guipictures/make_app_icon.py <folder> <name>
It needs only Python 3.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pane_pictures import TEAL, clamp, inside_rounded  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLES = 4
TILE_TOP = (58, 70, 84)
TILE_BOTTOM = (30, 38, 48)


def logo(u, v, bold):
    """The logo in a 512-unit square centred on (256, 256): (r, g, b, a)."""
    cx, cy = 256.0, 256.0
    pixel = None
    angle = math.radians(-10)
    x = (u - cx) * math.cos(angle) - (v - cy) * math.sin(angle)
    y = (u - cx) * math.sin(angle) + (v - cy) * math.cos(angle)
    edge = 5 + 14 * bold
    if abs(x) <= 200 and abs(y) <= 62 + 8 * bold:
        if abs(x) > 200 - edge or abs(y) > 62 + 8 * bold - edge:
            pixel = (150, 170, 186)
        elif x < -110:
            pixel = (246, 246, 240)
        else:
            d = ((x - 40) / 120) ** 2 + (y / 42) ** 2
            if d <= 1.0:
                ripple = 0.5 + 0.5 * math.sin(x * 0.21) * math.cos(y * 0.27)
                pixel = (clamp(200 - 50 * d - 24 * ripple), clamp(98 - 34 * d + 12 * ripple), clamp(170 - 24 * d))
            else:
                pixel = (214, 228, 236)
    r = math.hypot(u - cx, v - cy)
    width = 18 + 22 * bold
    if 158 - width <= r <= 158 + 4 * bold:
        pixel = TEAL
    return pixel


def icon_pixel(size, px, py):
    """One pixel of the icon of the given size, averaged over its samples."""
    bold = 1.0 if size < 48 else 0.0
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            # The tile fills the icon's square; units of 512 across it.
            u = (px + (sx + 0.5) / SAMPLES) * 512.0 / size
            v = (py + (sy + 0.5) / SAMPLES) * 512.0 / size
            if not inside_rounded(u, v, 8, 8, 504, 504, 96):
                continue
            colour = logo(u, v, bold)
            if colour is None:
                t = v / 512.0
                colour = tuple(TILE_TOP[i] + (TILE_BOTTOM[i] - TILE_TOP[i]) * t for i in range(3))
            for i in range(3):
                total[i] += colour[i]
            total[3] += 1
    if total[3] == 0:
        return (0, 0, 0, 0)
    n = total[3]
    return (clamp(total[0] / n), clamp(total[1] / n), clamp(total[2] / n), clamp(255 * n / SAMPLES ** 2))


def write_png(path, size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    for y in range(size):
        raw.append(0)  # no filter
        for x in range(size):
            raw += bytes(pixels[y * size + x])
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".new"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_app_icon.py <folder> <name>")
    folder, name = sys.argv[1], sys.argv[2]
    for size in SIZES:
        pixels = [icon_pixel(size, x, y) for y in range(size) for x in range(size)]
        write_png(os.path.join(folder, "%dx%d" % (size, size), "apps", name + ".png"), size, pixels)


if __name__ == "__main__":
    main()
