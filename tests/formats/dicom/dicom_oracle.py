"""Independent reader and fixture writer for the DICOM tests (pydicom, PIL).

  dicom_oracle.py frames SRC OUTDIR        each frame's encoded bytes as frame_<k>.bin (1-based)
  dicom_oracle.py pixels SRC OUTDIR        each frame decoded: PIL for JPEG, the stored pixels for
                                           uncompressed data; frame_<k>.raw (rows of RGB or grey bytes)
  dicom_oracle.py reduced SRC W H OUT     the single frame of SRC decoded and reduced to W x H by PIL's
                                           filtered (antialiasing) bilinear resize; OUT holds the RGB rows
  dicom_oracle.py derive SRC OUTDIR        the derived fixtures of a JPEG file (see DERIVED)
  dicom_oracle.py edit SRC OUT JSON        a copy with the JSON list of edits applied:
                                             ["set", "gggg,eeee", VR, value]   top level
                                             ["raw", "gggg,eeee", VR, text]    top level, unchecked
                                             ["del", "gggg,eeee"]
                                             ["spacing", "a\\b"]               the pixel spacing, where it is
                                             ["syntax", uid]                   the transfer syntax label
                                             ["wavelength", nm]                every optical path's
                                             ["nopalette"]                     no optical path's palette
                                             ["descriptions", [text or null]]  each optical path's, in
                                                                               order (null: none)
"""
import io
import json
import os
import shutil
import struct
import subprocess
import sys

import pydicom
from pydicom.dataelem import RawDataElement
from pydicom.dataset import Dataset
from pydicom.encaps import encapsulate, generate_pixel_data_frame
from pydicom.sequence import Sequence
from pydicom.tag import Tag


def frames_of(ds):
    count = int(getattr(ds, "NumberOfFrames", 1) or 1)
    return list(generate_pixel_data_frame(ds.PixelData, count))


def tag_of(text):
    group, element = text.split(",")
    return Tag(int(group, 16), int(element, 16))


def cmd_frames(src, out):
    ds = pydicom.dcmread(src)
    os.makedirs(out, exist_ok=True)
    for k, frame in enumerate(frames_of(ds), 1):
        with open(os.path.join(out, "frame_%d.bin" % k), "wb") as f:
            f.write(frame)


def decode_jpeg(frame):
    """PIL's image of a JPEG stream. Subsampled chroma is repeated, not
    interpolated (libjpeg-turbo's djpeg -nosmooth, when installed), as the
    decoder under test does; PIL itself interpolates."""
    from PIL import Image

    if shutil.which("djpeg"):
        done = subprocess.run(["djpeg", "-nosmooth", "-pnm"], input=frame, capture_output=True, check=True)
        image = Image.open(io.BytesIO(done.stdout))
    else:
        image = Image.open(io.BytesIO(frame))
    return image.convert("L" if image.mode == "L" else "RGB")


def cmd_pixels(src, out):
    from PIL import Image

    ds = pydicom.dcmread(src)
    os.makedirs(out, exist_ok=True)
    if ds.file_meta.TransferSyntaxUID.is_compressed:
        for k, frame in enumerate(frames_of(ds), 1):
            image = decode_jpeg(frame)
            with open(os.path.join(out, "frame_%d.raw" % k), "wb") as f:
                f.write(image.tobytes())
    else:
        count = int(getattr(ds, "NumberOfFrames", 1) or 1)
        size = ds.Rows * ds.Columns * ds.SamplesPerPixel
        data = ds.PixelData
        for k in range(count):
            with open(os.path.join(out, "frame_%d.raw" % (k + 1)), "wb") as f:
                f.write(data[k * size:(k + 1) * size])


def cmd_reduced(src, width, height, out):
    from PIL import Image

    ds = pydicom.dcmread(src)
    image = decode_jpeg(frames_of(ds)[0]).convert("RGB")
    with open(out, "wb") as f:
        f.write(image.resize((width, height), Image.BILINEAR).tobytes())


def set_frames(ds, frames, fragments=1, bot=True):
    ds.PixelData = encapsulate(frames, fragments_per_frame=fragments, has_bot=bot)
    ds["PixelData"].is_undefined_length = True
    ds.NumberOfFrames = len(frames)


def item_bytes(value):
    if len(value) % 2:
        value += b"\0"
    return b"\xfe\xff\x00\xe0" + struct.pack("<I", len(value)) + value


def set_frames_extended(ds, frames):
    data = item_bytes(b"")
    offsets = []
    position = 0
    for frame in frames:
        offsets.append(position)
        half = (len(frame) // 2) & ~1
        for part in (frame[:half], frame[half:]):
            encoded = item_bytes(part)
            data += encoded
            position += len(encoded)
    ds.PixelData = data
    ds["PixelData"].is_undefined_length = True
    ds.add_new(0x7FE00001, "OV", struct.pack("<%dQ" % len(offsets), *offsets))


def set_spacing(ds, text):
    values = text.split("\\")
    for element in ds.iterall():
        if element.tag == Tag(0x0028, 0x0030):
            element.value = values
            return
    ds.PixelSpacing = values


def plane_position(x, y, z):
    item = Dataset()
    item.XOffsetInSlideCoordinateSystem = x
    item.YOffsetInSlideCoordinateSystem = y
    item.ZOffsetInSlideCoordinateSystem = z
    group = Dataset()
    group.PlanePositionSlideSequence = Sequence([item])
    return group


def derive(src, out):
    base = pydicom.dcmread(src)
    frames = frames_of(base)
    os.makedirs(out, exist_ok=True)

    def save(name, ds):
        ds.save_as(os.path.join(out, name), write_like_original=False)

    # Two fragments per frame, with a Basic Offset Table and without one.
    ds = pydicom.dcmread(src)
    set_frames(ds, frames, fragments=2, bot=True)
    save("twofrag.dcm", ds)
    ds = pydicom.dcmread(src)
    set_frames(ds, frames, fragments=2, bot=False)
    save("twofrag_nobot.dcm", ds)
    # Two fragments per frame found by the Extended Offset Table (7FE0,0001).
    ds = pydicom.dcmread(src)
    set_frames_extended(ds, frames)
    save("twofrag_eot.dcm", ds)
    # Twice the frames of one grid: two planes.
    ds = pydicom.dcmread(src)
    set_frames(ds, frames + frames)
    save("frames24.dcm", ds)
    # A second concatenation part starting at frame 12.
    ds = pydicom.dcmread(src)
    ds.ConcatenationFrameOffsetNumber = len(frames)
    save("concat_b.dcm", ds)
    # Tiled sparse: a 4 x 3 grid placed by position, the last half on another Z.
    ds = pydicom.dcmread(src)
    ds.DimensionOrganizationType = "TILED_SPARSE"
    ds.ImageOrientationSlide = ["1", "0", "0", "0", "1", "0"]
    set_spacing(ds, "0.00025\\0.00025")
    groups = []
    for k in range(len(frames)):
        row, column = divmod(k, 4)
        z = 1.5 if k < len(frames) // 2 else 3.0
        groups.append(plane_position(12.5 + column * 0.064, 3.25 + row * 0.064, z))
    ds.PerFrameFunctionalGroupsSequence = Sequence(groups)
    save("sparse.dcm", ds)
    del ds.PerFrameFunctionalGroupsSequence
    save("sparse_nogroups.dcm", ds)
    # Another storage class.
    ds = pydicom.dcmread(src)
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
    save("ct.dcm", ds)


def edit(src, out, ops):
    # Damaged values are written as given.
    if hasattr(pydicom.config, "settings"):
        pydicom.config.settings.writing_validation_mode = pydicom.config.IGNORE
        pydicom.config.settings.reading_validation_mode = pydicom.config.IGNORE
    ds = pydicom.dcmread(src)
    for op in ops:
        if op[0] == "set":
            ds.add_new(tag_of(op[1]), op[2], op[3])
        elif op[0] == "raw":
            value = op[3].encode("latin-1")
            if len(value) % 2:
                value += b" "
            ds[tag_of(op[1])] = RawDataElement(tag_of(op[1]), op[2], len(value), value, 0, False, True)
        elif op[0] == "del":
            tag = tag_of(op[1])
            if tag in ds:
                del ds[tag]
        elif op[0] == "spacing":
            set_spacing(ds, op[1])
        elif op[0] == "syntax":
            ds.file_meta.TransferSyntaxUID = op[1]
        elif op[0] == "wavelength":
            for item in ds.OpticalPathSequence:
                item.IlluminationWaveLength = float(op[1])
        elif op[0] == "nopalette":
            for item in ds.OpticalPathSequence:
                if "PaletteColorLookupTableSequence" in item:
                    del item.PaletteColorLookupTableSequence
        elif op[0] == "descriptions":
            for item, text in zip(ds.OpticalPathSequence, op[1]):
                if text is None:
                    if "OpticalPathDescription" in item:
                        del item.OpticalPathDescription
                else:
                    item.OpticalPathDescription = text
        else:
            raise SystemExit("unknown edit " + op[0])
    ds.save_as(out, write_like_original=False)


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    command = argv[1]
    if command == "frames":
        cmd_frames(argv[2], argv[3])
    elif command == "pixels":
        cmd_pixels(argv[2], argv[3])
    elif command == "reduced":
        cmd_reduced(argv[2], int(argv[3]), int(argv[4]), argv[5])
    elif command == "derive":
        derive(argv[2], argv[3])
    elif command == "edit":
        edit(argv[2], argv[3], json.loads(argv[4]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
