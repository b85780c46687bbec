"""Writes a synthetic DICOM whole-slide series for the opening benchmark and
times pydicom reading it.

  write SAMPLE FOLDER SIZE LEVELS TABLE
      one file per level ("level-L.dcm"), level L of SIZE >> L pixels a
      side in the sample's frames (repeated), TILED_FULL, one series;
      TABLE "bot" writes a Basic Offset Table, "none" an empty one.
  time FOLDER RUNS
      pydicom's dcmread of every file of the folder up to the pixel data;
      prints the median over RUNS in milliseconds.
"""
import os
import statistics
import sys
import time

import pydicom
from pydicom.encaps import encapsulate
from pydicom.uid import generate_uid


def frames_of(ds):
    from pydicom.encaps import generate_pixel_data_frame
    return list(generate_pixel_data_frame(ds.PixelData, int(ds.NumberOfFrames)))


def write(sample, folder, size, levels, table):
    os.makedirs(folder, exist_ok=True)
    base = pydicom.dcmread(sample)
    frames = frames_of(base)
    series = generate_uid()
    spacing = [float(v) for v in base.SharedFunctionalGroupsSequence[0].PixelMeasuresSequence[0].PixelSpacing] \
        if "SharedFunctionalGroupsSequence" in base else [0.00025, 0.00025]
    for level in range(levels):
        side = size >> level
        across = (side + base.Columns - 1) // base.Columns
        count = across * across
        ds = pydicom.dcmread(sample)
        ds.SeriesInstanceUID = series
        ds.SOPInstanceUID = generate_uid()
        ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
        ds.InstanceNumber = level + 1
        ds.TotalPixelMatrixColumns = side
        ds.TotalPixelMatrixRows = side
        ds.ImagedVolumeWidth = side * spacing[1]
        ds.ImagedVolumeHeight = side * spacing[0]
        if "SharedFunctionalGroupsSequence" in base:
            measures = ds.SharedFunctionalGroupsSequence[0].PixelMeasuresSequence[0]
            measures.PixelSpacing = [spacing[0] * (1 << level), spacing[1] * (1 << level)]
        ds.ImageType = ["DERIVED" if level else "ORIGINAL", "PRIMARY", "VOLUME", "RESAMPLED" if level else "NONE"]
        ds.PixelData = encapsulate([frames[k % len(frames)] for k in range(count)], has_bot=(table == "bot"))
        ds["PixelData"].is_undefined_length = True
        ds.NumberOfFrames = count
        ds.save_as(os.path.join(folder, "level-%d.dcm" % level), write_like_original=False)


def time_reads(folder, runs):
    names = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".dcm"))
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        for name in names:
            pydicom.dcmread(name, stop_before_pixels=True)
        times.append((time.perf_counter() - start) * 1000.0)
    print("%.4f" % statistics.median(times))


def main(argv):
    if argv[1] == "write":
        write(argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6])
    elif argv[1] == "time":
        time_reads(argv[2], int(argv[3]))
    else:
        raise SystemExit("unknown command " + argv[1])


if __name__ == "__main__":
    main(sys.argv)
