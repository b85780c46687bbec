"""Reference values of slides read by OpenSlide, for the SVS and SCN tests.

  svs_oracle.py props PATH
      One "key=value" a line: levels, level<i> (WIDTHxHEIGHT), downsample<i>,
      mpp-x, mpp-y, objective, vendor, associated (names joined by ",").
  svs_oracle.py region PATH LEVEL X Y W H
      The level's pixels of the rectangle at level coordinates (X, Y), rows
      top first, R G B bytes. The level-0 position handed to OpenSlide is
      X and Y times the level's downsample, so callers pick positions where
      that product is a whole number.
  svs_oracle.py associated PATH NAME
      WIDTH HEIGHT on the first line, then the associated image's R G B bytes.
"""
import sys

import openslide


def props(path):
    s = openslide.OpenSlide(path)
    p = s.properties
    out = ["levels=%d" % s.level_count]
    for i, (w, h) in enumerate(s.level_dimensions):
        out.append("level%d=%dx%d" % (i, w, h))
        out.append("downsample%d=%.17g" % (i, s.level_downsamples[i]))
    out.append("mpp-x=%s" % p.get(openslide.PROPERTY_NAME_MPP_X, ""))
    out.append("mpp-y=%s" % p.get(openslide.PROPERTY_NAME_MPP_Y, ""))
    out.append("objective=%s" % p.get(openslide.PROPERTY_NAME_OBJECTIVE_POWER, ""))
    out.append("vendor=%s" % p.get(openslide.PROPERTY_NAME_VENDOR, ""))
    out.append("associated=%s" % ",".join(sorted(s.associated_images.keys())))
    sys.stdout.write("\n".join(out) + "\n")


def region(path, level, x, y, w, h):
    s = openslide.OpenSlide(path)
    ds = s.level_downsamples[level]
    img = s.read_region((round(x * ds), round(y * ds)), level, (w, h)).convert("RGB")
    sys.stdout.buffer.write(img.tobytes())


def associated(path, name):
    s = openslide.OpenSlide(path)
    img = s.associated_images[name].convert("RGB")
    sys.stdout.buffer.write(("%d %d\n" % img.size).encode())
    sys.stdout.buffer.write(img.tobytes())


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "props":
        props(sys.argv[2])
    elif cmd == "region":
        region(sys.argv[2], *map(int, sys.argv[3:8]))
    elif cmd == "associated":
        associated(sys.argv[2], sys.argv[3])
    else:
        sys.exit(2)
