"""Independent reading and writing of TIFF files for the format tests (tifffile).

  tiff_oracle.py pixels PATH [PAGE]
      Writes the page's pixels to standard output: rows top first, samples
      interleaved, every sample little-endian, as shown (signed samples
      offset into the unsigned range, MinIsWhite grey inverted).
  tiff_oracle.py levels PATH
      Writes the size of every level of the first series, "WIDTHxHEIGHT" a
      line (SubIFD pyramids and page pyramids alike).
  tiff_oracle.py make PATH WIDTH HEIGHT SAMPLES BITS [key=value ...]
      Writes a file of the test pattern. Keys: tile=WxH, rowsperstrip=N,
      compression=none|zlib, predictor=1|2, bigtiff=0|1,
      byteorder=little|big, planar=0|1, subifds=N (levels of half size each),
      resolution=PIXELS_PER_CM, signed=1 (the pattern less half the range,
      stored as signed samples), photometric=miniswhite (the pattern
      inverted, stored as MinIsWhite grey), sampleformat=float (the
      pattern as 16-bit floating-point samples), overviews=N (N reduced
      images of half size each in the main chain, NewSubfileType 1, as
      GeoTIFF overviews and libvips page pyramids are stored),
      thumbnail=1 (a reduced page of another shape after the others).
"""
import sys

import numpy
import tifffile


def pattern(width, height, samples, bits):
    y, x, c = numpy.meshgrid(numpy.arange(height), numpy.arange(width), numpy.arange(samples), indexing="ij")
    v = (x * 7 + y * 13 + c * 50) & 0xFF
    if bits > 8:
        return ((v * 257) ^ (x & 0xF)).astype(numpy.uint16)
    return v.astype(numpy.uint8)


def make(path, width, height, samples, bits, options):
    alpha = options.get("alpha") == "1"
    data = pattern(width, height, samples + 1 if alpha else samples, bits)
    kwargs = {"photometric": "rgb" if samples == 3 else "minisblack", "metadata": None}
    if alpha:
        kwargs["extrasamples"] = ["unassalpha"]
    # Stored so that a reader showing the file as meant shows the pattern.
    if options.get("signed") == "1":
        data = (data.astype(numpy.int32) - (128 if bits <= 8 else 32768)).astype(
            numpy.int8 if bits <= 8 else numpy.int16)
    if options.get("photometric") == "miniswhite":
        data = numpy.iinfo(data.dtype).max - data
        kwargs["photometric"] = "miniswhite"
    if options.get("sampleformat") == "float":
        data = data.astype(numpy.float16)
    if options.get("planar") == "1":
        data = numpy.moveaxis(data, 2, 0)
        kwargs["planarconfig"] = "separate"
    elif samples == 1 and not alpha:
        data = data[:, :, 0]
    if "tile" in options:
        w, h = options["tile"].split("x")
        kwargs["tile"] = (int(h), int(w))
    if "rowsperstrip" in options:
        kwargs["rowsperstrip"] = int(options["rowsperstrip"])
    if options.get("compression", "none") != "none":
        kwargs["compression"] = options["compression"]
    if "predictor" in options:
        kwargs["predictor"] = int(options["predictor"])
    if "resolution" in options:
        r = float(options["resolution"])
        kwargs["resolution"] = (r, r)
        kwargs["resolutionunit"] = "CENTIMETER"
    levels = int(options.get("subifds", "0"))
    with tifffile.TiffWriter(path, bigtiff=options.get("bigtiff") == "1",
                             byteorder=">" if options.get("byteorder") == "big" else "<") as tif:
        tif.write(data, subifds=levels or None, **kwargs)
        for level in range(1, levels + 1):
            tif.write(reduced(data, 2 ** level, kwargs), subfiletype=1, **kwargs)
        for level in range(1, int(options.get("overviews", "0")) + 1):
            tif.write(reduced(data, 2 ** level, kwargs), subfiletype=1, **kwargs)
        if options.get("thumbnail") == "1":
            thumb = reduced(data, 2, kwargs)
            tif.write(thumb[..., : thumb.shape[0] // 2, :, :] if thumb.ndim == 3 and "planarconfig" not in kwargs
                      else thumb[..., : thumb.shape[-2] // 2, :], subfiletype=1, **kwargs)


def reduced(data, step, kwargs):
    if data.ndim == 3 and "planarconfig" not in kwargs:
        return data[..., ::step, ::step, :]
    return data[..., ::step, ::step]


def shown(page, data):
    """The samples as the reader under test shows them: signed samples
    offset into the unsigned range of their depth, MinIsWhite grey of the
    losslessly compressed kinds inverted."""
    if data.dtype.kind == "i":
        bits = data.dtype.itemsize * 8
        data = (data.astype(numpy.int64) + (1 << (bits - 1))).astype("u%d" % data.dtype.itemsize)
    if page.photometric == 0 and page.samplesperpixel == 1 and page.compression in (1, 5, 8, 32946) \
            and data.dtype.kind == "u":
        data = numpy.iinfo(data.dtype).max - data
    return data


def pixels(path, page):
    with tifffile.TiffFile(path) as tif:
        p = tif.pages[page]
        data = shown(p, p.asarray())
        if p.planarconfig == 2 and data.ndim == 3:
            data = numpy.moveaxis(data, 0, 2)
        sys.stdout.buffer.write(numpy.ascontiguousarray(data).astype(data.dtype.newbyteorder("<")).tobytes())


def levels(path):
    with tifffile.TiffFile(path) as tif:
        for level in tif.series[0].levels:
            page = level.keyframe
            print("%dx%d" % (page.imagewidth, page.imagelength))


def main(argv):
    if argv[1] == "pixels":
        pixels(argv[2], int(argv[3]) if len(argv) > 3 else 0)
    elif argv[1] == "levels":
        levels(argv[2])
    elif argv[1] == "make":
        options = dict(a.split("=", 1) for a in argv[7:])
        make(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), int(argv[6]), options)
    else:
        sys.exit("unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
