#!/usr/bin/python3
"""Draws the pictures of the on-view widgets into gui/widgets-lo.tga (UI
scale 1) and gui/widgets-hi.tga (twice the size): the rotation ring and its
marker, the joystick's circle and knob, the focus arrows, the bird's-eye and
mirror buttons and the history arrows (enabled and disabled). The cells
named in gui/widgets.rcss are fixed: change both together.

  make_widget_pictures.py [GUI_FOLDER]
"""
import os
import sys

from PIL import Image, ImageDraw

LIGHT = (214, 222, 232, 255)
ACCENT = (74, 163, 255, 255)
DIM = (120, 128, 140, 255)

# name: (x, y, w, h) in pixels at scale 1.
CELLS = {
    "ring": (0, 0, 40, 40),
    "marker": (40, 0, 10, 10),
    "circle": (64, 0, 56, 56),
    "knob": (128, 0, 32, 32),
    "up": (160, 0, 16, 10),
    "down": (160, 16, 16, 10),
    "bird": (176, 0, 18, 18),
    "mirror": (200, 0, 18, 18),
    "left": (0, 64, 24, 24),
    "right": (24, 64, 24, 24),
    "leftDisabled": (48, 64, 24, 24),
    "rightDisabled": (72, 64, 24, 24),
}
SIZE = (256, 128)


def draw(scale):
    big = 4 * scale
    image = Image.new("RGBA", (SIZE[0] * big, SIZE[1] * big), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)

    def box(name):
        x, y, w, h = CELLS[name]
        return x * big, y * big, w * big, h * big

    x, y, w, h = box("ring")
    c, r = (x + w / 2, y + h / 2), 15 * big
    d.ellipse([c[0] - r - 2 * big, c[1] - r - 2 * big, c[0] + r + 2 * big, c[1] + r + 2 * big], fill=LIGHT)
    d.ellipse([c[0] - r + 2 * big, c[1] - r + 2 * big, c[0] + r - 2 * big, c[1] + r - 2 * big], fill=(0, 0, 0, 0))
    for k in range(4):
        import math
        a = k * math.pi / 2
        d.line([c[0] + (r - 4 * big) * math.cos(a), c[1] + (r - 4 * big) * math.sin(a),
                c[0] + (r - 2 * big) * math.cos(a), c[1] + (r - 2 * big) * math.sin(a)], fill=LIGHT, width=big)
    x, y, w, h = box("marker")
    d.ellipse([x, y, x + w - 1, y + h - 1], fill=ACCENT)
    x, y, w, h = box("circle")
    d.ellipse([x, y, x + w - 1, y + h - 1], fill=(214, 222, 232, 60), outline=LIGHT, width=2 * big)
    x, y, w, h = box("knob")
    d.ellipse([x + big, y + big, x + w - big, y + h - big], fill=ACCENT, outline=(255, 255, 255, 255), width=2 * big)
    x, y, w, h = box("up")
    d.polygon([(x + w / 2, y), (x + w, y + h), (x, y + h)], fill=LIGHT)
    x, y, w, h = box("down")
    d.polygon([(x, y), (x + w, y), (x + w / 2, y + h)], fill=LIGHT)
    x, y, w, h = box("bird")
    d.ellipse([x + 2 * big, y + 5 * big, x + w - 2 * big, y + h - 5 * big], outline=LIGHT, width=2 * big)
    d.ellipse([x + 7 * big, y + 7 * big, x + w - 7 * big, y + h - 7 * big], fill=LIGHT)
    x, y, w, h = box("mirror")
    d.polygon([(x + 8 * big, y + 2 * big), (x + 8 * big, y + h - 2 * big), (x + big, y + h - 2 * big)], fill=LIGHT)
    d.polygon([(x + 10 * big, y + 2 * big), (x + 10 * big, y + h - 2 * big), (x + w - big, y + h - 2 * big)],
              outline=LIGHT, width=big)
    for name, colour, left in (("left", LIGHT, True), ("right", LIGHT, False), ("leftDisabled", DIM, True),
                               ("rightDisabled", DIM, False)):
        x, y, w, h = box(name)
        if left:
            d.polygon([(x + 5 * big, y + h / 2), (x + w - 6 * big, y + 4 * big), (x + w - 6 * big, y + h - 4 * big)],
                      fill=colour)
        else:
            d.polygon([(x + w - 5 * big, y + h / 2), (x + 6 * big, y + 4 * big), (x + 6 * big, y + h - 4 * big)],
                      fill=colour)
    return image.resize((SIZE[0] * scale, SIZE[1] * scale), Image.LANCZOS)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "gui")
    draw(1).save(os.path.join(folder, "widgets-lo.tga"))
    draw(2).save(os.path.join(folder, "widgets-hi.tga"))


if __name__ == "__main__":
    main()
