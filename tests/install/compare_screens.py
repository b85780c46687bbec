#!/usr/bin/python3
"""compare_screens.py A.png B.png [LEVELS]: exit 0 when the two pictures
have the same size and their mean difference over all pixels and channels
is at most LEVELS (default 1) of 255; prints the difference."""
import sys

from PIL import Image, ImageChops, ImageStat


def main():
    a = Image.open(sys.argv[1]).convert("RGB")
    b = Image.open(sys.argv[2]).convert("RGB")
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    if a.size != b.size:
        print("sizes differ: %s and %s" % (a.size, b.size))
        return 1
    mean = sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3
    print("mean difference %.3f levels (limit %.1f)" % (mean, limit))
    return 0 if mean <= limit else 1


if __name__ == "__main__":
    sys.exit(main())
