#!/usr/bin/python3
"""Packs a slide folder made by tests/formats/mrxs/mrxs_writer.py into one
input of the MRXS fuzz target (MrxsFuzzer.cpp): Slidedat.ini, Index.dat and
Data0000.dat, each as a 4-byte little-endian length and its bytes.

  mrxs_seed.py OUT JSON      writes the writer's slide of the settings
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WRITER = os.path.join(HERE, "..", "formats", "mrxs", "mrxs_writer.py")


def main(argv):
    out, settings = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, WRITER, folder, settings], check=True)
        data = os.path.join(folder, "slide")
        packed = b""
        for name in ("Slidedat.ini", "Index.dat", "Data0000.dat"):
            with open(os.path.join(data, name), "rb") as f:
                body = f.read()
            packed += struct.pack("<I", len(body)) + body
    with open(out, "wb") as f:
        f.write(packed)


if __name__ == "__main__":
    main(sys.argv)
