"""tifffile's side of the regions benchmark on fresh handles:

  fresh_handle_regions.py PATH HANDLES PER SEED SIZE [grid]

Opens the file HANDLES times; each handle reads PER random SIZE x SIZE
regions of the first series' level 0, tile by tile, and is closed. The
open, the reads and the close are timed together, inside this process;
prints the mean seconds per region. The regions are drawn as the regions
command of tests/formats/ome/ome_oracle.py draws them; with "grid", at
whole multiples of SIZE (whole tiles, when SIZE is the tile size).
"""
import os
import random
import sys
import time

import tifffile

# The tile-by-tile region read of the library's OME oracle, so that both
# benchmark sides of tifffile read a region the same way.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "formats", "ome"))
from ome_oracle import read_region  # noqa: E402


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
