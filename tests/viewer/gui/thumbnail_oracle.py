"""Reference thumbnails for the thumbnail loader's tests.

  thumbnail_oracle.py SLIDE TYPE WIDTH HEIGHT GAMMA OUTPUT

Writes the picture a thumbnail of TYPE ("d" the slide, "m" its macro image,
"l" its label image, falling back to the slide) should show, as WIDTH x
HEIGHT pixels of red, green, blue bytes, rows top to bottom: the slide read
with OpenSlide (tifffile when OpenSlide cannot open it) and scaled with
PIL's area filter, then corrected with GAMMA (each level becomes
255 x (level / 255) ^ (1 / GAMMA); 1 for none). Exits 2 when neither reader can open the slide.
"""
import sys

from PIL import Image


def picture(path, kind):
    try:
        import openslide
        slide = openslide.OpenSlide(path)
        associated = {"m": "macro", "l": "label"}.get(kind)
        if associated in slide.associated_images:
            return slide.associated_images[associated].convert("RGB")
        return slide.read_region((0, 0), 0, slide.dimensions).convert("RGB")
    except Exception:
        import tifffile
        return Image.fromarray(tifffile.imread(path, series=0, level=0)).convert("RGB")


def main():
    path, kind, width, height, gamma, output = sys.argv[1:7]
    try:
        image = picture(path, kind)
    except Exception as error:
        print(error, file=sys.stderr)
        return 2
    image = image.resize((int(width), int(height)), Image.BOX)
    gamma = float(gamma)
    if gamma != 1.0:
        table = [round(255.0 * (level / 255.0) ** (1.0 / gamma)) for level in range(256)]
        image = image.point(table * 3)
    image.save(output, format="ppm")
    return 0


if __name__ == "__main__":
    sys.exit(main())
