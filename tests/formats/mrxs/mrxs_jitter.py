#!/usr/bin/python3
"""Measures how well the levels of a jittered synthetic MRXS slide (made by
mrxs_writer.py with "picture") show the true picture, for this reader and
for OpenSlide.

  mrxs_jitter.py FOLDER LEVELS

FOLDER holds slide.mrxs, truth.png and positions.json from the writer and
level0.ppm .. level<LEVELS-1>.ppm: this reader's levels, whose pixel (0, 0)
lies at the smallest field position. Prints, one per line:
  level L ours MEAN P99 openslide MEAN P99
      mean and 99th percentile of the absolute difference (per channel)
      from the true picture reduced by 2^L, over the part of the slide at
      least 64 level-0 pixels inside the picture;
  registered FRACTION
      of the 64 x 64 blocks of level 1, the share whose best-matching shift
      (within 3 pixels) against level 0 reduced by 2 is (0, 0).
"""
import json
import os
import sys

import numpy
import openslide
from PIL import Image

MARGIN = 64


def pixels(image):
    return numpy.asarray(image.convert("RGB"), dtype=numpy.float64)


def errors(image, truth):
    h = min(image.shape[0], truth.shape[0])
    w = min(image.shape[1], truth.shape[1])
    diff = numpy.abs(image[:h, :w] - truth[:h, :w])
    return diff.mean(), numpy.percentile(diff, 99)


def main():
    folder, levels = sys.argv[1], int(sys.argv[2])
    truth = Image.open(os.path.join(folder, "truth.png")).convert("RGB")
    with open(os.path.join(folder, "positions.json")) as f:
        positions = json.load(f)
    ox = min(x for x, _ in positions)
    oy = min(y for _, y in positions)
    slide = openslide.OpenSlide(os.path.join(folder, "slide.mrxs"))
    width, height = truth.size
    ours = [pixels(Image.open(os.path.join(folder, "level%d.ppm" % level))) for level in range(levels)]
    for level in range(1, levels):
        r = 1 << level
        # The compared stage rectangle, in whole pixels of both frames.
        left, top = MARGIN + ox, MARGIN + oy
        right, bottom = width - MARGIN, height - MARGIN
        cw, ch = (right - left) // r, (bottom - top) // r
        box = (left, top, left + cw * r, top + ch * r)
        reduced = pixels(truth.crop(box).reduce(r))
        mine = ours[level][(top - oy) // r:(top - oy) // r + ch, (left - ox) // r:(left - ox) // r + cw]
        theirs = pixels(slide.read_region((left, top), level, (cw, ch)))
        ours_mean, ours_p99 = errors(mine, reduced)
        os_mean, os_p99 = errors(theirs, reduced)
        print("level %d ours %.3f %.3f openslide %.3f %.3f" % (level, ours_mean, ours_p99, os_mean, os_p99))

    base = Image.fromarray(ours[0].astype(numpy.uint8))
    scaled = pixels(base.crop((0, 0, base.size[0] // 2 * 2, base.size[1] // 2 * 2)).reduce(2))
    one = ours[1]
    h = min(scaled.shape[0], one.shape[0])
    w = min(scaled.shape[1], one.shape[1])
    block, reach = 64, 3
    total = registered = 0
    for by in range(reach, h - block - reach, block):
        for bx in range(reach, w - block - reach, block):
            piece = one[by:by + block, bx:bx + block]
            best = None
            for dy in range(-reach, reach + 1):
                for dx in range(-reach, reach + 1):
                    other = scaled[by + dy:by + dy + block, bx + dx:bx + dx + block]
                    e = numpy.abs(piece - other).mean()
                    if best is None or e < best[0]:
                        best = (e, dx, dy)
            total += 1
            registered += best[1] == 0 and best[2] == 0
    print("registered %.4f" % (registered / total if total else 0.0))


if __name__ == "__main__":
    main()
