#pragma once
// The plain TIFF writer: any image saved as TIFF becomes a little-endian
// classic TIFF file with one uncompressed strip of 8-bit RGB pixels.
//
// File written:
//   0   "II", 42, offset of the only IFD (written last), 4 zero bytes
//   12  six LONGs 0, 255, 0, 255, 0, 255 (ReferenceBlackWhite)
//   36  with a physical size only: XResolution and YResolution as LONG pairs
//       (pixels per centimetre, denominator 1)
//   then the pixel rows, top first, R G B, no row padding
//   then the IFD: SamplesPerPixel 3, BitsPerSample 8, Compression 1,
//   Photometric 2, ReferenceBlackWhite, ImageWidth, ImageLength,
//   RowsPerStrip = height, [XResolution, YResolution, ResolutionUnit 3],
//   StripOffsets, StripByteCounts = width x height x 3; next offset 0.
#include "files/qixFile.h"
#include "image/qixImage.h"

// Writes the source at the start of the accessor's file, ends the file after
// the directory and returns the size of the image written. The source gives
// an 8-bit RGB raw copy (CreateRawCopy with the options); a source of no
// physical size (width or height of its bounds not above 0) gives a file
// without resolution tags.
//
// Throws qixImageException 7 "File is too large" (message: the file's name)
// before anything is written when the file would reach 4 GiB, the errors of
// CreateRawCopy, and the accessor's write errors.
qixSize WriteTiffFile(qixFileAccessor& accessor, qixImage& source, const qixImageOptions& options);

// Pixels per centimetre of a side of the given pixels and nanometres:
// pixels / (nanometres / 10,000,000), truncated, at most 2^32 - 1.
std::uint32_t TiffPixelsPerCentimetre(std::int64_t pixels, std::int64_t nanometres);
