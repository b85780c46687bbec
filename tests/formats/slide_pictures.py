"""Pictures for the slide tests, written as PNG files.

  slide_pictures.py source PATH WIDTH HEIGHT
      A smooth colourful picture with soft-edged shapes, like stained tissue.
  slide_pictures.py label PATH TEXT [qr] [code128]
      A white 600 x 400 label carrying a QR code (python3-qrcode) and/or a
      Code 128 barcode (zint) of the text, and a printed line.
  slide_pictures.py macro PATH WIDTH HEIGHT
      A grey slide overview with a pink smear.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image, ImageDraw, ImageFilter


def source(path, width, height):
    y, x = numpy.mgrid[0:height, 0:width].astype(numpy.float32)
    r = 200 + 40 * numpy.sin(x / 97.0) * numpy.cos(y / 71.0)
    g = 150 + 60 * numpy.sin((x + y) / 131.0)
    b = 190 + 50 * numpy.cos(x / 53.0 - y / 89.0)
    img = Image.fromarray(numpy.clip(numpy.dstack([r, g, b]), 0, 255).astype(numpy.uint8), "RGB")
    draw = ImageDraw.Draw(img)
    rnd = numpy.random.default_rng(7)
    for _ in range(width * height // 4000):
        cx, cy = rnd.integers(0, width), rnd.integers(0, height)
        rad = int(rnd.integers(4, 18))
        col = (int(rnd.integers(60, 140)), int(rnd.integers(20, 90)), int(rnd.integers(120, 200)))
        draw.ellipse([cx - rad, cy - rad, cx + rad, cy + rad], fill=col)
    img.filter(ImageFilter.GaussianBlur(1.5)).save(path)


def label(path, text, kinds):
    img = Image.new("RGB", (600, 400), "white")
    if "qr" in kinds:
        import qrcode
        qr = qrcode.QRCode(border=2, box_size=6)
        qr.add_data(text)
        qr.make(fit=True)
        img.paste(qr.make_image(fill_color="black", back_color="white").convert("RGB"), (20, 20))
    if "code128" in kinds:
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "c.png")
            subprocess.run(["zint", "-b", "20", "--height=40", "--scale=2", "-d", text, "-o", out], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            code = Image.open(out).convert("RGB")
            img.paste(code, (20, 400 - code.size[1] - 20))
    ImageDraw.Draw(img).text((320, 60), "H&E 4um", fill="black")
    img.save(path)


def macro(path, width, height):
    img = Image.new("RGB", (width, height), (200, 200, 205))
    draw = ImageDraw.Draw(img)
    draw.ellipse([width // 3, height // 4, width * 3 // 4, height * 3 // 4], fill=(220, 150, 190))
    img.filter(ImageFilter.GaussianBlur(2)).save(path)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "source":
        source(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif cmd == "label":
        label(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif cmd == "macro":
        macro(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(2)
