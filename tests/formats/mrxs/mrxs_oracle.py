#!/usr/bin/python3
"""Reads a region of an MRXS slide with OpenSlide, as the independent check
of the reader's tests.

  mrxs_oracle.py SLIDE LEVEL X Y WIDTH HEIGHT

X and Y are level-0 pixels, WIDTH and HEIGHT pixels of the level; prints the
region's RGBA bytes, rows top to bottom.
"""
import sys

import openslide


def main():
    slide, level, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:7])
    region = openslide.OpenSlide(slide).read_region((x, y), level, (width, height)).convert("RGBA")
    sys.stdout.buffer.write(region.tobytes())


if __name__ == "__main__":
    main()
