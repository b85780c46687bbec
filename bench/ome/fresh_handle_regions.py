"""tifffile's side of the regions benchmark on fresh handles:

  fresh_handle_regions.py PATH HANDLES PER SEED SIZE [grid]

Opens the file HANDLES times; each handle reads PER random SIZE x SIZE
regions of the first series' level 0, tile by tile, and is closed. The
open, the reads and the close are timed together, inside this process;
prints the mean seconds per region. The regions are drawn as the regions
command of tests/formats/ome/ome_oracle.py draws them; with "grid", at
whole multiples of SIZE (whole tiles, when SIZE is the tile size).
"""
import random
import sys
import time

import numpy
import tifffile


def read_region(page, fh, x, y, size):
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


def main(path, handles, per, seed, size, grid):
    rng = random.Random(seed)
    started = time.perf_counter()
    for _ in range(handles):
        with tifffile.TiffFile(path) as tif:
            page = tif.series[0].levels[0].keyframe
            fh = tif.filehandle
            for _ in range(per):
                if grid:
                    x = rng.randrange(0, page.imagewidth // size) * size
                    y = rng.randrange(0, page.imagelength // size) * size
                else:
                    x = rng.randrange(0, page.imagewidth - size)
                    y = rng.randrange(0, page.imagelength - size)
                read_region(page, fh, x, y, size)
    print((time.perf_counter() - started) / (handles * per))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
         len(sys.argv) > 6 and sys.argv[6] == "grid")
