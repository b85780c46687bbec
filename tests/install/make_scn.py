#!/usr/bin/python3
"""make_scn.py OUT.scn: writes a small Leica SCN slide (a classic TIFF of
two 64 x 48 RGB strip images: an overview and one region), whose first
image's description is the maker's XML, the way the desktop recognises the
format by its content."""
import struct
import sys

XML = ('<?xml version="1.0" encoding="utf-8"?>'
       '<scn xmlns="http://www.leica-microsystems.com/scn/2010/10/01">'
       '<collection name="SCN_1_A" sizeX="16000000" sizeY="6000000">'
       '<image name="overview"><device model="Leica SCN400;Leica SCN" version="1.4.0.10000 2011/11/09"/>'
       '<pixels><dimension sizeX="64" sizeY="48" r="0" ifd="0"/></pixels>'
       '<view sizeX="16000000" sizeY="6000000" offsetX="0" offsetY="0" spacingZ="0"/>'
       '<scanSettings><objectiveSettings><objective>0.625</objective></objectiveSettings>'
       '<illuminationSettings><numericalAperture>0.7</numericalAperture>'
       '<illuminationSource>brightfield</illuminationSource></illuminationSettings></scanSettings></image>'
       '<image name="region"><device model="Leica SCN400;Leica SCN" version="1.4.0.10000 2011/11/09"/>'
       '<pixels><dimension sizeX="64" sizeY="48" r="0" ifd="1"/></pixels>'
       '<view sizeX="32000" sizeY="24000" offsetX="1000000" offsetY="1000000" spacingZ="0"/>'
       '<scanSettings><objectiveSettings><objective>20</objective></objectiveSettings>'
       '<illuminationSettings><numericalAperture>0.7</numericalAperture>'
       '<illuminationSource>brightfield</illuminationSource></illuminationSettings></scanSettings></image>'
       '</collection></scn>').encode() + b'\0'
WIDTH, HEIGHT = 64, 48


def pixels(seed):
    return bytes((x * 3 + seed + c * 40 + y) & 0xFF for y in range(HEIGHT) for x in range(WIDTH) for c in range(3))


def ifd(offset, strip, description, next_ifd):
    """One directory at offset; returns its bytes and the offset of its extra data."""
    tags = [(256, 3, 1, WIDTH), (257, 3, 1, HEIGHT), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
            (273, 4, 1, strip), (277, 3, 1, 3), (278, 3, 1, HEIGHT), (279, 4, 1, WIDTH * HEIGHT * 3)]
    if description is not None:
        tags.append((270, 2, len(XML), description))
    tags.sort()
    extra = offset + 2 + 12 * len(tags) + 4
    out = struct.pack('<H', len(tags))
    for tag, kind, count, value in tags:
        if tag == 258:
            out += struct.pack('<HHII', tag, kind, count, extra)
        elif kind == 3:
            out += struct.pack('<HHIHH', tag, kind, count, value, 0)
        else:
            out += struct.pack('<HHII', tag, kind, count, value)
    out += struct.pack('<I', next_ifd)
    return out + struct.pack('<HHH', 8, 8, 8)


def main():
    description = 8
    strip0 = description + len(XML)
    strip1 = strip0 + WIDTH * HEIGHT * 3
    ifd0 = strip1 + WIDTH * HEIGHT * 3
    ifd0 += ifd0 & 1
    first = ifd(ifd0, strip0, description, 0)
    ifd1 = ifd0 + len(first)
    ifd1 += ifd1 & 1
    first = ifd(ifd0, strip0, description, ifd1)
    data = bytearray(b'II*\0' + struct.pack('<I', ifd0) + XML + pixels(1) + pixels(2))
    data += b'\0' * (ifd0 - len(data)) + first
    data += b'\0' * (ifd1 - len(data)) + ifd(ifd1, strip1, None, 0)
    with open(sys.argv[1], 'wb') as out:
        out.write(data)


if __name__ == '__main__':
    main()
