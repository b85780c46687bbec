"""Writes the textured OME-TIFF of the regions benchmark (tifffile):

  make_textured_ome.py PATH SIDE

An RGB image of SIDE x SIDE pixels in 256 x 256 deflate tiles, without
reduced levels, whose tiles look like stained tissue: a pink ground of
slowly changing shade, dark purple nuclei and fine grain, so that a tile
compresses about as a scanned one does rather than to nothing. Thirty-two
such tiles are drawn once and repeated over the grid in a scattered order;
every tile is compressed on its own, as a scanner writes them.
"""
import sys

import numpy
import tifffile

TILE = 256
DISTINCT = 32


def xml(side):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<OME xmlns="http://www.openmicroscopy.org/Schemas/OME/2016-06"><Image ID="Image:0" Name="bench">'
            '<Pixels ID="Pixels:0" DimensionOrder="XYZCT" Type="uint8" SizeX="%d" SizeY="%d" SizeC="3" '
            'SizeZ="1" SizeT="1" PhysicalSizeX="0.25" PhysicalSizeY="0.25"><Channel ID="Channel:0:0" '
            'SamplesPerPixel="3"/><TiffData IFD="0" PlaneCount="1"/></Pixels></Image></OME>' % (side, side))


def tissue(seed):
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:TILE, 0:TILE].astype(numpy.float32)
    shade = (numpy.sin(x / (23.0 + seed) + seed) + numpy.cos(y / (31.0 + seed % 7) - seed)) * 12.0
    tile = numpy.empty((TILE, TILE, 3), numpy.float32)
    for c, base in enumerate((226.0, 168.0, 206.0)):
        tile[:, :, c] = base + shade * (1.0 if c != 1 else 1.4)
    for _ in range(40):
        cx, cy = rng.uniform(0, TILE, 2)
        radius = rng.uniform(3.0, 9.0)
        inside = (x - cx) ** 2 + (y - cy) ** 2 < radius ** 2
        tile[inside] = (96.0, 58.0, 148.0) + rng.normal(0.0, 10.0, 3)
    tile += rng.normal(0.0, 4.0, tile.shape)
    return numpy.clip(tile, 0, 255).astype(numpy.uint8)


def main(path, side):
    tiles = [tissue(seed) for seed in range(DISTINCT)]
    across = (side + TILE - 1) // TILE
    count = across * across

    def order():
        for i in range(count):
            yield tiles[(i * 7 + i // across) % DISTINCT]

    with tifffile.TiffWriter(path, bigtiff=False) as tif:
        tif.write(order(), shape=(side, side, 3), dtype=numpy.uint8, tile=(TILE, TILE), compression="zlib",
                  photometric="rgb", description=xml(side), metadata=None)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
