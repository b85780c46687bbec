#!/usr/bin/python3
"""Reference thumbnails from independent readers, for the extension's tests.

  thumbnail_references.py svs PATH BOX OUTDIR
      For an SVS slide read by OpenSlide: default.rgb (the slide's own
      thumbnail image fitted into BOX x BOX with PIL and passed through the
      gamma table of 1.8), macro.rgb and label.rgb (its macro and label
      images fitted likewise, no gamma).
  thumbnail_references.py dicom FILE BOX OUTDIR
      default.rgb: the DICOM instance FILE (one level of a series, one
      JPEG frame) taken out with pydicom, decoded with PIL and fitted into
      BOX x BOX. (PIL, not pydicom's pixel_array, decodes the frame: the
      frames hold JFIF YCbCr data although the instance says RGB.)

Each .rgb file holds "WIDTH HEIGHT" on its first line, then the R G B bytes,
rows top first. Sizes are fitted as the extension fits them: the side that
limits takes the box, the other is rounded half away from zero.
"""
import os
import sys

import numpy
from PIL import Image


def fit(width, height, box, source=None):
    sw, sh = source if source else (width, height)
    if box / box > sw / sh:
        return int(box * sw / sh + 0.5), box
    return box, int(box * sh / sw + 0.5)


def gamma_table(gamma):
    i = numpy.arange(256, dtype=numpy.float64)
    return numpy.floor(255.0 * (i / 255.0) ** (1.0 / gamma) + 0.5).astype(numpy.uint8)


def write(path, image):
    image = image.convert("RGB")
    with open(path, "wb") as out:
        out.write(b"%d %d\n" % image.size)
        out.write(image.tobytes())


def fitted(image, box, source=None):
    return image.convert("RGB").resize(fit(image.size[0], image.size[1], box, source), Image.BILINEAR)


def svs(path, box, outdir):
    import openslide

    slide = openslide.OpenSlide(path)
    associated = slide.associated_images
    thumbnail = fitted(associated["thumbnail"], box, slide.dimensions)
    corrected = gamma_table(1.8)[numpy.asarray(thumbnail)]
    write(os.path.join(outdir, "default.rgb"), Image.fromarray(corrected))
    write(os.path.join(outdir, "macro.rgb"), fitted(associated["macro"], box))
    write(os.path.join(outdir, "label.rgb"), fitted(associated["label"], box))


def dicom(path, box, outdir):
    import pydicom

    import io

    from pydicom.encaps import generate_pixel_data_frame

    data = pydicom.dcmread(path)
    frame = next(generate_pixel_data_frame(data.PixelData, int(data.get("NumberOfFrames", 1))))
    write(os.path.join(outdir, "default.rgb"), fitted(Image.open(io.BytesIO(frame)), box))


if __name__ == "__main__":
    {"svs": svs, "dicom": dicom}[sys.argv[1]](sys.argv[2], int(sys.argv[3]), sys.argv[4])
