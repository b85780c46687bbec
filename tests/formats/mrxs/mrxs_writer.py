#!/usr/bin/python3
"""Writes small synthetic MRXS slides for the reader's tests.

  mrxs_writer.py FOLDER JSON

FOLDER receives NAME.mrxs and its data folder NAME/ (or Slidedat.ini beside
the .mrxs when "inside" is false); JSON holds the settings below (all
optional). The layout follows the format as the reader documents it:
Slidedat.ini with its layers, Index.dat (37-byte header, root tables, list
heads and pages) and Data0000.dat (the same header, then the items: JPEG
tiles, camera positions, associated images).

Level-0 tile (X, Y) is one flat colour, TileColour(X, Y) (for fluorescence
slides the three filter intensities, stored without colour transform); camera field
(fx, fy) of D x D level-0 tiles lies at (fx * (D * tw + gap), fy * (D * th +
gap)) + origin, so fields never overlap. A stored tile of level L is the
mosaic of its 2^L x 2^L level-0 tiles, each reduced to tw / 2^L x th / 2^L.
The writer also writes the keys another reader of the format needs
(OVERLAP_X, IMAGE_CONCAT_FACTOR, SLIDE_ID, ...).

With "picture" set (a seed), the tiles are cut from one true picture as a
scanner sees it instead: camera field (fx, fy) lies at (fx, fy) * (D * tw -
overlap) + origin, moved by a random jitter of up to "jitter" pixels per
axis, and level-0 tile (X, Y) is the picture at its field's position plus
(X mod D, Y mod D) tiles; a stored tile of level L holds its level-0 tiles
reduced by 2^L (box filter). The picture is saved as truth.png beside the
.mrxs, and the field positions as positions.json.
"""
import io
import json
import os
import struct
import sys
import zlib

from PIL import Image

DEFAULTS = {
    "name": "slide",
    "tile": [64, 64],
    "nx": 8,
    "ny": 8,
    "d": 4,
    "levels": 4,
    "positions": "plain",  # "plain", "zlib" or "none"
    "absent": [],  # camera-field numbers flagged 0
    "gap": 10,
    "origin": [0, 0],
    "thumbnail": True,
    "barcode": True,
    "thumbnail_type": "JPEG",
    "barcode_type": "JPEG",
    "fluorescence": False,
    "filters": [["DAPI", 0, 0, 255, 0], ["FITC", 0, 255, 0, 1], ["TRITC", 255, 0, 0, 2]],
    "wide_id": False,
    "slide_id": "0123456789abcdef0123456789ABCDEF",
    "version": "01.02",
    "data_id": None,  # the data file's identifier when it differs
    "data_wide_id": None,
    "data_version": None,
    "inside": True,
    "indexfile": "Index.dat",
    "datafile": "Data0000.dat",
    "mpp": 0.2325,
    "creation": "17/12/2026 10:11:12",
    "bg": 16777215,
    "image_format": "JPEG",
    "zlib_corrupt": False,
    "position_records": 1,
    "position_pages": 1,
    "divisions_key": True,
    "pages_per_level": 1,
    "slide_type": None,
    "quality": 95,
    "extra_ini": "",
    "first_tile_twice": False,
    "picture": None,  # seed of the true picture, or None for flat tiles
    "overlap": 0,
    "jitter": 0,
}


def tile_colour(x, y):
    return ((37 * x + 11) % 200 + 30, (53 * y + 17) % 200 + 30, ((x + y) * 29) % 200 + 30)


def true_picture(width, height, seed):
    """A textured picture: smoothed noise at two scales and a few hard edges."""
    import numpy
    from PIL import ImageDraw, ImageFilter
    rng = numpy.random.default_rng(seed)
    fine = Image.fromarray(rng.integers(0, 256, (height, width, 3), dtype=numpy.uint8)).filter(
        ImageFilter.GaussianBlur(2))
    coarse = Image.fromarray(rng.integers(0, 256, (height // 16 + 1, width // 16 + 1, 3), dtype=numpy.uint8)).resize(
        (width, height), Image.BICUBIC)
    data = (numpy.asarray(fine, dtype=numpy.float32) - 128) * 3 + numpy.asarray(coarse, dtype=numpy.float32)
    picture = Image.fromarray(numpy.clip(data, 20, 235).astype(numpy.uint8))
    draw = ImageDraw.Draw(picture)
    for _ in range(40):
        x, y = int(rng.integers(0, width)), int(rng.integers(0, height))
        r = int(rng.integers(10, 60))
        colour = tuple(int(v) for v in rng.integers(30, 220, 3))
        draw.ellipse((x - r, y - r, x + r, y + r), outline=colour, width=3)
    return picture


def field_positions(s):
    """Camera field positions, (fields_x x fields_y) row by row."""
    import random
    tw, th = s["tile"]
    d = s["d"]
    rng = random.Random(s["picture"] if s["picture"] is not None else 0)
    positions = []
    for fy in range(s["ny"] // d):
        for fx in range(s["nx"] // d):
            if s["picture"] is None:
                positions.append((s["origin"][0] + fx * (d * tw + s["gap"]), s["origin"][1] + fy * (d * th + s["gap"])))
            else:
                j = s["jitter"]
                positions.append((s["origin"][0] + fx * (d * tw - s["overlap"]) + rng.randint(-j, j),
                                  s["origin"][1] + fy * (d * th - s["overlap"]) + rng.randint(-j, j)))
    return positions


def jpeg_bytes(image, quality):
    out = io.BytesIO()
    image.save(out, "JPEG", quality=quality, subsampling=0)
    return out.getvalue()


def header(version, slide_id, wide):
    v = version.encode("ascii")[:5].ljust(5, b"\0")
    if wide:
        units = slide_id[:16].encode("utf-16-le").ljust(32, b"\0")
        return v + units
    return v + slide_id.encode("ascii")[:32].ljust(32, b"\0")


def main():
    folder = sys.argv[1]
    s = dict(DEFAULTS)
    s.update(json.loads(sys.argv[2]) if len(sys.argv) > 2 else {})
    tw, th = s["tile"]
    nx, ny, d = s["nx"], s["ny"], s["d"]
    os.makedirs(folder, exist_ok=True)
    data_folder = os.path.join(folder, s["name"]) if s["inside"] else folder
    os.makedirs(data_folder, exist_ok=True)
    with open(os.path.join(folder, s["name"] + ".mrxs"), "wb") as f:
        f.write(b"")

    data = bytearray(header(s["data_version"] or s["version"], s["data_id"] or s["slide_id"],
                            s["wide_id"] if s["data_wide_id"] is None else s["data_wide_id"]))

    def add_item(payload):
        offset = len(data)
        data.extend(payload)
        return (offset, len(payload))

    bg = s["bg"]
    bg_rgb = (bg & 255, (bg >> 8) & 255, (bg >> 16) & 255)

    positions = field_positions(s)
    fields_x = nx // d
    truth = None
    if s["picture"] is not None:
        width = max(x for x, _ in positions) + d * tw
        height = max(y for _, y in positions) + d * th
        truth = true_picture(width, height, s["picture"])
        truth.save(os.path.join(folder, "truth.png"))
        with open(os.path.join(folder, "positions.json"), "w") as f:
            json.dump(positions, f)

    def level0_tile(x, y):
        fx, fy = positions[(y // d) * fields_x + x // d]
        left, top = fx + (x % d) * tw, fy + (y % d) * th
        return truth.crop((left, top, left + tw, top + th))

    # Tiles of every level: records (image number, offset, length, file).
    level_records = []
    for level in range(s["levels"]):
        r = 1 << level
        records = []
        for row in range((ny + r - 1) // r):
            for col in range((nx + r - 1) // r):
                # Fluorescence tiles hold one filter per component, with no
                # colour transform: written as YCbCr samples, read as RGB.
                image = Image.new("YCbCr" if s["fluorescence"] else "RGB", (tw, th), bg_rgb)
                bw, bh = max(1, tw // r), max(1, th // r)
                for yy in range(r):
                    for xx in range(r):
                        x, y = col * r + xx, row * r + yy
                        if x < nx and y < ny and truth is not None:
                            image.paste(level0_tile(x, y).reduce(r), (xx * bw, yy * bh))
                        elif x < nx and y < ny:
                            image.paste(tile_colour(x, y), (xx * bw, yy * bh, xx * bw + bw, yy * bh + bh))
                offset, length = add_item(jpeg_bytes(image, s["quality"]))
                records.append((row * r * nx + col * r, offset, length, 0))
        if s["first_tile_twice"] and records:
            records.append(records[0])
        level_records.append(records)

    # Camera positions.
    position_item = None
    if s["positions"] != "none":
        table = bytearray()
        for n, (x, y) in enumerate(positions):
            flag = 0 if n in s["absent"] else 1
            table += struct.pack("<Bii", flag, x, y)
        payload = bytes(table)
        if s["positions"] == "zlib":
            payload = zlib.compress(payload)
            if s["zlib_corrupt"]:
                payload = b"not zlib data at all" + payload[20:]
        position_item = add_item(payload)

    meta = {}
    for key, wanted, size, colour in (("thumbnail", "THUMBNAIL", (80, 40), (200, 60, 60)),
                                      ("barcode", "BARCODE", (40, 40), (20, 20, 200))):
        if s[key]:
            image = Image.new("RGB", size, colour)
            meta[wanted] = (add_item(jpeg_bytes(image, 90)), size)

    with open(os.path.join(data_folder, s["datafile"]), "wb") as f:
        f.write(data)

    # Slidedat.ini.
    fluo = s["fluorescence"]
    hier = [("Slide zoom level", [("ZoomLevel_%d" % i, "LAYER_0_LEVEL_%d_SECTION" % i) for i in range(s["levels"])])]
    if fluo:
        hier.append(("Slide filter level", [("FilterLevel_%d" % i, "LAYER_1_LEVEL_%d_SECTION" % i)
                                            for i in range(len(s["filters"]))]))
    scan_values = [("ScanDataLayer_SlideThumbnail", "NONHIERLAYER_0_VAL_0_SECTION"),
                   ("ScanDataLayer_SlideBarcode", "NONHIERLAYER_0_VAL_1_SECTION")]
    nonhier = [("Scan data layer", scan_values)]
    if s["positions"] == "plain":
        nonhier.append(("VIMSLIDE_POSITION_BUFFER", [("default", "NONHIERLAYER_1_VAL_0_SECTION")]))
    elif s["positions"] == "zlib":
        nonhier.append(("StitchingIntensityLayer", [("StitchingIntensityLevel", "NONHIERLAYER_1_VAL_0_SECTION")]))

    lines = ["[GENERAL]",
             "SLIDE_ID = %s" % s["slide_id"],
             "SLIDE_NAME = synthetic",
             "SLIDE_VERSION = %s" % s["version"],
             "SLIDE_CREATIONDATETIME = %s" % s["creation"],
             "CURRENT_SLIDE_VERSION = 1.9",
             "OBJECTIVE_MAGNIFICATION = 20",
             "CAMERA_TYPE = Synthetic camera",
             "IMAGENUMBER_X = %d" % nx,
             "IMAGENUMBER_Y = %d" % ny]
    if s["divisions_key"]:
        lines.append("CameraImageDivisionsPerSide = %d" % d)
    if s["slide_type"] or fluo:
        lines.append("SLIDE_TYPE = %s" % (s["slide_type"] or "SLIDE_TYPE_FLUORESCENCE"))
    lines += ["", "[HIERARCHICAL]", "INDEXFILE = %s" % s["indexfile"], "HIER_COUNT = %d" % len(hier)]
    for n, (name, values) in enumerate(hier):
        lines += ["HIER_%d_NAME = %s" % (n, name), "HIER_%d_COUNT = %d" % (n, len(values))]
        for v, (value, section) in enumerate(values):
            lines += ["HIER_%d_VAL_%d = %s" % (n, v, value), "HIER_%d_VAL_%d_SECTION = %s" % (n, v, section)]
    lines.append("NONHIER_COUNT = %d" % len(nonhier))
    for n, (name, values) in enumerate(nonhier):
        lines += ["NONHIER_%d_NAME = %s" % (n, name), "NONHIER_%d_COUNT = %d" % (n, len(values))]
        for v, (value, section) in enumerate(values):
            lines += ["NONHIER_%d_VAL_%d = %s" % (n, v, value), "NONHIER_%d_VAL_%d_SECTION = %s" % (n, v, section)]
    lines += ["", "[DATAFILE]", "FILE_COUNT = 1", "FILE_0 = %s" % s["datafile"]]
    for level in range(s["levels"]):
        mpp = s["mpp"] * (1 << level)
        lines += ["", "[LAYER_0_LEVEL_%d_SECTION]" % level,
                  "OVERLAP_X = 0", "OVERLAP_Y = 0",
                  "MICROMETER_PER_PIXEL_X = %r" % mpp, "MICROMETER_PER_PIXEL_Y = %r" % mpp,
                  "IMAGE_FORMAT = %s" % s["image_format"],
                  "IMAGE_COMPRESSION_FACTOR = %d" % s["quality"],
                  "IMAGE_FILL_COLOR_BGR = %d" % bg,
                  "DIGITIZER_WIDTH = %d" % tw, "DIGITIZER_HEIGHT = %d" % th,
                  "IMAGE_CONCAT_FACTOR = %d" % (0 if level == 0 else 1)]
    if fluo:
        for i, (name, red, green, blue, slot) in enumerate(s["filters"]):
            lines += ["", "[LAYER_1_LEVEL_%d_SECTION]" % i, "FILTER_NAME = %s" % name,
                      "COLOR_R = %d" % red, "COLOR_G = %d" % green, "COLOR_B = %d" % blue,
                      "EXPOSURE_TIME = %d" % (100 + i), "DIGITALGAIN = %d" % (2 + i),
                      "STORING_CHANNEL_NUMBER = %d" % slot]
    for value, section in scan_values:
        kind = "THUMBNAIL" if value.endswith("Thumbnail") else "BARCODE"
        image_type = s["thumbnail_type"] if kind == "THUMBNAIL" else s["barcode_type"]
        if kind in meta:
            lines += ["", "[%s]" % section, "%s_IMAGE_TYPE = %s" % (kind, image_type),
                      "%s_IMAGE_WIDTH = %d" % (kind, meta[kind][1][0]),
                      "%s_IMAGE_HEIGHT = %d" % (kind, meta[kind][1][1])]
    if position_item is not None:
        lines += ["", "[NONHIERLAYER_1_VAL_0_SECTION]", "VIMSLIDE_POSITION_DATA_FORMAT_VERSION = 257"]
    lines.append(s["extra_ini"])
    with open(os.path.join(data_folder, "Slidedat.ini"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")

    # Index.dat: header, roots, then list heads and pages.
    index = bytearray(header(s["version"], s["slide_id"], s["wide_id"]))
    hier_values = sum(len(v) for _, v in hier)
    nonhier_values = sum(len(v) for _, v in nonhier)
    hier_root = 45
    nonhier_root = hier_root + 4 * hier_values
    index += struct.pack("<ii", hier_root, nonhier_root)
    index += b"\0" * (4 * (hier_values + nonhier_values))

    def add_list(pages, record_format):
        """pages: list of record lists; returns the list head's offset."""
        head = len(index)
        index.extend(b"\0" * 8)
        page_offsets = []
        for records in pages:
            page_offsets.append(len(index))
            index.extend(struct.pack("<ii", len(records), 0))
            for record in records:
                index.extend(struct.pack(record_format, *record))
        for i, offset in enumerate(page_offsets[:-1]):
            struct.pack_into("<i", index, offset + 4, page_offsets[i + 1])
        struct.pack_into("<ii", index, head, 0, page_offsets[0] if page_offsets else 0)
        return head

    def split(records, parts):
        if parts <= 1 or not records:
            return [records]
        size = (len(records) + parts - 1) // parts
        return [records[i:i + size] for i in range(0, len(records), size)]

    for level, records in enumerate(level_records):
        head = add_list(split(records, s["pages_per_level"]), "<iiii")
        struct.pack_into("<i", index, hier_root + 4 * level, head)
    if fluo:
        for i in range(len(s["filters"])):
            head = add_list([], "<iiii")
            struct.pack_into("<i", index, hier_root + 4 * (s["levels"] + i), head)
    for v, (value, _) in enumerate(scan_values):
        kind = "THUMBNAIL" if value.endswith("Thumbnail") else "BARCODE"
        pages = [[(0, 0, meta[kind][0][0], meta[kind][0][1], 0)]] if kind in meta else []
        struct.pack_into("<i", index, nonhier_root + 4 * v, add_list(pages, "<iiiii"))
    if position_item is not None:
        record = (0, 0, position_item[0], position_item[1], 0)
        pages = [[record] * s["position_records"] for _ in range(s["position_pages"])]
        struct.pack_into("<i", index, nonhier_root + 4 * len(scan_values), add_list(pages, "<iiiii"))
    with open(os.path.join(data_folder, s["indexfile"]), "wb") as f:
        f.write(index)


if __name__ == "__main__":
    main()
