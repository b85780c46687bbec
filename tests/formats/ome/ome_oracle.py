"""Independent reading and writing of OME-TIFF files for the format tests
(tifffile; libtiff's tiffcp decompresses what tifffile cannot decode without
its optional codecs, such as LZW).

  ome_oracle.py pages PATH
      Every top-level page, in file order, to standard output: a header of
      four little-endian 32-bit words (width, height, samples, bytes per
      sample), then the rows top first, samples interleaved, each sample
      little-endian and taken as stored (signed samples as their two's
      complement bytes).
  ome_oracle.py levels PATH
      The same for every resolution level of the first series.
  ome_oracle.py series PATH
      The planes of the first series as tifffile assembles it (for a
      multi-file set, from the files its OME-XML names), one after another
      in the order of its array's leading axes.
  ome_oracle.py make PATH LAYOUT
      Writes an OME-TIFF file described by the JSON file LAYOUT:
        {"bigtiff": false, "byteorder": "<", "description": "<OME ...>",
         "pages": [{"width": W, "height": H, "samples": 1, "dtype": "uint8",
                    "seed": 0, "tile": [TH, TW] or null,
                    "compression": "none" or "zlib", "subifds": 0,
                    "extratags": [[CODE, TYPE, COUNT, VALUE or [VALUES]], ...]}, ...]}
      The description goes into the first page. Pixels are the pattern of
      pattern() below; a page with subifds N gets N levels of half size.
  ome_oracle.py imwrite PATH AXES SIZES...
      Writes an OME-TIFF file with tifffile's own OME writer: one image of
      the axes (ending in "YX", e.g. "ZCYX") and sizes (one each), page k of
      the pattern with seed k; tifffile describes its planes by one TiffData
      with a PlaneCount.
  ome_oracle.py regions PATH COUNT SEED SIZE [LEVEL]
      Times COUNT random SIZE x SIZE regions of the first series' level
      (0, the first page, unless given), read tile by tile, inside this
      process; prints the mean seconds per region.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

import numpy
import tifffile


def pattern(width, height, samples, dtype, seed):
    # (x * 7 + y * 13 + c * 50 + seed * 31) mod 256, in 8-bit arithmetic so
    # that large pages stay small in memory.
    xv = ((numpy.arange(width) * 7) & 0xFF).astype(numpy.uint8)[numpy.newaxis, :, numpy.newaxis]
    yv = ((numpy.arange(height) * 13) & 0xFF).astype(numpy.uint8)[:, numpy.newaxis, numpy.newaxis]
    cv = ((numpy.arange(samples) * 50 + seed * 31) & 0xFF).astype(numpy.uint8)[numpy.newaxis, numpy.newaxis, :]
    data = xv + yv + cv
    if numpy.dtype(dtype).itemsize == 2:
        x = (numpy.arange(width) & 0xF).astype(numpy.uint16)[numpy.newaxis, :, numpy.newaxis]
        data = (data.astype(numpy.uint16) * 257) ^ x
    data = data.view(numpy.dtype(dtype))
    return data[:, :, 0] if samples == 1 else data


def emit(data):
    if data.ndim == 2:
        data = data[:, :, numpy.newaxis]
    height, width, samples = data.shape
    out = sys.stdout.buffer
    out.write(numpy.array([width, height, samples, data.dtype.itemsize], dtype="<u4").tobytes())
    out.write(numpy.ascontiguousarray(data).astype(data.dtype.newbyteorder("<")).tobytes())


def readable(path):
    """The path itself, or an uncompressed copy made by libtiff."""
    try:
        with tifffile.TiffFile(path) as tif:
            for page in tif.pages:
                page.asarray()
        return path, None
    except ValueError:
        handle, copy = tempfile.mkstemp(suffix=".tif")
        os.close(handle)
        subprocess.run(["tiffcp", "-c", "none", path, copy], check=True)
        return copy, copy


def pages(path):
    source, temporary = readable(path)
    try:
        with tifffile.TiffFile(source) as tif:
            for page in tif.pages:
                emit(page.asarray())
    finally:
        if temporary:
            os.remove(temporary)


def levels(path):
    with tifffile.TiffFile(path) as tif:
        for level in tif.series[0].levels:
            emit(level.keyframe.asarray())


def series(path):
    with tifffile.TiffFile(path) as tif:
        data = tif.series[0].asarray()
        height, width = tif.series[0].shape[-2:]
        for plane in data.reshape(-1, height, width):
            emit(plane)


def make(path, layout_path):
    with open(layout_path) as f:
        layout = json.load(f)
    with tifffile.TiffWriter(path, bigtiff=layout.get("bigtiff", False), byteorder=layout.get("byteorder", "<")) as tif:
        for index, page in enumerate(layout["pages"]):
            samples = page.get("samples", 1)
            data = pattern(page["width"], page["height"], samples, page.get("dtype", "uint8"), page.get("seed", 0))
            kwargs = {"photometric": "rgb" if samples == 3 else "minisblack", "metadata": None}
            if index == 0:
                kwargs["description"] = layout["description"]
            if page.get("tile"):
                kwargs["tile"] = tuple(page["tile"])
            if page.get("compression", "none") != "none":
                kwargs["compression"] = page["compression"]
            if page.get("extratags"):
                kwargs["extratags"] = [(t[0], t[1], t[2], tuple(t[3]) if isinstance(t[3], list) else t[3], True)
                                       for t in page["extratags"]]
            levels_wanted = page.get("subifds", 0)
            tif.write(data, subifds=levels_wanted or None, **kwargs)
            kwargs.pop("description", None)
            for level in range(1, levels_wanted + 1):
                step = 2 ** level
                tif.write(data[::step, ::step], subfiletype=1, **kwargs)


def imwrite(path, axes, sizes):
    height, width = sizes[-2], sizes[-1]
    planes = [pattern(width, height, 1, "uint8", k) for k in range(int(numpy.prod(sizes[:-2])))]
    data = numpy.stack(planes).reshape(sizes)
    tifffile.imwrite(path, data, metadata={"axes": axes}, photometric="minisblack")


def read_region(page, fh, x, y, size):
    """The SIZE x SIZE region at (x, y) of a tiled page, tile by tile."""
    tile_h, tile_w = page.tilelength, page.tilewidth
    across = (page.imagewidth + tile_w - 1) // tile_w
    region = numpy.empty((size, size, page.samplesperpixel), dtype=page.dtype)
    for ty in range(y // tile_h, (y + size - 1) // tile_h + 1):
        for tx in range(x // tile_w, (x + size - 1) // tile_w + 1):
            index = ty * across + tx
            fh.seek(page.dataoffsets[index])
            data = fh.read(page.databytecounts[index])
            tile = page.decode(data, index)[0].reshape(tile_h, tile_w, page.samplesperpixel)
            x0, y0 = tx * tile_w, ty * tile_h
            ax, ay = max(x, x0), max(y, y0)
            bx, by = min(x + size, x0 + tile_w), min(y + size, y0 + tile_h)
            region[ay - y:by - y, ax - x:bx - x] = tile[ay - y0:by - y0, ax - x0:bx - x0]
    return region


def regions(path, count, seed, size, level=0):
    rng = random.Random(seed)
    with tifffile.TiffFile(path) as tif:
        page = tif.series[0].levels[level].keyframe
        fh = tif.filehandle
        height, width = page.imagelength, page.imagewidth
        started = time.perf_counter()
        for _ in range(count):
            x = rng.randrange(0, width - size)
            y = rng.randrange(0, height - size)
            read_region(page, fh, x, y, size)
        print((time.perf_counter() - started) / count)


def main(argv):
    if argv[1] == "pages":
        pages(argv[2])
    elif argv[1] == "imwrite":
        imwrite(argv[2], argv[3], [int(a) for a in argv[4:]])
    elif argv[1] == "levels":
        levels(argv[2])
    elif argv[1] == "series":
        series(argv[2])
    elif argv[1] == "make":
        make(argv[2], argv[3])
    elif argv[1] == "regions":
        regions(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), int(argv[6]) if len(argv) > 6 else 0)
    else:
        sys.exit("unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
