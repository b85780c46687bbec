"""Reference numbers for the graph tests, read with OpenSlide and numpy.

  graph_oracle.py SLIDE OUTPUT rect X Y W H
      level-0 region's histogram: 3 lines of 256 counts (red, green, blue)
  graph_oracle.py SLIDE OUTPUT poly X1,Y1 X2,Y2 ...
      the same for the pixels inside the closed polygon (PIL's mask)
  graph_oracle.py SLIDE OUTPUT whole SIZE
      the whole level 0 reduced by PIL's area filter so that its longer
      side is SIZE, then its histogram
  graph_oracle.py SLIDE OUTPUT row X Y W
      W pixels of row Y from X: 3 lines of W levels (red, green, blue)
  graph_oracle.py SLIDE OUTPUT lut X Y W H GAMMA BRIGHTNESS CONTRAST TABLE
      the region mapped through TABLE (a file of 3 lines of 256 levels,
      red, green, blue): W*H*3 bytes, rows top to bottom

Transparent pixels are composed over white, as the slide reader does. Exits
2 when OpenSlide, numpy or PIL is missing.
"""
import sys

try:
    import numpy
    import openslide
    from PIL import Image, ImageDraw
except ImportError as error:
    print(error, file=sys.stderr)
    sys.exit(2)


def region(slide, x, y, w, h):
    rgba = slide.read_region((x, y), 0, (w, h))
    white = Image.new("RGBA", rgba.size, (255, 255, 255, 255))
    return numpy.asarray(Image.alpha_composite(white, rgba).convert("RGB"))


def histograms(pixels):
    return [numpy.bincount(pixels[..., c].ravel(), minlength=256)[:256] for c in range(3)]


def write_lines(path, rows):
    with open(path, "w") as out:
        for row in rows:
            out.write(" ".join(str(int(v)) for v in row) + "\n")


def main():
    path, output, mode = sys.argv[1:4]
    args = sys.argv[4:]
    slide = openslide.OpenSlide(path)
    if mode == "rect":
        x, y, w, h = map(int, args)
        write_lines(output, histograms(region(slide, x, y, w, h)))
    elif mode == "poly":
        points = [tuple(float(v) for v in a.split(",")) for a in args]
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        x0, y0 = int(min(xs)), int(min(ys))
        x1, y1 = int(max(xs)) + 1, int(max(ys)) + 1
        pixels = region(slide, x0, y0, x1 - x0, y1 - y0)
        mask = Image.new("L", (x1 - x0, y1 - y0), 0)
        ImageDraw.Draw(mask).polygon([(px - x0, py - y0) for px, py in points], fill=1)
        inside = numpy.asarray(mask).astype(bool)
        write_lines(output, histograms(pixels[inside][numpy.newaxis, ...]))
    elif mode == "whole":
        size = int(args[0])
        w, h = slide.dimensions
        picture = Image.fromarray(region(slide, 0, 0, w, h))
        factor = size / max(w, h)
        picture = picture.resize((max(1, round(w * factor)), max(1, round(h * factor))), Image.BOX)
        write_lines(output, histograms(numpy.asarray(picture)))
    elif mode == "row":
        x, y, w = map(int, args)
        pixels = region(slide, x, y, w, 1)[0]
        write_lines(output, [pixels[:, c] for c in range(3)])
    elif mode == "lut":
        x, y, w, h = map(int, args[:4])
        with open(args[7]) as table_file:
            tables = [numpy.array([int(v) for v in line.split()], dtype=numpy.uint8) for line in table_file]
        pixels = region(slide, x, y, w, h)
        mapped = numpy.stack([tables[c][pixels[..., c]] for c in range(3)], axis=-1)
        with open(output, "wb") as out:
            out.write(mapped.astype(numpy.uint8).tobytes())
    else:
        print("unknown mode " + mode, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
