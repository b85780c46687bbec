"""Writes old-style JPEG TIFF files (compression 6) for the format tests.

  ojpeg_maker.py PATH WIDTH HEIGHT SAMPLES ROWS [key=value ...]
      A picture of WIDTH x HEIGHT (SAMPLES 1: grey, 3: YCbCr) in strips of
      ROWS rows, each strip coded on its own as a baseline JPEG by Pillow
      and stored as bare entropy-coded data, the tables in the
      JPEGQTables, JPEGDCTables and JPEGACTables tags. Keys:
      subsampling=444|420 (3 samples; 420 unless given),
      interchange=1 (the whole picture as one complete JPEG stream named by
      JPEGInterchangeFormat and its length, which is also the one strip;
      no table tags).

No program writes this layout any more; libtiff still reads it, and its
RGBA reading (tiff2rgba) is the reference the tests compare with.
"""
import io
import struct
import sys

import numpy
from PIL import Image


def picture(width, height, samples):
    y, x = numpy.meshgrid(numpy.arange(height), numpy.arange(width), indexing="ij")
    planes = [((x * 3 + y * 2 + c * 60) % 256) for c in range(samples)]
    # A few sharp edges as well as the ramps.
    planes[0] = numpy.where((x // 9 + y // 7) % 5 == 0, 255 - planes[0], planes[0])
    data = numpy.stack(planes, axis=2).astype(numpy.uint8)
    return data


def encode(data, subsampling):
    mode = "L" if data.shape[2] == 1 else "RGB"
    image = Image.fromarray(data[:, :, 0] if mode == "L" else data, mode)
    out = io.BytesIO()
    options = {"quality": 85, "optimize": False}
    if mode == "RGB":
        options["subsampling"] = 0 if subsampling == "444" else 2
    image.save(out, "JPEG", **options)
    return out.getvalue()


def segments(stream):
    """The marker segments up to SOS, and the entropy-coded data behind it
    (without EOI)."""
    tables = {"dqt": {}, "dht": {}, "sof": None, "sos": None}
    at = 2
    while True:
        marker = stream[at + 1]
        length = struct.unpack_from(">H", stream, at + 2)[0]
        body = stream[at + 4:at + 2 + length]
        if marker == 0xDB:
            k = 0
            while k < len(body):
                tables["dqt"][body[k] & 15] = body[k + 1:k + 65]
                k += 65
        elif marker == 0xC4:
            k = 0
            while k < len(body):
                counts = body[k + 1:k + 17]
                n = sum(counts)
                tables["dht"][(body[k] >> 4, body[k] & 15)] = body[k + 1:k + 17 + n]
                k += 17 + n
        elif marker == 0xC0:
            tables["sof"] = body
        elif marker == 0xDA:
            tables["sos"] = body
            data = stream[at + 2 + length:]
            assert data[-2:] == b"\xff\xd9"
            return tables, data[:-2]
        at += 2 + length


class Writer:
    def __init__(self):
        self.data = bytearray(b"II*\x00\x00\x00\x00\x00")

    def put(self, blob):
        if len(self.data) % 2:
            self.data += b"\x00"
        at = len(self.data)
        self.data += blob
        return at

    def finish(self, entries):
        # entries: (tag, type, values); values that do not fit go out of line.
        sizes = {3: 2, 4: 4}
        codes = {3: "H", 4: "I"}
        out_of_line = {}
        for tag, kind, values in entries:
            if len(values) * sizes[kind] > 4:
                out_of_line[tag] = self.put(struct.pack("<%d%s" % (len(values), codes[kind]), *values))
        if len(self.data) % 2:
            self.data += b"\x00"
        ifd = len(self.data)
        struct.pack_into("<I", self.data, 4, ifd)
        self.data += struct.pack("<H", len(entries))
        for tag, kind, values in sorted(entries):
            self.data += struct.pack("<HHI", tag, kind, len(values))
            if tag in out_of_line:
                self.data += struct.pack("<I", out_of_line[tag])
            else:
                field = struct.pack("<%d%s" % (len(values), codes[kind]), *values)
                self.data += field + b"\x00" * (4 - len(field))
        self.data += struct.pack("<I", 0)
        return bytes(self.data)


def make(path, width, height, samples, rows, options):
    subsampling = options.get("subsampling", "420")
    data = picture(width, height, samples)
    w = Writer()
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8] * samples), (259, 3, [6]),
               (262, 3, [1 if samples == 1 else 6]), (277, 3, [samples]), (284, 3, [1]), (512, 3, [1])]
    if samples == 3:
        entries.append((530, 3, [1, 1] if subsampling == "444" else [2, 2]))
    if options.get("interchange") == "1":
        stream = encode(data, subsampling)
        at = w.put(stream)
        entries += [(273, 4, [at]), (278, 4, [height]), (279, 4, [len(stream)]), (513, 4, [at]),
                    (514, 4, [len(stream)])]
    else:
        offsets, counts = [], []
        first = None
        for top in range(0, height, rows):
            tables, scan = segments(encode(data[top:top + rows], subsampling))
            first = first or tables
            offsets.append(w.put(scan))
            counts.append(len(scan))
        sof = first["sof"]
        components = sof[5]
        q, dc, ac = [], [], []
        for c in range(components):
            tq = sof[6 + 3 * c + 2]
            q.append(w.put(first["dqt"][tq]))
            td = first["sos"][1 + 2 * c + 1]
            dc.append(w.put(first["dht"][(0, td >> 4)]))
            ac.append(w.put(first["dht"][(1, td & 15)]))
        entries += [(273, 4, offsets), (278, 4, [rows]), (279, 4, counts), (519, 4, q), (520, 4, dc),
                    (521, 4, ac)]
    with open(path, "wb") as f:
        f.write(w.finish(entries))


def main(argv):
    options = dict(a.split("=", 1) for a in argv[6:])
    make(argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5]), options)


if __name__ == "__main__":
    main(sys.argv)
