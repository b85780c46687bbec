#!/usr/bin/python3
"""Checks a TMA CSV file against the slide, independently of the viewer.

usage: tma_csv_oracle.py SLIDE CSV ENCODING CORES ORIGIN_X ORIGIN_Y

CORES is a text file with one line per visible core, in export order:
"grid<TAB>row<TAB>column<TAB>pixel x<TAB>pixel y<TAB>score fields..." where
the pixel centre is measured from the image centre. The script reads the
pixel size with OpenSlide, converts each centre to nanometres (pixels x
nanometres per pixel + origin, rounded half away from zero), reads the CSV
with the csv module in the given encoding and compares every row (within
1 nm). Prints what differs and exits 1; exits 0 when all agree.
"""
import csv
import math
import sys

import openslide


def half_away(value):
    return int(math.floor(value + 0.5)) if value >= 0 else int(math.ceil(value - 0.5))


def main():
    slide_path, csv_path, encoding, cores_path, origin_x, origin_y = sys.argv[1:7]
    slide = openslide.OpenSlide(slide_path)
    nm_x = float(slide.properties[openslide.PROPERTY_NAME_MPP_X]) * 1000.0
    nm_y = float(slide.properties[openslide.PROPERTY_NAME_MPP_Y]) * 1000.0
    codec = {"local": "cp1252", "utf8bom": "utf-8-sig", "utf8": "utf-8"}[encoding]
    raw = open(csv_path, "rb").read()
    if encoding == "utf8bom" and not raw.startswith(b"\xef\xbb\xbf"):
        print("no byte-order mark")
        return 1
    rows = list(csv.reader(raw.decode(codec).splitlines()))
    expected = []
    with open(cores_path, encoding="utf-8") as cores:
        for line in cores.read().splitlines():
            parts = line.split("\t")
            grid, row, column = parts[0], parts[1], parts[2]
            x = half_away(float(parts[3]) * nm_x + int(origin_x))
            y = half_away(float(parts[4]) * nm_y + int(origin_y))
            expected.append((grid, int(row), int(column), y, x, parts[5:]))
    errors = []
    header = rows[0]
    if header[:5] != ["GridID", "CoreY", "CoreX", "PhysY", "PhysX"] or header[-1] != "":
        errors.append("header %r" % header)
    fields = header[5:-1]
    if len(rows) - 1 != len(expected):
        errors.append("%d rows, expected %d" % (len(rows) - 1, len(expected)))
    for got, want in zip(rows[1:], expected):
        grid, row, column, y, x, scores = want
        if got[-1] != "" or len(got) != 6 + len(fields):
            errors.append("row shape %r" % got)
            continue
        if got[0] != grid or int(got[1]) != row or int(got[2]) != column:
            errors.append("core %r, expected %r" % (got[:3], want[:3]))
        if abs(int(got[3]) - y) > 1 or abs(int(got[4]) - x) > 1:
            errors.append("centre %s,%s, expected %d,%d" % (got[3], got[4], y, x))
        if got[5:-1] != scores:
            errors.append("scores %r, expected %r" % (got[5:-1], scores))
    for error in errors[:20]:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
