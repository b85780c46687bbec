#!/usr/bin/python3
"""Writes the expected border boxes of the layout fixtures, as Chromium lays
them out.

Each fixture tests/rocket/fixtures/layout/NAME.rml is turned into an HTML
document with the same style sheet and body, loaded in headless Chromium,
and the getBoundingClientRect() of every element with an id is written to
NAME.csv beside it ("id,x,y,width,height", CSS pixels, viewport 800x600).
The browser window is sized so that the page's innerWidth x innerHeight is
exactly that viewport (a headless window loses some of its height to the
browser's own frame); the page reports its viewport and a mismatch is an
error.
The engine's tests compare their own boxes with these files, so the tests
run without Chromium; run this script again after changing a fixture.

Usage: chromium_boxes.py [--check | --print] [fixture.rml ...]
  --check  compare with the stored CSV files instead of writing them
           (exit status 1 when a box differs by more than one pixel)
  --print  write the boxes to standard output instead (the engine's tests
           use this to compare with Chromium itself when it is installed)
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "layout")

VIEWPORT = (800, 600)
VIEWPORT_ROW = "__viewport"

SCRIPT = """<script>
const rows = ['__viewport,' + window.innerWidth + ',' + window.innerHeight];
for (const e of document.querySelectorAll('[id]')) {
  if (e.id === '__boxes') continue;
  const r = e.getBoundingClientRect();
  rows.push([e.id, r.x, r.y, r.width, r.height].join(','));
}
const pre = document.createElement('pre');
pre.id = '__boxes';
pre.textContent = rows.join('\\n');
document.documentElement.appendChild(pre);
</script>"""


def to_html(rml):
    styles = "\n".join(re.findall(r"<style>(.*?)</style>", rml, re.S))
    body = re.search(r"<body([^>]*)>(.*)</body>", rml, re.S)
    if not body:
        raise ValueError("no body")
    return ("<!DOCTYPE html>\n<html><head><style>html { margin: 0; padding: 0; }</style>"
            "<style>%s</style></head><body%s>%s%s</body></html>"
            % (styles, body.group(1), body.group(2), SCRIPT))


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("chromium is not installed (scripts/setup.sh --chromium)")


# Window size that gives the viewport, found on the first page measured.
_window = None


def run_page(page, window):
    result = subprocess.run(
        [chromium(), "--headless", "--no-sandbox", "--disable-gpu",
         "--hide-scrollbars", "--window-size=%d,%d" % window, "--dump-dom",
         "file://" + page],
        capture_output=True, text=True, timeout=120, check=True)
    found = re.search(r'<pre id="__boxes">(.*?)</pre>', result.stdout, re.S)
    if not found:
        raise RuntimeError("no boxes in Chromium's output for " + page)
    rows = []
    viewport = None
    for line in html.unescape(found.group(1)).splitlines():
        name, *numbers = line.split(",")
        if name == VIEWPORT_ROW:
            viewport = tuple(int(float(n)) for n in numbers)
        else:
            rows.append((name, [float(n) for n in numbers]))
    if viewport is None:
        raise RuntimeError("Chromium reported no viewport for " + page)
    return viewport, rows


def measure(rml_path):
    global _window
    with open(rml_path, encoding="utf-8") as f:
        document = to_html(f.read())
    with tempfile.TemporaryDirectory() as folder:
        page = os.path.join(folder, "page.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(document)
        window = _window or VIEWPORT
        viewport, rows = run_page(page, window)
        if viewport != VIEWPORT and _window is None:
            # The window's frame takes the difference; grow the window by it.
            window = (window[0] + VIEWPORT[0] - viewport[0],
                      window[1] + VIEWPORT[1] - viewport[1])
            viewport, rows = run_page(page, window)
        if viewport != VIEWPORT:
            raise RuntimeError("%s: Chromium's viewport is %dx%d, expected %dx%d"
                               % ((rml_path,) + viewport + VIEWPORT))
        _window = window
    return rows


def read_csv(path):
    rows = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            name, *numbers = line.strip().split(",")
            rows[name] = [float(n) for n in numbers]
    return rows


def main(args):
    check = "--check" in args
    to_stdout = "--print" in args
    files = [a for a in args if not a.startswith("--")] or sorted(
        os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES) if f.endswith(".rml"))
    status = 0
    for rml_path in files:
        rows = measure(rml_path)
        csv_path = os.path.splitext(rml_path)[0] + ".csv"
        if to_stdout:
            for name, box in rows:
                print("%s,%s" % (name, ",".join("%g" % n for n in box)))
            continue
        if check:
            stored = read_csv(csv_path)
            for name, box in rows:
                old = stored.get(name)
                if old is None or max(abs(a - b) for a, b in zip(old, box)) > 1:
                    print("%s: %s is %s, stored %s" % (csv_path, name, box, old))
                    status = 1
            continue
        with open(csv_path, "w", encoding="utf-8") as f:
            f.write("# id,x,y,width,height: border boxes from headless Chromium "
                    "(tests/rocket/tools/chromium_boxes.py)\n")
            for name, box in rows:
                f.write("%s,%s\n" % (name, ",".join("%g" % n for n in box)))
        print("wrote", csv_path, len(rows), "boxes")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
