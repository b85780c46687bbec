#pragma once
// qixTiffLayout: what one TIFF directory says about its pixels, read and
// checked before any image object is built - size, samples, bits,
// compression, strips or tiles, planes and where every strip or tile lies.
// ReadTiffLayout parses; the builder (qixTiffReaderImage.cpp) then makes the
// images. Also the directory's physical size and its DateTime text.
//
// Rules (the directory's own tags decide; they win over what other tags
// imply):
//   - a missing Compression means none (TIFF 6.0) when the directory has
//     strip or tile offsets, and 0 (unsupported) otherwise;
//   - a directory with TileWidth or TileOffsets is tiled (its locations under
//     the strip tags when it has no tile tags, as libtiff reads them); any
//     other is stripped, RowsPerStrip missing, 0 or beyond the height
//     meaning one strip of the whole height (libtiff writes 2^32 - 1);
//   - the last strip of a stripped directory is only as high as the rows
//     left (strips are stored cut; tiles are stored whole);
//   - with PlanarConfiguration 2 every sample is a plane of its own, whose
//     images have one channel;
//   - a strip or tile of 0 bytes in a grid of several is missing (sparse
//     files); every other one must lie inside the file (checked here when
//     the locations are read at once; a larger directory's images check a
//     row's when they read it, and show one outside as missing).
//   - uncompressed, LZW and deflate samples are shown as the file means
//     them (sampleMapping): grey with PhotometricInterpretation 0
//     (MinIsWhite) inverted, so 0 is white; signed 8- and 16-bit samples
//     (SampleFormat 2) offset by half the range into the unsigned range
//     (-128 -> 0, 0 -> 128, 127 -> 255; -32768 -> 0, 0 -> 32768), so a
//     reader sees the unsigned image of the same depth. Floating-point
//     samples (SampleFormat 3) and signed samples of other depths are
//     refused. The other compressions' decoders decide their samples
//     themselves (the tags are not consulted).
//   - two or four samples of uncompressed, LZW or deflate data are grey or
//     RGB with an extra sample (alpha), which is left out (samples then
//     counts the shown ones; sampleMapping.extraSamples the one stored with
//     each pixel, 0 for separate planes, whose last plane is not read);
//     other compressions with extra samples are refused.
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixGeometry.h"
#include "image/qixStripDecoding.h"

#include <cstdint>
#include <optional>
#include <vector>

// TIFF compression codes this family knows.
namespace qixTiffCompression {
inline constexpr int None = 1;
inline constexpr int Lzw = 5;
inline constexpr int OldJpeg = 6;
inline constexpr int Jpeg = 7;
inline constexpr int AdobeDeflate = 8;
inline constexpr int JpegXr = 22610;
inline constexpr int Jpeg2000Ycc = 33003;
inline constexpr int Jpeg2000Rgb = 33005;
inline constexpr int Deflate = 32946;
inline constexpr int Jpeg2000 = 34712;
}  // namespace qixTiffCompression

// Whether the compression has an image class in this build: none, LZW,
// old-style JPEG (6, its common layouts), JPEG (7), deflate (8 and 32946),
// JPEG XR and JPEG 2000 (33003, 33005, 34712). PackBits and the rest are
// not read.
bool IsSupportedTiffCompression(int compression);

struct qixTiffLocation {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Where the strip or tile locations of a directory lie in the file, for a
// directory of more than qixTiffLayout::kMaxEagerLocations a plane: read a
// run at a time when first needed, without the reader.
struct qixTiffLocationPlaces {
  qixFile* file = nullptr;
  // Offsets and byte counts, and their companion high words (width 0: none).
  qixTiffReader::IntegerArrayPlace offsets;
  qixTiffReader::IntegerArrayPlace counts;
  qixTiffReader::IntegerArrayPlace offsetsHigh;
  qixTiffReader::IntegerArrayPlace countsHigh;
  // Locations first .. first + count - 1 of the directory (the planes one
  // after another), as stored, unchecked, read through the accessor when
  // one is given (the reader's, during the open), else a new one of the
  // file; the file's read errors pass on.
  std::vector<qixTiffLocation> Read(std::uint64_t first, std::uint64_t count,
                                    qixFileAccessor* accessor = nullptr) const;
};

struct qixTiffLayout {
  int compression = 0;
  qixSize imageSize;
  int bits = 8;
  int samples = 1;
  int photometric = -1;  // -1: no PhotometricInterpretation tag
  int planes = 1;
  int channelsPerPlane = 1;
  bool predictor = false;  // horizontal differencing to undo
  qixSampleMapping sampleMapping;  // uncompressed, LZW and deflate samples
  bool tiled = false;
  qixSize tileSize;
  int tilesAcross = 1;
  int tilesDown = 1;
  // planes x (tilesDown x tilesAcross) locations, row-major per plane, each
  // checked - or, for a directory of more than kMaxEagerLocations strips or
  // tiles a plane, none, and the places of its arrays (checked: they lie
  // inside the file and hold the elements) to read them from a row at a
  // time; whether each location lies in the file is then the reader's of
  // the row to check. JPEG strips of a reader that decodes them itself are
  // always read at once.
  std::vector<std::vector<qixTiffLocation>> locations;
  std::optional<qixTiffLocationPlaces> places;
  static constexpr std::uint64_t kMaxEagerLocations = 1024;

  // One plane whose one strip or tile is exactly the image (a larger tile
  // is shown through a tiled image that cuts it).
  bool IsSingle() const { return planes == 1 && tileSize == imageSize; }
  // The pixel size of the strip or tile in row r of the grid: stripped
  // directories cut the last strip to the rows left, and so do JPEG tiled
  // ones (their last-row tiles decode only the rows inside the image).
  qixSize GetTileSize(int row) const;
};

// Whether the location lies inside a file of the size.
inline bool IsInsideFile(const qixTiffLocation& location, std::uint64_t fileSize)
{
  return location.offset <= fileSize && location.size <= fileSize - location.offset;
}

// Reads and checks the directory's layout. Throws (qixImageException):
//   1028 "image must have 1 or 3 channels" (also for extra samples of
//        compressions that cannot drop them); "unsupported separate YCbCr
//        JPEG planes in TIFF file '%s'" (returns nothing without
//        throwOnUnsupported); "Unsupported TIFF predictor (%d)";
//        "Unsupported floating-point samples in TIFF file '%s'";
//        "Unsupported signed samples of %d bits in TIFF file '%s'";
//        "Unsupported TIFF FillOrder (2) in TIFF file '%s': ..." (bits
//        filled least significant first); the BitsPerSample refusals of
//        ReadBitsPerSample; with throwOnUnsupported, "unsupported
//        compression scheme (0x%x) found in TIFF file '%s'" (without it an
//        unsupported compression returns nothing, before the locations are
//        read);
//   1037 "width and/or height not specified"; sizes beyond qixLimits;
//        invalid tile sizes, tiles larger than their image (more than 4096
//        pixels a side) or over qixLimits::kMaxTileBytes decoded, the
//        message naming the tile size; strips or tiles outside the file
//        (of the locations read at once);
//   1027 "0x%x" a missing offset or byte-count tag;
//   1033 arrays with too few elements; the reader's read errors.
std::optional<qixTiffLayout> ReadTiffLayout(qixTiffReader& reader, const qixTiffTagBlock& block,
                                            bool throwOnUnsupported);

// Physical bounds (nanometres, centred on (0, 0)) from XResolution,
// YResolution and ResolutionUnit (absent or 2 inch, 3 centimetre), or none:
// a tag missing, another unit, a resolution that is not positive, or a size
// beyond the 32-bit range of the bounds.
std::optional<qixRect> ReadTiffPhysicalBounds(qixTiffReader& reader, const qixTiffTagBlock& block,
                                              const qixSize& imageSize);

// The TIFF DateTime text "YYYY:MM:DD HH:MM:SS" (19 characters, any separator
// characters) as a local date, or none when it is malformed (where
// ParseTiffDateTime of files/qixFileSystem.h throws).
std::optional<qixDateTime> TryParseTiffDateTime(const qixString& text);
