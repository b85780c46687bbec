// qixTiffReader::CreateImage: one directory's layout (qixTiffLayout.h) made
// into image objects - per strip or tile an image chosen by compression (for
// LZW, deflate, JPEG XR and JPEG 2000 the first of each size a full decoder
// image, the later ones light tiles over it), laid out in a tiled image per
// plane - and then the directory's metadata, physical size, colour profile
// and SubIFD levels.
#include "codecs/jpeg2000/qixJpeg2000Image.h"
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "files/qixFileRegion.h"
#include "formats/raw/qixRawFileImage.h"
#include "formats/tiff/qixTiffLayout.h"
#include "formats/tiff/qixTiffReader.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "image/qixColorProfile.h"
#include "image/qixDeflateTile.h"
#include "image/qixJpeg2000Tile.h"
#include "image/qixJpegStripImage.h"
#include "image/qixJpegTile.h"
#include "image/qixJpegXrTile.h"
#include "image/qixLZWTile.h"
#include "image/qixMetadataKeys.h"
#include "image/qixPlanarImage.h"
#include "image/qixPyramidImage.h"
#include "image/qixTiledImage.h"
#include "image/qixTiledJpegImage.h"

#include <algorithm>
#include <cinttypes>
#include <optional>
#include <utility>

namespace {

// SubIFDs inside SubIFDs are followed this deep at most.
constexpr int kMaxSubIfdDepth = 16;

// What the strips or tiles of a JPEG directory share: the JPEGTables
// stream, and the colour of the samples, which TIFF streams do not carry
// (the JPEG library's codes: 1 RGB, 3 YCbCr, 4 grey, 255 the stream
// decides).
struct JpegShared {
  qixJpegTablesPtr tables;
  int colourCode = 255;
  // Old-style JPEG in strips: the header of the last strip when it holds
  // fewer rows than the others.
  qixJpegTablesPtr lastStripTables;
  // Old-style JPEG whose interchange stream holds the whole picture: that
  // stream, read as the one image of the directory.
  std::optional<qixTiffLocation> wholeStream;
};

// The colour comes from the directory's interpretation whether or not it
// holds tables (tiles may carry their own tables): grey for one sample, RGB
// for the black-is-zero and RGB interpretations, YCbCr for any other.
// Whether the bytes hold a JPEG header through its SOS segment (SOI, then
// segments up to SOS, each complete); the frame's size when they do.
std::optional<qixSize> FindCompleteJpegHeader(const qixBuffer& data)
{
  const std::uint8_t* p = data.GetData();
  const std::uint64_t n = data.GetSize();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
    return std::nullopt;
  std::optional<qixSize> frame;
  std::uint64_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF)
      return std::nullopt;
    const std::uint8_t marker = p[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const std::uint64_t length = std::uint64_t{p[at + 2]} << 8 | p[at + 3];
    if (length < 2 || at + 2 + length > n)
      return std::nullopt;
    if ((marker == 0xC0 || marker == 0xC1) && length >= 8)
      frame = qixSize{p[at + 7] << 8 | p[at + 8], p[at + 5] << 8 | p[at + 6]};
    if (marker == 0xDA)
      return frame;
    at += 2 + length;
  }
  return std::nullopt;
}

// Old-style JPEG (compression 6) keeps its tables in tags of offsets, one
// table a component, and its tiles or strips as bare entropy-coded data.
// The common layouts are read as libtiff reads them:
//   - tables in the tags, baseline Huffman coding, one plane: the header a
//     JPEG stream would have is put in front of every tile or strip. libtiff
//     joins the strips of a directory into one stream, a restart marker
//     between two strips; each strip is therefore a whole number of block
//     rows coded on its own, and is decoded as a picture of its rows (the
//     last one with a header of its own height);
//   - an interchange stream (JPEGInterchangeFormat) that holds a complete
//     header through its scan: libtiff decodes that stream, so it is read as
//     the directory's one image, when its frame covers the picture;
//   - an interchange stream without a scan beside tables in the tags: the
//     tags serve, as they do for libtiff.
// Any other layout is refused naming why.
JpegShared ReadOldJpegShared(qixTiffReader& reader, const qixTiffTagBlock& block, const qixTiffLayout& layout)
{
  constexpr std::uint16_t kProc = 512, kInterchange = 513, kInterchangeLength = 514, kRestart = 515,
                          kQTables = 519, kDcTables = 520, kAcTables = 521, kSubsampling = 530;
  const int components = layout.channelsPerPlane;
  const auto refuse = [&](const char* why) {
    throw qixImageException(1028, FormatString("old-style JPEG %s is not read in TIFF file '%s'", why,
                                               reader.GetFilenameText().c_str()));
  };
  if (block.Find(kProc) && reader.GetTagValue(block, kProc).GetInt64() != 1)
    refuse("other than baseline");
  if (layout.planes != 1)
    refuse("in separate planes");
  const bool tagTables = block.Find(kQTables) && block.Find(kDcTables) && block.Find(kAcTables);
  if (block.Find(kInterchange)) {
    // As libtiff: a length of 0 or past the end means up to the end.
    const std::int64_t fileSize = reader.GetFileSize();
    const std::int64_t offset = reader.GetTagValue(block, kInterchange).GetInt64();
    std::int64_t length = block.Find(kInterchangeLength) ? reader.GetTagValue(block, kInterchangeLength).GetInt64() : 0;
    if (offset <= 0 || offset >= fileSize)
      refuse("with an interchange stream outside the file");
    if (length <= 0 || length > fileSize - offset)
      length = fileSize - offset;
    // The header lies in the stream's first bytes; its segments are at most
    // 64 KB each.
    constexpr std::int64_t kHeaderWindow = std::int64_t{1} << 20;
    const qixBuffer head = reader.GetFile()->OpenRead(0, offset).ReadBuffer(
        "old-style JPEG interchange stream", std::min(length, kHeaderWindow));
    if (const std::optional<qixSize> frame = FindCompleteJpegHeader(head)) {
      if (frame->width < layout.imageSize.width || frame->height < layout.imageSize.height)
        refuse("with an interchange stream smaller than the picture");
      JpegShared shared;
      shared.colourCode = components == 1 ? 4 : layout.photometric == 6 ? 3 : 1;
      shared.wholeStream = qixTiffLocation{static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)};
      return shared;
    }
    if (!tagTables)
      refuse("in an interchange stream without its scan");
  }
  if (!tagTables)
    refuse("without its tables");
  const std::vector<std::uint64_t> q = reader.ReadTagIntegers(block, kQTables);
  const std::vector<std::uint64_t> dc = reader.ReadTagIntegers(block, kDcTables);
  const std::vector<std::uint64_t> ac = reader.ReadTagIntegers(block, kAcTables);
  if (q.size() < static_cast<std::size_t>(components) || dc.size() < static_cast<std::size_t>(components) ||
      ac.size() < static_cast<std::size_t>(components))
    refuse("with fewer tables than components");
  int h = 1;
  int v = 1;
  if (components == 3 && layout.photometric == 6 && block.Find(kSubsampling)) {
    const std::vector<std::uint64_t> s = reader.ReadTagIntegers(block, kSubsampling);
    if (s.size() == 2) {
      h = static_cast<int>(s[0]);
      v = static_cast<int>(s[1]);
    }
    if ((h != 1 && h != 2) || (v != 1 && v != 2))
      refuse("with this subsampling");
  } else if (components == 3 && layout.photometric == 6) {
    h = v = 2;
  }
  const auto bytesAt = [&](std::uint64_t offset, std::uint64_t size) {
    reader.CheckRange(offset, size, "old-style JPEG table");
    const qixBuffer data = reader.GetFile()->OpenRead(0, static_cast<std::int64_t>(offset))
                               .ReadBuffer("old-style JPEG table", static_cast<std::int64_t>(size));
    if (data.GetSize() != size)
      refuse("with a table cut by the file's end");
    return std::vector<std::uint8_t>(data.GetData(), data.GetData() + data.GetSize());
  };
  std::vector<std::uint8_t> header;
  const auto segment = [&header](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
    header.insert(header.end(), {0xFF, marker, static_cast<std::uint8_t>((body.size() + 2) >> 8),
                                 static_cast<std::uint8_t>(body.size() + 2)});
    header.insert(header.end(), body.begin(), body.end());
  };
  for (int c = 0; c < components; ++c) {
    std::vector<std::uint8_t> dqt{static_cast<std::uint8_t>(c)};
    const std::vector<std::uint8_t> values = bytesAt(q[static_cast<std::size_t>(c)], 64);
    dqt.insert(dqt.end(), values.begin(), values.end());
    segment(0xDB, dqt);
    for (const int tableClass : {0, 1}) {
      const std::uint64_t at = (tableClass == 0 ? dc : ac)[static_cast<std::size_t>(c)];
      const std::vector<std::uint8_t> counts = bytesAt(at, 16);
      std::uint64_t symbols = 0;
      for (const std::uint8_t n : counts)
        symbols += n;
      std::vector<std::uint8_t> dht{static_cast<std::uint8_t>(tableClass << 4 | c)};
      dht.insert(dht.end(), counts.begin(), counts.end());
      const std::vector<std::uint8_t> values = bytesAt(at + 16, symbols);
      dht.insert(dht.end(), values.begin(), values.end());
      segment(0xC4, dht);
    }
  }
  const bool severalStrips = !layout.tiled && layout.tilesDown > 1;
  if (severalStrips) {
    // Strips joined by restart markers must each end on a block row; the
    // restart interval is then a strip's blocks, whatever the tag says.
    if (layout.tileSize.height % (8 * v) != 0)
      refuse("in strips that do not end on a block row");
  } else if (block.Find(kRestart)) {
    const std::int64_t interval = reader.GetTagValue(block, kRestart).GetInt64();
    if (interval < 0 || interval > 0xFFFF)
      refuse("with this restart interval");
    segment(0xDD, {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)});
  }
  const qixSize size = layout.tileSize;
  if (size.width > 0xFFFF || size.height > 0xFFFF)
    refuse("with tiles this large");
  // The frame and scan segments for a strip or tile of the given height.
  const auto frameAndScan = [&](int height) {
    std::vector<std::uint8_t> sof{8,
                                  static_cast<std::uint8_t>(height >> 8),
                                  static_cast<std::uint8_t>(height),
                                  static_cast<std::uint8_t>(size.width >> 8),
                                  static_cast<std::uint8_t>(size.width),
                                  static_cast<std::uint8_t>(components)};
    std::vector<std::uint8_t> sos{static_cast<std::uint8_t>(components)};
    for (int c = 0; c < components; ++c) {
      sof.insert(sof.end(), {static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(c == 0 ? h << 4 | v : 0x11),
                             static_cast<std::uint8_t>(c)});
      sos.insert(sos.end(), {static_cast<std::uint8_t>(c + 1), static_cast<std::uint8_t>(c << 4 | c)});
    }
    sos.insert(sos.end(), {0, 63, 0});
    std::vector<std::uint8_t> out;
    const auto put = [&out](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
      out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>((body.size() + 2) >> 8),
                             static_cast<std::uint8_t>(body.size() + 2)});
      out.insert(out.end(), body.begin(), body.end());
    };
    put(0xC0, sof);
    put(0xDA, sos);
    return out;
  };
  const int lastRows = layout.imageSize.height - (layout.tilesDown - 1) * size.height;
  std::vector<std::uint8_t> lastHeader;
  if (severalStrips && lastRows != size.height) {
    lastHeader = header;
    const std::vector<std::uint8_t> last = frameAndScan(lastRows);
    lastHeader.insert(lastHeader.end(), last.begin(), last.end());
  }
  const std::vector<std::uint8_t> frame = frameAndScan(size.height);
  header.insert(header.end(), frame.begin(), frame.end());
  JpegShared shared;
  shared.colourCode = components == 1 ? 4 : layout.photometric == 6 ? 3 : 1;
  auto tables = std::make_shared<qixJpegTables>(qixJpegTables::HeaderOfBareScans{}, std::move(header));
  std::shared_ptr<qixJpegTables> lastTables;
  if (!lastHeader.empty())
    lastTables = std::make_shared<qixJpegTables>(qixJpegTables::HeaderOfBareScans{}, std::move(lastHeader));
  // YCbCr in a range of its own (ReferenceBlackWhite) is converted with it,
  // as libtiff does; the full range is the JPEG decoder's own conversion.
  constexpr std::uint16_t kReferenceBlackWhite = 532;
  const qixTiffEntry* referenceEntry = block.Find(kReferenceBlackWhite);
  // Kept as rationals by the standard, as integers by some writers.
  if (shared.colourCode == 3 && referenceEntry && referenceEntry->count == 6) {
    std::vector<double> codes;
    if (referenceEntry->type == TiffRational) {
      const qixBuffer data = reader.ReadTagData(block, kReferenceBlackWhite, false);
      const bool little = reader.IsLittleEndian();
      const auto word = [&](std::size_t at) {
        const std::uint8_t* p = data.GetData() + at;
        return little ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                            std::uint32_t{p[3]} << 24
                      : std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
                            std::uint32_t{p[0]} << 24;
      };
      for (std::size_t i = 0; data.GetSize() >= 48 && i < 6; ++i) {
        const std::uint32_t denominator = word(8 * i + 4);
        codes.push_back(denominator == 0 ? 0.0 : static_cast<double>(word(8 * i)) / denominator);
      }
    } else if (referenceEntry->type == TiffShort || referenceEntry->type == TiffLong) {
      for (const std::uint64_t v : reader.ReadTagIntegers(block, kReferenceBlackWhite))
        codes.push_back(static_cast<double>(v));
    }
    if (codes.size() == 6 && !(codes[0] == 0 && codes[1] == 255 && codes[2] == 128 && codes[3] == 255 &&
                               codes[4] == 128 && codes[5] == 255)) {
      tables->SetYccReference({codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]});
      if (lastTables)
        lastTables->SetYccReference({codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]});
    }
  }
  shared.tables = std::move(tables);
  shared.lastStripTables = std::move(lastTables);
  return shared;
}

JpegShared ReadJpegShared(qixTiffReader& reader, const qixTiffTagBlock& block, const qixTiffLayout& layout)
{
  JpegShared shared;
  if (layout.compression == qixTiffCompression::OldJpeg)
    return ReadOldJpegShared(reader, block, layout);
  if (layout.compression != qixTiffCompression::Jpeg)
    return shared;
  if (layout.photometric >= 0)
    shared.colourCode = layout.channelsPerPlane == 1 ? 4 : layout.photometric == 1 || layout.photometric == 2 ? 1 : 3;
  if (!block.Find(qixTiffTag::JpegTables))
    return shared;
  const qixBuffer data = reader.ReadTagData(block, qixTiffTag::JpegTables, false);
  shared.tables = std::make_shared<const qixJpegTables>(
      std::vector<std::uint8_t>(data.GetData(), data.GetData() + data.GetSize()));
  return shared;
}

// The strips or tiles of one plane, made into image objects. The first of
// each size is a full decoder image (the prototype), the later ones light
// tiles over it; prototypes are keyed by the exact size, so the cut last
// row has one of its own. A level of a scanner's slide holds a hundred
// thousand tiles and more: the source keeps the locations as read and makes
// a tile when its grid first needs it (qixTiledImage::SetTileMaker), so an
// open costs no object per tile. Everything that reads the file while a
// directory is set up - the prototypes, whose headers may be damaged, and
// the tiles too far into the file for a light tile - is made during the
// open, in the order of the tiles, so that what fails and what shows as
// missing is as it would be with every tile made at once.
//
// A directory of more than kMaxEagerLocations tiles a plane comes with the
// places of its arrays instead (qixTiffLocationPlaces): the source reads a
// row's locations when a tile of the row is first needed, so the open reads
// only the rows up to each prototype. A tile of such a row that lies
// outside the file (or, uncompressed, holds too few bytes), a row that
// cannot be read, and a tile too far into the file for a light tile whose
// header cannot be read are then found at that time: they are missing, each
// with a log line, as damaged tiles are.
//
// Threads: Make and DataSizeOf are called by the grid under its lock, one
// call at a time (and the rows are read then); the images made are drawn
// from any thread.
class TileSource {
 public:
  // The plane's locations, or (when the layout has places) none and the
  // directory's index of the plane's first location.
  TileSource(const qixTiffReader& reader, const qixTiffLayout& layout, std::vector<qixTiffLocation> locations,
             std::uint64_t planeFirst, const qixColorProfilePtr& profile, const JpegShared& jpeg,
             std::shared_ptr<qixTileCache> decodedTiles)
      : m_file(reader.GetFile()),
        m_fileName(reader.GetFilenameText()),
        m_fileSize(static_cast<std::uint64_t>(reader.GetFileSize())),
        m_littleEndian(reader.IsLittleEndian()),
        m_locations(std::move(locations)),
        m_places(layout.places),
        m_planeFirst(planeFirst),
        m_profile(profile),
        m_tables(jpeg.tables),
        m_lastStripTables(jpeg.lastStripTables),
        m_colourCode(jpeg.colourCode),
        m_decodedTiles(std::move(decodedTiles))
  {
    // The layout without its locations (the planes' arrays stay with it).
    m_layout.compression = layout.compression;
    m_layout.imageSize = layout.imageSize;
    m_layout.bits = layout.bits;
    m_layout.samples = layout.samples;
    m_layout.photometric = layout.photometric;
    m_layout.planes = layout.planes;
    m_layout.channelsPerPlane = layout.channelsPerPlane;
    m_layout.predictor = layout.predictor;
    m_layout.sampleMapping = layout.sampleMapping;
    m_layout.tiled = layout.tiled;
    m_layout.tileSize = layout.tileSize;
    m_layout.tilesAcross = layout.tilesAcross;
    m_layout.tilesDown = layout.tilesDown;
    m_count = static_cast<std::size_t>(layout.tilesAcross) * static_cast<std::size_t>(layout.tilesDown);
    if (m_places)
      m_rowLocations.resize(static_cast<std::size_t>(layout.tilesDown));
  }

  // Makes the tile of place k at once (a tile without a light form). A
  // header that cannot be read (1037) makes the tile missing: logged, the
  // first such failure kept, false returned. Other errors pass on.
  bool Premake(std::size_t k, std::optional<qixException>& firstFailure)
  {
    try {
      m_premade.emplace_back(k, MakeFull(k));
      return true;
    } catch (const qixException& failure) {
      if (failure.GetErrorCode() != 1037)
        throw;
      LogFormat("Tile %zu of '%s' cannot be read and is drawn as missing: %s", k, m_fileName.c_str(),
                failure.GetMessage().c_str());
      m_failed.push_back(k);
      if (!firstFailure)
        firstFailure = failure;
      return false;
    }
  }

  // Checks every location and makes, in tile order, the tiles that read the
  // file now (see the top). Returns the place of the grid's first tile
  // (the first one that is not missing). Throws what making every tile at
  // once would throw: an uncompressed strip too short for its rows, a
  // prototype's errors other than a damaged header (1037), the first
  // damaged header when no tile remains, and 1037 "No tiles present" when
  // every tile is missing.
  // The rows a source reads when needed are read through the accessor
  // given (the reader's) while this runs.
  std::size_t Prepare(qixFileAccessor& accessor)
  {
    if (m_places) {
      m_openAccessor = &accessor;
      try {
        const std::size_t first = PrepareRows();
        m_openAccessor = nullptr;
        return first;
      } catch (...) {
        m_openAccessor = nullptr;
        throw;
      }
    }
    std::optional<qixException> firstFailure;
    std::size_t first = m_locations.size();
    const bool raw = m_layout.compression == qixTiffCompression::None;
    const auto across = static_cast<std::size_t>(m_layout.tilesAcross);
    for (std::size_t rowStart = 0; rowStart < m_locations.size(); rowStart += across) {
      const std::size_t rowEnd = std::min(rowStart + across, m_locations.size());
      const qixSize size = SizeOf(rowStart);
      qixFileImage* const& prototype = m_prototypes[SlotOf(rowStart)];
      for (std::size_t k = rowStart; k < rowEnd; ++k) {
        const qixTiffLocation& location = m_locations[k];
        if (location.size == 0)
          continue;
        if (raw) {
          CheckRaw(location, size, k);
        } else if ((prototype == nullptr || !Packable(location)) && !Premake(k, firstFailure)) {
          continue;
        }
        first = std::min(first, k);
      }
    }
    if (first == m_locations.size() && firstFailure)
      throw *firstFailure;
    if (first == m_locations.size())
      throw qixImageException(1037, "No tiles present");
    return first;
  }

  // Prepare of a source that reads its rows when needed: the rows from the
  // top until the first tile, and (JPEG-like) the cut last row until its
  // prototype - what Prepare would make and throw of those rows.
  std::size_t PrepareRows()
  {
    const bool raw = m_layout.compression == qixTiffCompression::None;
    if (raw)
      CheckRawBits();
    std::optional<qixException> firstFailure;
    std::size_t first = m_count;
    const auto across = static_cast<std::size_t>(m_layout.tilesAcross);
    const auto down = static_cast<std::size_t>(m_layout.tilesDown);
    const bool cut = !raw && SizeOf((down - 1) * across) != m_layout.tileSize;
    // Whether the row gave the grid's first tile (raw) or its prototype.
    const auto scan = [&](std::size_t row) {
      for (std::size_t k = row * across; k < (row + 1) * across; ++k) {
        const qixTiffLocation& location = LocationOf(k);
        if (location.size == 0)
          continue;
        if (raw) {
          first = std::min(first, k);
          return true;
        }
        if (!Premake(k, firstFailure))
          continue;
        first = std::min(first, k);
        if (Prototype(k) != nullptr)
          return true;
      }
      return false;
    };
    for (std::size_t row = 0; row < (cut ? down - 1 : down); ++row) {
      if (scan(row))
        break;
    }
    if (cut)
      scan(down - 1);
    if (first == m_count && firstFailure)
      throw *firstFailure;
    if (first == m_count)
      throw qixImageException(1037, "No tiles present");
    return first;
  }

  // The one strip or tile of a directory that is a single image, made now;
  // its errors pass on.
  std::unique_ptr<qixImage> MakeSingle()
  {
    const qixTiffLocation& location = m_locations.front();
    if (m_layout.compression != qixTiffCompression::None)
      return MakeFull(0);
    CheckRaw(location, SizeOf(0), 0);
    return MakeRaw(location, SizeOf(0));
  }

  // The places of the tiles made by Prepare: the grid takes them at once.
  std::vector<std::size_t> PremadePlaces() const
  {
    std::vector<std::size_t> places;
    for (const auto& [k, tile] : m_premade)
      places.push_back(k);
    return places;
  }

  // The tile of place k (row-major), or null for a missing one.
  std::unique_ptr<qixLightweightImage> Make(std::size_t k)
  {
    // Made by Prepare (ascending places; each is handed over once).
    const auto premade = std::lower_bound(m_premade.begin(), m_premade.end(), k,
                                          [](const auto& entry, std::size_t place) { return entry.first < place; });
    if (premade != m_premade.end() && premade->first == k)
      return std::move(premade->second);
    const qixTiffLocation& location = LocationOf(k);
    if (location.size == 0 || std::binary_search(m_failed.begin(), m_failed.end(), k))
      return nullptr;
    const qixSize size = SizeOf(k);
    const auto range = [&location] {
      return qixFileRange(static_cast<std::int64_t>(location.offset), static_cast<std::int64_t>(location.size));
    };
    if (m_layout.compression == qixTiffCompression::None)
      return MakeRaw(location, size);
    qixFileImage* prototype = Prototype(k);
    // A tile beyond a light tile's range of a row read now is made whole.
    if (m_places && prototype != nullptr && !Packable(location)) {
      try {
        return MakeFull(k);
      } catch (const qixException& failure) {
        LogFormat("Tile %zu of '%s' cannot be read and is drawn as missing: %s", k, m_fileName.c_str(),
                  failure.GetMessage().c_str());
        m_failed.insert(std::upper_bound(m_failed.begin(), m_failed.end(), k), k);
        return nullptr;
      }
    }
    // Every other tile without a prototype of its size, or beyond a light
    // tile's range, was made by Prepare; such a place asked for again is
    // missing.
    if (prototype == nullptr || !Packable(location))
      return nullptr;
    switch (m_layout.compression) {
      case qixTiffCompression::Lzw:
        return std::make_unique<qixLZWTile>(static_cast<qixLZWFileImage*>(prototype), range());
      case qixTiffCompression::Jpeg:
      case qixTiffCompression::OldJpeg:
        return std::make_unique<qixJpegTile>(static_cast<qixJpegStripImage*>(prototype), range());
      case qixTiffCompression::AdobeDeflate:
      case qixTiffCompression::Deflate:
        return std::make_unique<qixDeflateTile>(static_cast<qixDeflateFileImage*>(prototype), range());
      case qixTiffCompression::JpegXr:
        return std::make_unique<qixJpegXrTile>(prototype, range());
      default:
        return std::make_unique<qixJpeg2000Tile>(prototype, range());
    }
  }

  // The data size Make(k)'s tile answers (0 for a missing one), without
  // making it: a light tile answers its prototype's, a raw one its pixel
  // rows' bytes.
  std::uint64_t DataSizeOf(std::size_t k)
  {
    const auto premade = std::lower_bound(m_premade.begin(), m_premade.end(), k,
                                          [](const auto& entry, std::size_t place) { return entry.first < place; });
    if (premade != m_premade.end() && premade->first == k)
      return premade->second ? premade->second->GetDataSize() : 0;
    const qixTiffLocation& location = LocationOf(k);
    if (location.size == 0 || std::binary_search(m_failed.begin(), m_failed.end(), k))
      return 0;
    if (m_layout.compression == qixTiffCompression::None) {
      const qixSize size = SizeOf(k);
      return static_cast<std::uint64_t>(RawFormat().GetRowStep(size.width) * size.height);
    }
    const qixFileImage* prototype = Prototype(k);
    // A tile beyond a light tile's range of a row read later (made whole
    // when drawn) is told by its prototype too.
    if (prototype == nullptr || (!m_places && !Packable(location)))
      return 0;
    return prototype->GetDataSize();
  }

  qixSize SizeOf(std::size_t k) const
  {
    const auto row = static_cast<int>(k / static_cast<std::size_t>(m_layout.tilesAcross));
    return m_layout.GetTileSize(row);
  }

  std::int32_t LastRowHeight() const { return m_layout.GetTileSize(m_layout.tilesDown - 1).height; }

  // The colour profile and its description on a full image.
  static void Finish(qixImage& image, const qixColorProfilePtr& profile)
  {
    if (!profile)
      return;
    image.SetColorProfile(profile);
    image.SetMetadata(qixImageKeys::ColorProfileSource, qixVariant(profile->GetSourceKind()));
    image.SetMetadata(qixImageKeys::ColorProfileSourceDetails, qixVariant(profile->GetSourceDetails(), true));
  }

 private:
  // Location k, its row read first when the source reads rows when needed.
  const qixTiffLocation& LocationOf(std::size_t k)
  {
    if (!m_places)
      return m_locations[k];
    const auto across = static_cast<std::size_t>(m_layout.tilesAcross);
    std::vector<qixTiffLocation>& row = m_rowLocations[k / across];
    if (row.empty())
      row = ReadRow(k / across);
    return row[k % across];
  }
  // The locations of a row; those that cannot be a tile are missing (size
  // 0), each logged: outside the file, or uncompressed and too short. A row
  // that cannot be read is missing whole.
  std::vector<qixTiffLocation> ReadRow(std::size_t row)
  {
    const auto across = static_cast<std::size_t>(m_layout.tilesAcross);
    const std::size_t start = row * across;
    std::vector<qixTiffLocation> locations;
    try {
      locations = m_places->Read(m_planeFirst + start, across, m_openAccessor);
    } catch (const qixException& failure) {
      LogFormat("Tiles %zu to %zu of '%s' cannot be read and are drawn as missing: %s", start, start + across - 1,
                m_fileName.c_str(), failure.GetMessage().c_str());
      return std::vector<qixTiffLocation>(across);
    }
    const qixSize size = SizeOf(start);
    for (std::size_t i = 0; i < across; ++i) {
      qixTiffLocation& location = locations[i];
      if (location.size == 0)
        continue;
      const std::uint64_t index = m_planeFirst + start + i;
      if (!IsInsideFile(location, m_fileSize)) {
        LogFormat("%s %" PRIu64 " of TIFF file '%s' (offset %" PRIu64 ", %" PRIu64 " bytes) lies outside the file "
                  "(%" PRIu64 " bytes) and is drawn as missing",
                  m_layout.tiled ? "Tile" : "Strip", index, m_fileName.c_str(), location.offset, location.size,
                  m_fileSize);
        location = {};
        continue;
      }
      if (m_layout.compression == qixTiffCompression::None) {
        try {
          CheckRaw(location, size, start + i);
        } catch (const qixException& failure) {
          LogFormat("%s and is drawn as missing", failure.GetMessage().c_str());
          location = {};
        }
      }
    }
    return locations;
  }

  static bool Packable(const qixTiffLocation& location)
  {
    return qixFileRange::IsValid(static_cast<std::int64_t>(location.offset), static_cast<std::int64_t>(location.size));
  }
  std::unique_ptr<qixFileRegion> Region(const qixTiffLocation& location) const
  {
    return std::make_unique<qixFileRegion>(m_file, static_cast<std::int64_t>(location.offset),
                                           static_cast<std::int64_t>(location.size));
  }
  // The prototype slot of a tile's size: one for the full size, one for the
  // cut last row.
  std::size_t SlotOf(std::size_t k) const { return SizeOf(k) == m_layout.tileSize ? 0 : 1; }
  qixFileImage* Prototype(std::size_t k) const { return m_prototypes[SlotOf(k)]; }

  qixPixelFormat RawFormat() const
  {
    const int channels = m_layout.channelsPerPlane;
    // Whole-byte samples without row padding: byte-aligned packing
    // describes them exactly and is what destinations taking this format
    // expect.
    return {m_layout.bits, channels, qixPixelFormat::PackingBytes, 0,
            channels == 1 ? qixPixelFormat::ModelGrey : qixPixelFormat::ModelRGB};
  }
  std::uint64_t RawBytes(const qixSize& size) const
  {
    qixPixelFormat stored = RawFormat();
    stored.channels += m_layout.sampleMapping.extraSamples;
    return static_cast<std::uint64_t>(stored.GetRowStep(size.width)) * static_cast<std::uint64_t>(size.height);
  }
  void CheckRawBits() const
  {
    const int bits = m_layout.bits;
    if (bits != 8 && bits != 16)
      throw qixImageException(1028, FormatString("Unsupported bits per sample (%d) in uncompressed TIFF file '%s'",
                                                 bits, m_fileName.c_str()));
  }
  void CheckRaw(const qixTiffLocation& location, const qixSize& size, std::size_t index) const
  {
    CheckRawBits();
    const std::uint64_t needed = RawBytes(size);
    if (location.size < needed)
      throw qixImageException(1037, FormatString("%s %zu of TIFF file '%s' holds %" PRIu64 " bytes where %" PRIu64
                                                 " are needed",
                                                 m_layout.tiled ? "tile" : "strip", index, m_fileName.c_str(),
                                                 location.size, needed));
  }
  std::unique_ptr<qixImage> MakeRaw(const qixTiffLocation& location, const qixSize& size) const
  {
    auto image = std::make_unique<qixRawFileImage>(Region({location.offset, RawBytes(size)}), size, RawFormat());
    image->SetLittleEndian(m_littleEndian);
    image->SetSampleMapping(m_layout.sampleMapping);
    Finish(*image, m_profile);
    return image;
  }

  // A full decoder image over tile k's bytes; it becomes the prototype of
  // its size when there is none.
  std::unique_ptr<qixImage> MakeFull(std::size_t k)
  {
    const qixTiffLocation& location = LocationOf(k);
    const qixSize size = SizeOf(k);
    std::unique_ptr<qixImage> image;
    qixFileImage* made = nullptr;
    const auto keep = [&image, &made](auto full) {
      made = full.get();
      image = std::move(full);
    };
    switch (m_layout.compression) {
      case qixTiffCompression::Lzw: {
        auto lzw = std::make_unique<qixLZWFileImage>(Region(location), size, m_layout.predictor, m_layout.bits,
                                                     m_layout.channelsPerPlane, m_littleEndian);
        lzw->SetSampleMapping(m_layout.sampleMapping);
        keep(std::move(lzw));
        break;
      }
      case qixTiffCompression::Jpeg:
      case qixTiffCompression::OldJpeg: {
        // Old-style JPEG carries tables built from its tags in front of
        // every tile; a shorter last strip has a header of its own.
        const bool lastStrip = m_lastStripTables && size.height != m_layout.tileSize.height;
        keep(std::make_unique<qixJpegStripImage>(Region(location), size, m_layout.channelsPerPlane, m_colourCode,
                                                 lastStrip ? m_lastStripTables : m_tables));
        break;
      }
      case qixTiffCompression::AdobeDeflate:
      case qixTiffCompression::Deflate: {
        auto deflate = std::make_unique<qixDeflateFileImage>(Region(location), size, m_layout.bits,
                                                             m_layout.channelsPerPlane, m_littleEndian,
                                                             m_layout.predictor);
        deflate->SetSampleMapping(m_layout.sampleMapping);
        keep(std::move(deflate));
        break;
      }
      case qixTiffCompression::JpegXr:
        keep(std::make_unique<qixJpegXrFileImage>(Region(location), size));
        break;
      case qixTiffCompression::Jpeg2000Ycc:
      case qixTiffCompression::Jpeg2000Rgb:
      case qixTiffCompression::Jpeg2000:
        keep(std::make_unique<qixJpeg2000FileImage>(Region(location), m_layout.compression, size, 0));
        break;
      default:
        throw qixImageException(1028, FormatString("unsupported compression scheme (0x%x) found in TIFF file '%s'",
                                                   m_layout.compression, m_fileName.c_str()));
    }
    Finish(*image, m_profile);
    // Tiles that cost much to decode keep their decoded pixels in the
    // file's cache, through their prototype.
    if (auto* user = dynamic_cast<qixTileCacheUser*>(image.get()); user != nullptr && m_decodedTiles)
      user->SetTileCache(m_decodedTiles);
    qixFileImage*& prototype = m_prototypes[SlotOf(k)];
    if (prototype == nullptr)
      prototype = made;
    return image;
  }

  qixFile* m_file;
  qixString m_fileName;
  std::uint64_t m_fileSize;
  bool m_littleEndian;
  qixTiffLayout m_layout;
  std::size_t m_count = 0;
  // The plane's locations; or the places to read them from, and the rows
  // read so far (empty: not read yet).
  std::vector<qixTiffLocation> m_locations;
  std::optional<qixTiffLocationPlaces> m_places;
  std::uint64_t m_planeFirst;
  std::vector<std::vector<qixTiffLocation>> m_rowLocations;
  qixFileAccessor* m_openAccessor = nullptr;
  qixColorProfilePtr m_profile;
  qixJpegTablesPtr m_tables;
  qixJpegTablesPtr m_lastStripTables;
  int m_colourCode;
  // The file's cache of decoded tiles, for the decoders that use one.
  std::shared_ptr<qixTileCache> m_decodedTiles;
  // Borrowed: owned by the grid (or, until it takes them, m_premade).
  qixFileImage* m_prototypes[2] = {nullptr, nullptr};
  // The tiles Prepare made, by ascending place, until the grid takes them.
  std::vector<std::pair<std::size_t, std::unique_ptr<qixLightweightImage>>> m_premade;
  // Places whose header could not be read during the open, or (rows read
  // when needed) later (ascending).
  std::vector<std::size_t> m_failed;
};

class PlaneBuilder {
 public:
  PlaneBuilder(qixTiffReader& reader, const qixTiffTagBlock& block, qixTiffLayout& layout,
               const qixColorProfilePtr& profile, const JpegShared& jpeg)
      : m_reader(reader), m_block(block), m_layout(layout), m_profile(profile), m_jpeg(jpeg)
  {
  }

  // The plane's image; takes the plane's locations out of the layout.
  std::unique_ptr<qixImage> Build(int plane);
  // The directory's one image read from a complete JPEG stream.
  std::unique_ptr<qixImage> BuildFromStream(const qixTiffLocation& location)
  {
    auto image = std::make_unique<qixJpegStripImage>(Region(location), m_layout.imageSize, m_layout.channelsPerPlane,
                                                     m_jpeg.colourCode, nullptr);
    TileSource::Finish(*image, m_profile);
    return image;
  }

 private:
  // The maker's JPEG strips, which its reader decodes itself (through their
  // restart-marker index): made at once, through the reader.
  std::unique_ptr<qixImage> BuildReaderStrips(const std::vector<qixTiffLocation>& locations);
  std::unique_ptr<qixImage> MakeReaderStrip(const qixTiffLocation& location, const qixSize& size);
  std::unique_ptr<qixFileRegion> Region(const qixTiffLocation& location) const
  {
    return std::make_unique<qixFileRegion>(m_reader.GetFile(), static_cast<std::int64_t>(location.offset),
                                           static_cast<std::int64_t>(location.size));
  }
  std::unique_ptr<qixImage> Tiled(qixTiledImage::TileRows rows) const
  {
    if (m_jpeg.tables) {
      auto tiled = std::make_unique<qixTiledJpegImage>();
      tiled->SetTables(m_jpeg.tables);
      tiled->SetSourceName(m_reader.GetFilenameText());
      tiled->SetTiles(std::move(rows), m_layout.imageSize);
      return tiled;
    }
    auto tiled = std::make_unique<qixTiledImage>();
    tiled->SetSourceName(m_reader.GetFilenameText());
    tiled->SetTiles(std::move(rows), m_layout.imageSize);
    return tiled;
  }

  qixTiffReader& m_reader;
  const qixTiffTagBlock& m_block;
  qixTiffLayout& m_layout;
  const qixColorProfilePtr& m_profile;
  const JpegShared& m_jpeg;
};

std::unique_ptr<qixImage> PlaneBuilder::MakeReaderStrip(const qixTiffLocation& location, const qixSize& size)
{
  std::unique_ptr<qixImage> image = m_reader.CreateJpegStripImage(m_block, Region(location), size);
  if (!image)
    throw qixImageException(1028, FormatString("unsupported compression scheme (0x%x) found in TIFF file '%s'",
                                               m_layout.compression, m_reader.GetFilenameText().c_str()));
  TileSource::Finish(*image, m_profile);
  return image;
}

std::unique_ptr<qixImage> PlaneBuilder::BuildReaderStrips(const std::vector<qixTiffLocation>& locations)
{
  if (m_layout.IsSingle())
    return MakeReaderStrip(locations.front(), m_layout.GetTileSize(0));
  qixTiledImage::TileRows rows(static_cast<std::size_t>(m_layout.tilesDown));
  int k = 0;
  bool anyTile = false;
  std::optional<qixException> firstFailure;
  for (int r = 0; r < m_layout.tilesDown; ++r) {
    const qixSize size = m_layout.GetTileSize(r);
    qixTiledImage::TileRow& row = rows[static_cast<std::size_t>(r)];
    row.reserve(static_cast<std::size_t>(m_layout.tilesAcross));
    for (int c = 0; c < m_layout.tilesAcross; ++c, ++k) {
      const qixTiffLocation& location = locations[static_cast<std::size_t>(k)];
      std::unique_ptr<qixLightweightImage> tile;
      // A strip whose header cannot be read is missing rather than the
      // level failing.
      try {
        if (location.size != 0)
          tile = MakeReaderStrip(location, size);
      } catch (const qixException& failure) {
        if (failure.GetErrorCode() != 1037)
          throw;
        LogFormat("Tile %d of '%s' cannot be read and is drawn as missing: %s", k,
                  m_reader.GetFilenameText().c_str(), failure.GetMessage().c_str());
        if (!firstFailure)
          firstFailure = failure;
      }
      anyTile = anyTile || tile != nullptr;
      row.push_back(std::move(tile));
    }
  }
  if (!anyTile && firstFailure)
    throw *firstFailure;
  return Tiled(std::move(rows));
}

std::unique_ptr<qixImage> PlaneBuilder::Build(int plane)
{
  std::vector<qixTiffLocation> locations;
  if (!m_layout.places)
    locations = std::move(m_layout.locations.at(static_cast<std::size_t>(plane)));
  if (m_layout.compression == qixTiffCompression::Jpeg && m_reader.SupportsJpegStrips())
    return BuildReaderStrips(locations);
  // JPEG and uncompressed tiles decode fast enough to be drawn each time.
  const bool cheap = m_layout.compression == qixTiffCompression::Jpeg ||
                     m_layout.compression == qixTiffCompression::OldJpeg ||
                     m_layout.compression == qixTiffCompression::None;
  const std::uint64_t planeFirst = std::uint64_t{static_cast<std::uint32_t>(m_layout.tilesAcross)} *
                                   static_cast<std::uint32_t>(m_layout.tilesDown) * static_cast<std::uint32_t>(plane);
  auto source = std::make_shared<TileSource>(m_reader, m_layout, std::move(locations), planeFirst, m_profile, m_jpeg,
                                             cheap ? nullptr : m_reader.GetDecodedTileCache());
  if (m_layout.IsSingle())
    return source->MakeSingle();

  const std::size_t first = source->Prepare(m_reader.GetFileAccessor());
  const auto across = static_cast<std::size_t>(m_layout.tilesAcross);
  const std::vector<std::size_t> premade = source->PremadePlaces();
  qixTiledImage::TileGridShape shape;
  shape.columns = across;
  shape.rows = static_cast<std::size_t>(m_layout.tilesDown);
  shape.tileSize = m_layout.tileSize;
  shape.lastRowHeight = source->LastRowHeight();
  shape.firstRow = first / across;
  shape.firstColumn = first % across;
  shape.dataSize = [source, across](std::size_t row, std::size_t column) {
    return source->DataSizeOf(row * across + column);
  };
  auto maker = [source, across](std::size_t row, std::size_t column) { return source->Make(row * across + column); };
  std::unique_ptr<qixTiledImage> tiled;
  if (m_jpeg.tables) {
    auto jpegTiled = std::make_unique<qixTiledJpegImage>();
    jpegTiled->SetTables(m_jpeg.tables);
    tiled = std::move(jpegTiled);
  } else {
    tiled = std::make_unique<qixTiledImage>();
  }
  tiled->SetSourceName(m_reader.GetFilenameText());
  tiled->SetTileMaker(shape, m_layout.imageSize, std::move(maker));
  // The images made during the open go into the grid now, so that what the
  // level is given later (a wavelength, a shared profile) reaches them.
  for (const std::size_t k : premade)
    tiled->GetTile(k / across, k % across);
  return tiled;
}

// Descriptive tags are stored as they read; one that does not read (a wrong
// type, data outside the file) is skipped with a log entry rather than
// making the whole file unreadable.
void SetStandardMetadata(qixTiffReader& reader, const qixTiffTagBlock& block, qixImage& image)
{
  const std::pair<std::uint16_t, const qixMetadataKey*> keys[] = {
      {qixTiffTag::Make, &qixImageKeys::HardwareMake},      {qixTiffTag::Model, &qixImageKeys::HardwareModel},
      {qixTiffTag::Software, &qixImageKeys::Creator},       {qixTiffTag::Copyright, &qixImageKeys::Copyright},
      {qixTiffTag::ImageDescription, &qixImageKeys::Description},
  };
  for (const auto& [tag, key] : keys) {
    if (!block.Find(tag))
      continue;
    try {
      image.SetMetadata(*key, reader.GetTagValue(block, tag));
    } catch (const qixException& e) {
      LogFormat("Skipped TIFF tag %u of '%s': %s", tag, reader.GetFilenameText().c_str(), e.GetMessage().c_str());
    }
  }
  if (!block.Find(qixTiffTag::DateTime))
    return;
  qixString text;
  try {
    text = reader.GetTagValue(block, qixTiffTag::DateTime).GetString();
  } catch (const qixException& e) {
    text = e.GetMessage();
  }
  if (const auto date = TryParseTiffDateTime(text))
    image.SetMetadata(qixImageKeys::CreationDateTime, qixVariant(date->Format(0, 1)));
  else
    LogFormat("Skipped malformed TIFF DateTime '%s' of '%s'", text.c_str(), reader.GetFilenameText().c_str());
}

}  // namespace

std::unique_ptr<qixImage> qixTiffReader::CreateImage(const qixTiffTagBlock& block, bool throwOnUnsupported)
{
  const qixColorProfilePtr profile = GetEmbeddedColorProfile(block);
  std::optional<qixTiffLayout> layout = ReadTiffLayout(*this, block, throwOnUnsupported);
  if (!layout)
    return nullptr;

  std::unique_ptr<qixImage> result;
  const JpegShared jpeg = ReadJpegShared(*this, block, *layout);
  PlaneBuilder builder(*this, block, *layout, profile, jpeg);
  if (jpeg.wholeStream) {
    result = builder.BuildFromStream(*jpeg.wholeStream);
  } else if (layout->planes == 1) {
    result = builder.Build(0);
  } else {
    qixPlanarImage::Planes planes;
    for (int p = 0; p < layout->planes; ++p)
      planes.push_back(builder.Build(p));
    auto planar = std::make_unique<qixPlanarImage>();
    planar->InitExisting(std::move(planes));
    result = std::move(planar);
  }
  if (!result)
    throw qixImageException(4, FormatString("couldn't initialise image in TIFF file '%s'", GetFilenameText().c_str()));

  SetStandardMetadata(*this, block, *result);
  if (const auto bounds = ReadTiffPhysicalBounds(*this, block, layout->imageSize))
    result->SetPhysicalBounds(*bounds);
  if (profile)
    result->SetColorProfile(profile);

  if (block.Find(qixTiffTag::SubIFDs)) {
    if (m_subIfdDepth >= kMaxSubIfdDepth)
      throw qixImageException(1037, FormatString("SubIFDs nested more than %d deep in TIFF file '%s'", kMaxSubIfdDepth,
                                                 GetFilenameText().c_str()));
    qixPyramidImage::Levels levels;
    levels.push_back(std::move(result));
    for (const std::uint64_t offset : ReadTagIntegers(block, qixTiffTag::SubIFDs)) {
      std::int64_t at = static_cast<std::int64_t>(offset);
      qixTiffTagBlock sub;
      ReadDirectory(at, sub, true);
      ++m_subIfdDepth;
      std::unique_ptr<qixImage> level;
      try {
        level = CreateImage(sub, throwOnUnsupported);
      } catch (...) {
        --m_subIfdDepth;
        throw;
      }
      --m_subIfdDepth;
      if (level)
        levels.push_back(std::move(level));
    }
    result = std::make_unique<qixPyramidImage>(std::move(levels));
  }
  if (IsMakerFile(block))
    ReadPrivateTags(block, *result);
  return result;
}
