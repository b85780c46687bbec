"""Oracle of the VSI tests, written from the file layouts alone.

  chunks ETS            one line per chunk entry of the ETS frame file:
                        "offset size level index0 index1 ..."
  decode FILE           the pixels of a PNG, BMP or JPEG file as PIL decodes
                        them: rows top first, samples interleaved (L or RGB)
  encode FMT W H CH OUT SEED  a test picture (numpy pattern shifted by
                        SEED) saved by PIL as PNG, BMP or JPEG (quality
                        90, chroma not subsampled), grey (CH 1) or RGB (CH 3)
"""
import struct
import sys


def chunks(path):
    with open(path, "rb") as f:
        data = f.read()
    table, count = struct.unpack_from("<QI", data, 32)
    pos = table
    for _ in range(count):
        (d,) = struct.unpack_from("<I", data, pos)
        pos += 4
        indices = struct.unpack_from("<%dI" % (d - 1), data, pos)
        pos += 4 * (d - 1)
        (level,) = struct.unpack_from("<I", data, pos)
        pos += 4
        offset, size, _ = struct.unpack_from("<QII", data, pos)
        pos += 16
        print(offset, size, level, *indices)


def decode(path):
    from PIL import Image

    image = Image.open(path)
    if image.mode not in ("L", "RGB"):
        image = image.convert("RGB")
    sys.stdout.buffer.write(image.tobytes())


def encode(fmt, width, height, channels, out, seed):
    import numpy
    from PIL import Image

    y, x = numpy.mgrid[0:height, 0:width]
    planes = [(x * 7 + y * 13 + c * 50 + seed) % 256 for c in range(channels)]
    pixels = numpy.stack(planes, axis=-1).astype(numpy.uint8)
    image = Image.fromarray(pixels[:, :, 0] if channels == 1 else pixels, "L" if channels == 1 else "RGB")
    options = {"quality": 90, "subsampling": 0} if fmt == "JPEG" else {}
    image.save(out, fmt, **options)


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "chunks":
        chunks(sys.argv[2])
    elif command == "decode":
        decode(sys.argv[2])
    elif command == "encode":
        encode(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], int(sys.argv[7]))
    else:
        sys.exit("unknown command " + command)
