#include "formats/tiff/qixTiffLayout.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

[[noreturn]] void ThrowUnsupportedCompression(qixTiffReader& reader, int compression)
{
  throw qixImageException(1028, FormatString("unsupported compression scheme (0x%x) found in TIFF file '%s'",
                                             compression, reader.GetFilenameText().c_str()));
}

int ReadInt(qixTiffReader& reader, const qixTiffTagBlock& block, std::uint16_t tag)
{
  const std::int64_t v = reader.GetTagValue(block, tag).GetInt64();
  return v < 0 || v > std::numeric_limits<int>::max() ? -1 : static_cast<int>(v);
}

// Every tile is decoded whole before it is cut to the image, so its size is
// what a draw costs: a tile may be larger than its image only as far as
// writers pad small images (up to kMaxTilePadding a side), and its decoded
// pixels must stay within qixLimits::kMaxTileBytes.
constexpr std::int64_t kMaxTilePadding = 4096;

void CheckTileSize(qixTiffReader& reader, const qixTiffLayout& layout, int tileWidth, int tileHeight)
{
  const qixSize& image = layout.imageSize;
  if ((tileWidth > image.width && tileWidth > kMaxTilePadding) ||
      (tileHeight > image.height && tileHeight > kMaxTilePadding))
    throw qixImageException(1037, FormatString("TIFF tile size %dx%d in '%s' is larger than its image of %dx%d "
                                               "pixels",
                                               tileWidth, tileHeight, reader.GetFilenameText().c_str(), image.width,
                                               image.height));
  const std::int64_t pixelBytes = std::int64_t{layout.samples} * ((layout.bits + 7) / 8);
  const std::int64_t tileBytes = std::int64_t{tileWidth} * tileHeight * pixelBytes;
  if (tileBytes > qixLimits::kMaxTileBytes)
    throw qixImageException(1037, FormatString("TIFF tile size %dx%d in '%s' needs %" PRId64 " MiB a tile, over "
                                               "the limit of %" PRId64 " MiB",
                                               tileWidth, tileHeight, reader.GetFilenameText().c_str(),
                                               (tileBytes + (1 << 20) - 1) >> 20, qixLimits::kMaxTileBytes >> 20));
}

// The tile grid of a tiled directory, or the strips of a stripped one.
void ReadGeometry(qixTiffReader& reader, const qixTiffTagBlock& block, qixTiffLayout& layout)
{
  const int width = layout.imageSize.width;
  const int height = layout.imageSize.height;
  layout.tiled = block.Find(qixTiffTag::TileWidth) || block.Find(qixTiffTag::TileOffsets);
  if (layout.tiled) {
    const int tileWidth = ReadInt(reader, block, qixTiffTag::TileWidth);
    const int tileHeight = ReadInt(reader, block, qixTiffTag::TileLength);
    if (tileWidth <= 0 || tileHeight <= 0 || tileWidth > qixLimits::kMaxImageDimension ||
        tileHeight > qixLimits::kMaxImageDimension)
      throw qixImageException(1037, FormatString("invalid TIFF tile size %dx%d in '%s'", tileWidth, tileHeight,
                                                 reader.GetFilenameText().c_str()));
    CheckTileSize(reader, layout, tileWidth, tileHeight);
    layout.tileSize = {tileWidth, tileHeight};
  } else {
    const std::int64_t rows = reader.GetTagValue(block, qixTiffTag::RowsPerStrip).GetInt64();
    layout.tileSize = {width, rows <= 0 || rows > height ? height : static_cast<int>(rows)};
  }
  layout.tilesAcross = static_cast<int>((std::int64_t{width} + layout.tileSize.width - 1) / layout.tileSize.width);
  layout.tilesDown = static_cast<int>((std::int64_t{height} + layout.tileSize.height - 1) / layout.tileSize.height);
}

// The offsets and byte counts of one plane's strips or tiles: offsets
// first, counts after, each with its companion high words when the reader
// has them.
std::vector<std::uint64_t> ReadLocationArrays(qixTiffReader& reader, const qixTiffTagBlock& block,
                                              std::uint16_t offsetTag, std::uint16_t countTag, std::uint16_t offsetHigh,
                                              std::uint16_t countHigh, std::uint64_t first, std::uint64_t count)
{
  std::vector<std::uint64_t> values = reader.ReadTagIntegerPair(block, offsetTag, countTag, first, count);
  const qixTiffEntry* offsets = block.Find(offsetTag);
  const qixTiffEntry* counts = block.Find(countTag);
  const auto addHigh = [&](const qixTiffEntry* entry, std::uint16_t highTag, std::uint64_t at) {
    if (highTag == 0 || TiffFieldWidth(entry->type) != 4 || !block.Find(highTag))
      return;
    const std::vector<std::uint64_t> high = reader.ReadTagIntegers(block, highTag, first, count);
    for (std::uint64_t i = 0; i < count; ++i)
      values[at + i] |= high[i] << 32;
  };
  addHigh(offsets, offsetHigh, 0);
  addHigh(counts, countHigh, count);
  return values;
}

void ReadLocations(qixTiffReader& reader, const qixTiffTagBlock& block, qixTiffLayout& layout)
{
  // libtiff keeps strip and tile locations in one field, and some tiled
  // files store their tiles under the strip tags.
  const bool tileTags = layout.tiled && block.Find(qixTiffTag::TileOffsets);
  const std::uint16_t offsetTag = tileTags ? qixTiffTag::TileOffsets : qixTiffTag::StripOffsets;
  const std::uint16_t countTag =
      layout.tiled && block.Find(qixTiffTag::TileByteCounts) ? qixTiffTag::TileByteCounts : qixTiffTag::StripByteCounts;
  std::uint16_t offsetHigh = 0;
  std::uint16_t countHigh = 0;
  if (layout.tiled)
    reader.GetOffsetHighWordTags(offsetHigh, countHigh);

  const std::uint64_t perPlane = std::uint64_t{static_cast<std::uint32_t>(layout.tilesAcross)} *
                                 static_cast<std::uint32_t>(layout.tilesDown);
  const std::uint64_t total = perPlane * static_cast<std::uint32_t>(layout.planes);
  // Each location costs its two numbers here and a tile object later; the
  // arrays in the file bound the count as well (checked when read).
  if (total > static_cast<std::uint64_t>(qixLimits::kMaxAllocationBytes) / 256)
    throw qixImageException(1037, FormatString("%" PRIu64 " strips or tiles in TIFF file '%s' exceed the limit", total,
                                               reader.GetFilenameText().c_str()));

  // A large directory's arrays are placed, and read a row at a time by
  // the images (a scanner's level holds a hundred thousand tiles and more,
  // of which a view needs a few rows).
  const bool readerStrips = layout.compression == qixTiffCompression::Jpeg && reader.SupportsJpegStrips();
  if (perPlane > qixTiffLayout::kMaxEagerLocations && !readerStrips) {
    qixTiffLocationPlaces places;
    places.file = reader.GetFile();
    places.offsets = reader.PlaceTagIntegers(block, offsetTag, total);
    places.counts = reader.PlaceTagIntegers(block, countTag, total);
    const auto placeHigh = [&](std::uint16_t tag, std::uint16_t highTag, qixTiffReader::IntegerArrayPlace& place) {
      if (highTag != 0 && TiffFieldWidth(block.Find(tag)->type) == 4 && block.Find(highTag))
        place = reader.PlaceTagIntegers(block, highTag, total);
    };
    placeHigh(offsetTag, offsetHigh, places.offsetsHigh);
    placeHigh(countTag, countHigh, places.countsHigh);
    // More than 1024 elements are never held in an entry.
    if (!places.offsets.inEntry && !places.counts.inEntry && !places.offsetsHigh.inEntry &&
        !places.countsHigh.inEntry) {
      layout.places = places;
      return;
    }
  }

  const bool sparseAllowed = total > 1;
  layout.locations.resize(static_cast<std::size_t>(layout.planes));
  for (int p = 0; p < layout.planes; ++p) {
    const std::uint64_t first = perPlane * static_cast<std::uint32_t>(p);
    const std::vector<std::uint64_t> values =
        ReadLocationArrays(reader, block, offsetTag, countTag, offsetHigh, countHigh, first, perPlane);
    const std::uint64_t* offsets = values.data();
    const std::uint64_t* counts = values.data() + perPlane;
    std::vector<qixTiffLocation>& plane = layout.locations[static_cast<std::size_t>(p)];
    plane.resize(perPlane);
    const auto fileSize = static_cast<std::uint64_t>(reader.GetFileSize());
    for (std::uint64_t k = 0; k < perPlane; ++k) {
      const std::uint64_t offset = offsets[k];
      const std::uint64_t size = counts[k];
      if ((size == 0 && !sparseAllowed) || offset > fileSize || size > fileSize - offset)
        throw qixImageException(1037, FormatString("%s %" PRIu64 " of TIFF file '%s' (offset %" PRIu64 ", %" PRIu64
                                                   " bytes) lies outside the file (%" PRId64 " bytes)",
                                                   layout.tiled ? "tile" : "strip", first + k,
                                                   reader.GetFilenameText().c_str(), offset, size,
                                                   reader.GetFileSize()));
      plane[k] = {offset, size};
    }
  }
}

}  // namespace

std::vector<qixTiffLocation> qixTiffLocationPlaces::Read(std::uint64_t first, std::uint64_t count,
                                                         qixFileAccessor* accessor) const
{
  std::vector<qixTiffLocation> locations(count);
  std::vector<std::uint64_t> values(count);
  qixFileAccessor own;
  if (accessor == nullptr) {
    own = file->OpenRead(0, 0);
    accessor = &own;
  }
  const auto read = [&](const qixTiffReader::IntegerArrayPlace& place, bool offsetsNotCounts, int shift) {
    if (place.width == 0)
      return;
    qixTiffReader::ReadPlacedIntegers(*accessor, place, first, count, values.data());
    for (std::uint64_t i = 0; i < count; ++i)
      (offsetsNotCounts ? locations[i].offset : locations[i].size) |= values[i] << shift;
  };
  read(offsets, true, 0);
  read(offsetsHigh, true, 32);
  read(counts, false, 0);
  read(countsHigh, false, 32);
  return locations;
}

namespace {

bool ReadPredictor(qixTiffReader& reader, const qixTiffTagBlock& block, int compression)
{
  const std::int64_t predictor = reader.GetTagValue(block, qixTiffTag::Predictor).GetInt64();
  if (predictor > 2)
    throw qixImageException(1028, FormatString("Unsupported TIFF predictor (%d)", static_cast<int>(predictor)));
  // Differencing is part of the LZW and deflate encodings whatever the
  // photometric interpretation says; JPEG ignores the tag.
  return predictor == 2 && (compression == qixTiffCompression::Lzw || compression == qixTiffCompression::AdobeDeflate ||
                            compression == qixTiffCompression::Deflate);
}

// Signed and MinIsWhite samples of the compressions whose samples this
// family decodes itself (see qixTiffLayout.h).
qixSampleMapping ReadSampleMapping(qixTiffReader& reader, const qixTiffTagBlock& block, const qixTiffLayout& layout)
{
  qixSampleMapping mapping;
  if (layout.compression != qixTiffCompression::None && layout.compression != qixTiffCompression::Lzw &&
      layout.compression != qixTiffCompression::AdobeDeflate && layout.compression != qixTiffCompression::Deflate)
    return mapping;
  // One value per sample; they are alike in every file seen, the first
  // decides. A malformed entry (not SHORT, or empty) is ignored.
  const qixTiffEntry* sampleFormat = block.Find(qixTiffTag::SampleFormat);
  if (sampleFormat && sampleFormat->type == TiffShort && sampleFormat->count >= 1) {
    const std::vector<std::uint64_t> formats = reader.ReadTagIntegers(block, qixTiffTag::SampleFormat, 0, 1);
    if (!formats.empty() && formats.front() == 3)
      throw qixImageException(1028, FormatString("Unsupported floating-point samples in TIFF file '%s'",
                                                 reader.GetFilenameText().c_str()));
    if (!formats.empty() && formats.front() == 2) {
      if (layout.bits != 8 && layout.bits != 16)
        throw qixImageException(1028, FormatString("Unsupported signed samples of %d bits in TIFF file '%s'",
                                                   layout.bits, reader.GetFilenameText().c_str()));
      mapping.signedSamples = true;
    }
  }
  mapping.inverted = layout.photometric == 0 && layout.samples == 1;
  return mapping;
}

}  // namespace

bool IsSupportedTiffCompression(int compression)
{
  switch (compression) {
    case qixTiffCompression::None:
    case qixTiffCompression::Lzw:
    case qixTiffCompression::Jpeg:
    case qixTiffCompression::OldJpeg:
    case qixTiffCompression::AdobeDeflate:
    case qixTiffCompression::Deflate:
    case qixTiffCompression::JpegXr:
    case qixTiffCompression::Jpeg2000Ycc:
    case qixTiffCompression::Jpeg2000Rgb:
    case qixTiffCompression::Jpeg2000:
      return true;
    default:
      return false;
  }
}

qixSize qixTiffLayout::GetTileSize(int row) const
{
  if ((!tiled || compression == qixTiffCompression::Jpeg) && row == tilesDown - 1 &&
      imageSize.height % tileSize.height != 0)
    return {tileSize.width, imageSize.height % tileSize.height};
  return tileSize;
}

int qixTiffReader::ReadBitsPerSample(const qixTiffTagBlock& block, int compression)
{
  if (compression != qixTiffCompression::None && compression != qixTiffCompression::Lzw &&
      compression != qixTiffCompression::AdobeDeflate && compression != qixTiffCompression::Deflate)
    return 8;
  const qixTiffEntry* entry = block.Find(qixTiffTag::BitsPerSample);
  if (!entry)
    return 8;
  if (entry->type != TiffShort && entry->type != TiffLong)
    throw qixImageException(1028, "TIFF tag 258 (BitsPerSample) must be of type 'short'");
  // One value for all samples or one a sample; two and four samples are
  // grey or RGB with an extra sample (see ReadTiffLayout).
  const std::int64_t samples = GetTagValue(block, qixTiffTag::SamplesPerPixel).GetInt64();
  if (entry->count != 1 && entry->count != 3 && !((samples == 2 || samples == 4) && entry->count == samples))
    throw qixImageException(1028, FormatString("Unsupported TIFF tag 258 (BitsPerSample) count (%d)",
                                               static_cast<int>(entry->count)));
  const std::vector<std::uint64_t> bits = ReadTagIntegers(block, qixTiffTag::BitsPerSample);
  for (const std::uint64_t b : bits)
    if (b != bits[0])
      throw qixImageException(1028, "Only TIFF images where all channels have the same bit depth are supported");
  return bits[0] > 64 ? 64 : static_cast<int>(bits[0]);
}

std::optional<qixTiffLayout> ReadTiffLayout(qixTiffReader& reader, const qixTiffTagBlock& block,
                                            bool throwOnUnsupported)
{
  qixTiffLayout layout;
  // TIFF 6.0 makes a missing Compression mean none; a directory that has no
  // pixels either (no strips, no tiles) is no image and keeps compression 0.
  const qixVariant compressionTag = reader.GetTagValue(block, qixTiffTag::Compression);
  const bool hasPixels = block.Find(qixTiffTag::StripOffsets) || block.Find(qixTiffTag::TileOffsets);
  const std::int64_t compression = compressionTag.IsNull() ? (hasPixels ? 1 : 0) : compressionTag.GetInt64();
  layout.compression = compression < 0 || compression > 0xFFFF ? 0 : static_cast<int>(compression);
  const std::int64_t height = reader.GetTagValue(block, qixTiffTag::ImageLength).GetInt64();
  const std::int64_t width = reader.GetTagValue(block, qixTiffTag::ImageWidth).GetInt64();
  layout.bits = reader.ReadBitsPerSample(block, layout.compression);
  const std::int64_t samples = reader.GetTagValue(block, qixTiffTag::SamplesPerPixel).GetInt64();
  layout.samples = samples == 0 ? 1 : static_cast<int>(samples);
  // Grey or RGB followed by one extra sample (alpha, which libtiff's own
  // tools store with grey or RGB pictures): the picture is shown, the extra
  // sample left out. The uncompressed, LZW and deflate images drop it from
  // pixels stored together; of separate planes the extra one is not read.
  int extraSamples = 0;
  if (layout.samples == 2 || layout.samples == 4) {
    const bool lossless = layout.compression == qixTiffCompression::None ||
                          layout.compression == qixTiffCompression::Lzw ||
                          layout.compression == qixTiffCompression::AdobeDeflate ||
                          layout.compression == qixTiffCompression::Deflate;
    if (!lossless)
      throw qixImageException(1028, "image must have 1 or 3 channels");
    layout.samples -= 1;
    if (reader.GetTagValue(block, qixTiffTag::PlanarConfiguration).GetInt64() != 2)
      extraSamples = 1;
  }
  if (layout.samples != 1 && layout.samples != 3)
    throw qixImageException(1028, "image must have 1 or 3 channels");
  if (width <= 0 || height <= 0)
    throw qixImageException(1037, "width and/or height not specified");
  if (width > qixLimits::kMaxImageDimension || height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, FormatString("TIFF image of %" PRId64 "x%" PRId64 " pixels exceeds the limit",
                                               width, height));
  layout.imageSize = {static_cast<int>(width), static_cast<int>(height)};
  if (const qixTiffEntry* photometric = block.Find(qixTiffTag::Photometric))
    layout.photometric = ReadInt(reader, block, photometric->tag);

  if (!IsSupportedTiffCompression(layout.compression)) {
    if (throwOnUnsupported)
      ThrowUnsupportedCompression(reader, layout.compression);
    return std::nullopt;
  }
  // FillOrder 2 stores the bits of every byte least significant first; the
  // strip images read them most significant first, so such a file would
  // show noise rather than its picture. A malformed entry (not one SHORT)
  // is ignored.
  const qixTiffEntry* fillOrder = block.Find(qixTiffTag::FillOrder);
  if (fillOrder && fillOrder->type == TiffShort && fillOrder->count == 1 &&
      reader.GetTagValue(block, qixTiffTag::FillOrder).GetInt64() == 2)
    throw qixImageException(1028, FormatString("Unsupported TIFF FillOrder (2) in TIFF file '%s': only bits filled "
                                               "most significant first are read",
                                               reader.GetFilenameText().c_str()));
  layout.planes = reader.GetTagValue(block, qixTiffTag::PlanarConfiguration).GetInt64() == 2 ? layout.samples : 1;
  layout.channelsPerPlane = layout.samples / layout.planes;
  // Separate YCbCr planes of JPEG data hold subsampled chroma planes of
  // other sizes; shown as colour planes they would be wrong.
  if (layout.compression == qixTiffCompression::Jpeg && layout.planes > 1 && layout.photometric == 6) {
    if (throwOnUnsupported)
      throw qixImageException(1028, FormatString("unsupported separate YCbCr JPEG planes in TIFF file '%s'",
                                                 reader.GetFilenameText().c_str()));
    return std::nullopt;
  }
  ReadGeometry(reader, block, layout);
  layout.predictor = ReadPredictor(reader, block, layout.compression);
  layout.sampleMapping = ReadSampleMapping(reader, block, layout);
  layout.sampleMapping.extraSamples = extraSamples;
  ReadLocations(reader, block, layout);
  return layout;
}

std::optional<qixRect> ReadTiffPhysicalBounds(qixTiffReader& reader, const qixTiffTagBlock& block,
                                              const qixSize& imageSize)
{
  if (!block.Find(qixTiffTag::XResolution) || !block.Find(qixTiffTag::YResolution))
    return std::nullopt;
  const qixVariant unitTag = reader.GetTagValue(block, qixTiffTag::ResolutionUnit);
  double nanometresPerUnit = 0;
  if (unitTag.IsNull() || unitTag.GetInt64() == 2)
    nanometresPerUnit = 25400000.0;
  else if (unitTag.GetInt64() == 3)
    nanometresPerUnit = 10000000.0;
  else
    return std::nullopt;
  const double x = reader.GetTagValue(block, qixTiffTag::XResolution).GetDouble();
  const double y = reader.GetTagValue(block, qixTiffTag::YResolution).GetDouble();
  if (!(x > 0) || !(y > 0))
    return std::nullopt;
  const double w = std::round(imageSize.width * nanometresPerUnit / x);
  const double h = std::round(imageSize.height * nanometresPerUnit / y);
  if (!(w <= std::numeric_limits<std::int32_t>::max()) || !(h <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(w);
  const auto height = static_cast<std::int32_t>(h);
  // Half of the size rounded half away from zero, then moved left and up.
  const std::int32_t left = -static_cast<std::int32_t>((std::int64_t{width} + 1) / 2);
  const std::int32_t top = -static_cast<std::int32_t>((std::int64_t{height} + 1) / 2);
  return qixRect{left, top, left + width, top + height};
}

std::optional<qixDateTime> TryParseTiffDateTime(const qixString& text)
{
  if (text.size() != 19)
    return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
      !number(14, 2, minute) || !number(17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return qixDateTime(fields, qixDateTime::KindLocal);
}
