"""An independent CZI segment walker for the reader's tests.

  czi_walker.py info PATH          one line per fact: "extent L T R B",
                                   "pixeltype N", "channels C...", "planes Z..."
  czi_walker.py mosaic PATH C Z    header "W H BPP L T" and a line feed, then
                                   W x H x BPP pixel bytes (rows top first)
                                   and W x H coverage bytes (1 covered)

Reads the file header, the sub-block directory and the uncompressed
full-resolution sub-blocks of one channel and focal plane, and lays them out
over the extent of that channel's entries in ascending mosaic index, a later
sub-block on top of an earlier one. Written from the format's segment tables
with struct and numpy only.
"""
import struct
import sys

import numpy as np

BYTES_PER_PIXEL = {0: 1, 1: 2, 3: 3, 4: 6}


def read_directory(data):
    directory_position = struct.unpack_from("<q", data, 32 + 52)[0]
    base = directory_position + 32
    count = struct.unpack_from("<i", data, base)[0]
    offset = base + 128
    entries = []
    for _ in range(count):
        pixel_type, position = struct.unpack_from("<iq", data, offset + 2)
        compression = struct.unpack_from("<i", data, offset + 18)[0]
        dimension_count = struct.unpack_from("<i", data, offset + 28)[0]
        dims = {}
        for k in range(dimension_count):
            at = offset + 32 + 20 * k
            name = data[at:at + 1].decode("ascii")
            start, size, _coordinate, stored = struct.unpack_from("<iifi", data, at + 4)
            dims[name] = (start, size, stored)
        entries.append({"pixel_type": pixel_type, "position": position, "compression": compression,
                        "dimension_count": dimension_count, "dims": dims})
        offset += 32 + 20 * dimension_count
    return entries


def start(entry, letter):
    return entry["dims"].get(letter, (0, 0, 0))[0]


def full_resolution(entry):
    x = entry["dims"]["X"]
    return x[1] == x[2]


def extent(entries):
    left = min(start(e, "X") for e in entries)
    top = min(start(e, "Y") for e in entries)
    right = max(start(e, "X") + e["dims"]["X"][1] for e in entries)
    bottom = max(start(e, "Y") + e["dims"]["Y"][1] for e in entries)
    return left, top, right, bottom


def pixels(data, entry):
    position = entry["position"]
    metadata_size = struct.unpack_from("<i", data, position + 32)[0]
    data_size = struct.unpack_from("<q", data, position + 40)[0]
    header = max(256, 16 + 32 + 20 * entry["dimension_count"])
    at = position + 32 + header + metadata_size
    width, height = entry["dims"]["X"][2], entry["dims"]["Y"][2]
    bpp = BYTES_PER_PIXEL[entry["pixel_type"]]
    raw = np.frombuffer(data, dtype=np.uint8, count=width * height * bpp, offset=at)
    assert data_size >= width * height * bpp
    return raw.reshape(height, width * bpp)


def main():
    command, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    entries = read_directory(data)
    if command == "info":
        l, t, r, b = extent(entries)
        print("extent %d %d %d %d" % (l, t, r, b))
        print("pixeltype %d" % entries[0]["pixel_type"])
        print("channels " + " ".join(str(c) for c in sorted({start(e, "C") for e in entries})))
        print("planes " + " ".join(str(z) for z in sorted({start(e, "Z") for e in entries})))
        return
    channel, plane = int(sys.argv[3]), int(sys.argv[4])
    chosen = [e for e in entries if start(e, "C") == channel and start(e, "Z") == plane]
    l, t, r, b = extent(chosen)
    bpp = BYTES_PER_PIXEL[chosen[0]["pixel_type"]]
    mosaic = np.zeros((b - t, (r - l) * bpp), dtype=np.uint8)
    covered = np.zeros((b - t, r - l), dtype=np.uint8)
    order = sorted(range(len(chosen)), key=lambda i: (start(chosen[i], "M"), i))
    for i in order:
        e = chosen[i]
        if not full_resolution(e) or e["compression"] != 0:
            continue
        x, y = start(e, "X") - l, start(e, "Y") - t
        tile = pixels(data, e)
        h, wb = tile.shape
        mosaic[y:y + h, x * bpp:x * bpp + wb] = tile
        covered[y:y + h, x:x + wb // bpp] = 1
    out = sys.stdout.buffer
    out.write(b"%d %d %d %d %d\n" % (r - l, b - t, bpp, l, t))
    out.write(mosaic.tobytes())
    out.write(covered.tobytes())


if __name__ == "__main__":
    main()
