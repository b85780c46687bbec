"""The independent side of the count tests.

  count_oracle.py generate FOLDER ORIGIN_X ORIGIN_Y NM_PER_PIXEL WIDTH HEIGHT SEED
      Writes FOLDER/annotations.qixa (30 containers: rectangles, circles and
      closed polygons, nested and overlapping, one named with a comma, a
      quote and a line break; 2,000 count marks of six classes, none within
      a pixel of a container's edge) and FOLDER/events.txt (100 marks added,
      100 moved, 100 deleted, one a line: "add X Y ICON", "move I X Y",
      "delete I"; nanometres, I the mark's place in the list of marks).

  count_oracle.py check FOLDER
      Replays the events on its own list of marks and compares, after the
      start and after each event N, FOLDER/step_NNN.csv (the tracker's CSV)
      with the counts per container and class that numpy's point-in-shape
      tests give, the areas within 0.1 % and, for the last step,
      FOLDER/densities.csv (name, density text) within 0.5 %. Prints each
      difference; exits 1 on any.
"""
import csv
import json
import math
import os
import sys
from xml.sax.saxutils import escape

import numpy as np

ICONS = ["redcount2", "bluecount2", "greencount2", "yellowcount2", "whitecount2", "blackcount2"]
NAMES = ["red", "blue", "green", "yellow", "white", "black"]


def to_pixels(meta, x_nm, y_nm):
    return ((x_nm - meta["ox"]) / meta["nmpp"], (y_nm - meta["oy"]) / meta["nmpp"])


def to_nm(meta, x, y):
    return (int(round(x * meta["nmpp"] + meta["ox"])), int(round(y * meta["nmpp"] + meta["oy"])))


def polygon_contains(vertices, points):
    """Even-odd ray casting of many points against one polygon."""
    v = np.asarray(vertices, dtype=float)
    p = np.asarray(points, dtype=float).reshape(-1, 2)
    inside = np.zeros(len(p), dtype=bool)
    j = len(v) - 1
    for i in range(len(v)):
        xi, yi = v[i]
        xj, yj = v[j]
        crosses = (yi > p[:, 1]) != (yj > p[:, 1])
        with np.errstate(divide="ignore", invalid="ignore"):
            x_at = (xj - xi) * (p[:, 1] - yi) / (yj - yi) + xi
        inside ^= crosses & (p[:, 0] < x_at)
        j = i
    return inside


def edge_distance(vertices, points):
    v = np.asarray(vertices, dtype=float)
    p = np.asarray(points, dtype=float).reshape(-1, 2)
    best = np.full(len(p), np.inf)
    for i in range(len(v)):
        a, b = v[i], v[(i + 1) % len(v)]
        ab = b - a
        t = np.clip(((p - a) @ ab) / max(ab @ ab, 1e-12), 0.0, 1.0)
        d = np.linalg.norm(p - (a + np.outer(t, ab)), axis=1)
        best = np.minimum(best, d)
    return best


def shape_pixels(meta, shape):
    """The shape in pixels, as the library reads it back from nanometres."""
    if shape["kind"] == "circle":
        cx, cy = to_pixels(meta, *shape["centre"])
        return {"kind": "circle", "c": (cx, cy), "r": shape["radius"] / meta["nmpp"]}
    return {"kind": "polygon", "v": [to_pixels(meta, *p) for p in shape["points"]]}


def contains(meta, shape, points):
    s = shape_pixels(meta, shape)
    p = np.asarray(points, dtype=float).reshape(-1, 2)
    if s["kind"] == "circle":
        return np.hypot(p[:, 0] - s["c"][0], p[:, 1] - s["c"][1]) < s["r"]
    return polygon_contains(s["v"], p)


def near_edge(meta, shape, points):
    s = shape_pixels(meta, shape)
    p = np.asarray(points, dtype=float).reshape(-1, 2)
    if s["kind"] == "circle":
        return np.abs(np.hypot(p[:, 0] - s["c"][0], p[:, 1] - s["c"][1]) - s["r"]) < 1.0
    return edge_distance(s["v"], p) < 1.0


def area_mm2(meta, shape):
    if shape["kind"] == "circle":
        r_nm = shape["radius"]
        return math.pi * r_nm * r_nm / 1e12
    v = np.asarray(shape["points"], dtype=float)
    x, y = v[:, 0], v[:, 1]
    return abs(np.dot(x, np.roll(y, -1)) - np.dot(y, np.roll(x, -1))) / 2.0 / 1e12


def make_shapes(meta, rng):
    w, h = meta["width"], meta["height"]
    shapes = []

    def rect(x0, y0, x1, y1):
        return {"kind": "rectangle", "corners": (to_nm(meta, x0, y0), to_nm(meta, x1, y1)),
                "points": [to_nm(meta, x0, y0), to_nm(meta, x1, y0), to_nm(meta, x1, y1), to_nm(meta, x0, y1)]}

    def circle(cx, cy, r):
        return {"kind": "circle", "centre": to_nm(meta, cx, cy), "radius": int(round(r * meta["nmpp"]))}

    def polygon(cx, cy, r):
        n = int(rng.integers(5, 12))
        angles = np.sort(rng.uniform(0, 2 * math.pi, n))
        radii = rng.uniform(0.4 * r, r, n)
        return {"kind": "polygon",
                "points": [to_nm(meta, cx + rr * math.cos(a), cy + rr * math.sin(a)) for a, rr in zip(angles, radii)]}

    for i in range(30):
        cx = rng.uniform(-w / 2 + 300, w / 2 - 300)
        cy = rng.uniform(-h / 2 + 300, h / 2 - 300)
        size = rng.uniform(120, 420)
        kind = i % 3
        if i in (1, 2):  # nested in the first container, a square of 1000 pixels
            cx, cy, size = (i - 1.5) * 300, 0.0, 120
        if i == 4:  # across the first container's edge
            cx, cy, size = 480.0, 100.0, 200
        if i == 0:
            s = rect(-500, -500, 500, 500)
        elif kind == 0:
            s = rect(cx - size, cy - size * 0.7, cx + size, cy + size * 0.7)
        elif kind == 1:
            s = circle(cx, cy, size)
        else:
            s = polygon(cx, cy, size)
        s["name"] = "Zone %d" % i
        shapes.append(s)
    shapes[3]["name"] = 'Tumour, "core"\nleft'
    return shapes


def free_point(meta, shapes, rng):
    w, h = meta["width"], meta["height"]
    while True:
        x, y = rng.uniform(-w / 2, w / 2), rng.uniform(-h / 2, h / 2)
        nm = to_nm(meta, x, y)
        px = to_pixels(meta, *nm)
        if not any(near_edge(meta, s, [px])[0] for s in shapes):
            return nm


def write_state(out, body, title=""):
    out.write("\t<qixviewstate version=\"1\">\n")
    if title:
        out.write("\t\t<title>%s</title>\n" % escape(title))
    out.write(body)
    out.write("\t</qixviewstate>\n")


def generate(folder, ox, oy, nmpp, width, height, seed):
    meta = {"ox": int(ox), "oy": int(oy), "nmpp": float(nmpp), "width": int(width), "height": int(height)}
    rng = np.random.default_rng(int(seed))
    shapes = make_shapes(meta, rng)
    marks = [(free_point(meta, shapes, rng), ICONS[i % 6]) for i in range(2000)]
    with open(os.path.join(folder, "annotations.qixa"), "w", encoding="utf-8") as out:
        out.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<annotations>\n")
        for s in shapes:
            if s["kind"] == "circle":
                body = ("\t\t<annotation type=\"circle\"><x>%d</x><y>%d</y><radius>%d</radius>"
                        "<measuretype>3</measuretype></annotation>\n" % (s["centre"] + (s["radius"],)))
            elif s["kind"] == "rectangle":
                (x1, y1), (x2, y2) = s["corners"]
                body = ("\t\t<annotation type=\"rectangle\"><x1>%d</x1><y1>%d</y1><x2>%d</x2><y2>%d</y2>"
                        "<measuretype>3</measuretype></annotation>\n" % (x1, y1, x2, y2))
            else:
                points = "".join("<point><x>%d</x><y>%d</y></point>" % p for p in s["points"])
                body = ("\t\t<annotation type=\"freehand\"><measuretype>3</measuretype><closed>1</closed>"
                        "<pointlist>%s</pointlist></annotation>\n" % points)
            write_state(out, body, s["name"])
        for (x, y), icon in marks:
            write_state(out, "\t\t<annotation type=\"counter\"><x>%d</x><y>%d</y><icon>%s</icon></annotation>\n"
                        % (x, y, icon))
        out.write("</annotations>\n")
    events = []
    count = len(marks)
    for i in range(100):
        (x, y) = free_point(meta, shapes, rng)
        events.append("add %d %d %s" % (x, y, ICONS[int(rng.integers(0, 6))]))
        count += 1
    for i in range(100):
        (x, y) = free_point(meta, shapes, rng)
        events.append("move %d %d %d" % (int(rng.integers(0, count)), x, y))
    for i in range(100):
        events.append("delete %d" % int(rng.integers(0, count)))
        count -= 1
    with open(os.path.join(folder, "events.txt"), "w") as out:
        out.write("\n".join(events) + "\n")
    with open(os.path.join(folder, "shapes.json"), "w") as out:
        json.dump({"meta": meta, "shapes": shapes, "marks": marks}, out)


def expected_rows(meta, shapes, marks):
    """{name: (area or None, [count per class])}; the uncategorised row under None."""
    if marks:
        points = np.array([to_pixels(meta, *m[0]) for m in marks])
        classes = np.array([ICONS.index(m[1]) for m in marks])
    else:
        points, classes = np.zeros((0, 2)), np.zeros(0, dtype=int)
    anywhere = np.zeros(len(marks), dtype=bool)
    rows = {}
    for s in shapes:
        inside = contains(meta, s, points) if len(marks) else anywhere
        anywhere |= inside
        rows[s["name"]] = (area_mm2(meta, s), np.bincount(classes[inside], minlength=6))
    rows[None] = (None, np.bincount(classes[~anywhere], minlength=6))
    return rows


def compare(path, meta, shapes, marks, problems):
    expected = expected_rows(meta, shapes, marks)
    with open(path, newline="", encoding="utf-8-sig") as f:
        table = list(csv.reader(f))
    header, body = table[0], table[1:]
    present = [c for c in range(6) if any(expected[n][1][c] for n in expected)]
    if header[2:] != [NAMES[c] for c in present]:
        problems.append("%s: header %s" % (path, header))
        return
    seen = set()
    for line in body:
        name = line[0]
        key = None if line[1] == "" and name not in expected else name
        if key not in expected:
            problems.append("%s: unknown row %r" % (path, name))
            continue
        seen.add(key)
        area, counts = expected[key]
        got = [int(v) if v else 0 for v in line[2:]]
        if got != [int(counts[c]) for c in present]:
            problems.append("%s: %r counts %s, expected %s" % (path, name, got, [int(counts[c]) for c in present]))
        if area is not None and abs(float(line[1]) - area) > 0.001 * area:
            problems.append("%s: %r area %s, expected %.6f" % (path, name, line[1], area))
    for key, (area, counts) in expected.items():
        if counts.sum() and key not in seen:
            problems.append("%s: row %r missing" % (path, key))
    return expected


def check(folder):
    with open(os.path.join(folder, "shapes.json")) as f:
        data = json.load(f)
    meta, shapes = data["meta"], data["shapes"]
    marks = [(tuple(m[0]), m[1]) for m in data["marks"]]
    with open(os.path.join(folder, "events.txt")) as f:
        events = [line.split() for line in f if line.strip()]
    problems = []
    compare(os.path.join(folder, "step_000.csv"), meta, shapes, marks, problems)
    for n, event in enumerate(events, start=1):
        if event[0] == "add":
            marks.append(((int(event[1]), int(event[2])), event[3]))
        elif event[0] == "move":
            i = int(event[1])
            marks[i] = ((int(event[2]), int(event[3])), marks[i][1])
        else:
            del marks[int(event[1])]
        compare(os.path.join(folder, "step_%03d.csv" % n), meta, shapes, marks, problems)
        if len(problems) > 20:
            break
    expected = expected_rows(meta, shapes, marks)
    with open(os.path.join(folder, "densities.csv"), newline="", encoding="utf-8") as f:
        for name, text in csv.reader(f):
            area, counts = expected.get(name, (None, None))
            if area is None:
                continue
            want = counts.sum() / area
            got = float(text.split("/")[0]) if "/" in text else float(text or 0)
            if abs(got - want) > 0.005 * max(want, 1e-9):
                problems.append("density of %r: %s, expected %.3f" % (name, text, want))
    for p in problems[:20]:
        print(p)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(*sys.argv[2:9])
        sys.exit(0)
    sys.exit(check(sys.argv[2]))
