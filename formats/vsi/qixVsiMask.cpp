/*
 * Loads a run-length coded mask from the file into levels, tiles and sections, and answers lookups
 * in the result. Read takes the headers, then calls ReadLevel, which calls ReadTile and in turn
 * ReadSection; the accessor's position is what links them, so fields must be read in file order,
 * even those not used. Counts pass CheckCount before they size a vector or drive the tile loop.
 * Once Read has finished, FindTile picks a mask tile and its GetRuns gives the covered runs of a
 * row.
 */
#include "formats/vsi/qixVsiMask.h"

#include "foundation/qixException.h"

#include <algorithm>

namespace {

std::uint64_t BytesLeft(qixFileAccessor& accessor)
{
  const std::int64_t size = accessor.GetSize();
  const std::int64_t position = accessor.Tell();
  // A position at or past the end gives 0, so the unsigned result cannot wrap to a huge number.
  return size > position ? static_cast<std::uint64_t>(size - position) : 0;
}

// A count read from the file that needs at least unit bytes per item.
void CheckCount(qixFileAccessor& accessor, std::uint64_t count, std::uint64_t unit, const char* what)
{
  // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 10 bytes
  // left and a unit of 4, a count of 2 passes and 3 throws.
  if (count > BytesLeft(accessor) / unit)
    ThrowVsiError(FormatString("Transparency mask: %s of %llu does not fit in the file", what,
                               static_cast<unsigned long long>(count)));
}

void ReadSection(qixFileAccessor& accessor, qixVsiMaskSection& section)
{
  section.firstRow = static_cast<std::int32_t>(ReadVsiU32(accessor, "qixVsiTransparencyMaskTile row number"));
  // Provisional: ReadTile sets the real last row once the next section's first row is known.
  section.lastRow = section.firstRow;
  const std::int64_t size = static_cast<std::int32_t>(ReadVsiU32(accessor, "qixVsiTransparencyMaskTile RLE size"));
  std::vector<std::uint16_t> codes;
  // Four bytes of the stored size are not codes. A size of 10 leaves 6 bytes, or 3 codes; an odd 9
  // leaves 5, rounded up to 3 codes. A size of 4 or less, negative included, gives a section
  // without runs.
  const std::int64_t bytes = size - 4;
  if (bytes > 0) {
    const std::uint64_t count = (static_cast<std::uint64_t>(bytes) + 1) / 2;
    CheckCount(accessor, count, 2, "RLE size");
    codes.resize(count);
    for (std::uint16_t& code : codes) {
      std::uint8_t raw[2];
      ReadVsiBytes(accessor, raw, 2, "qixVsiTransparencyMaskTile RLE params");
      code = LoadVsiU16(raw);
    }
  }
  section.runs = DecodeVsiMaskCodes(codes);
}

std::unique_ptr<qixVsiTransparencyMaskTile> ReadTile(qixFileAccessor& accessor, std::int32_t width,
                                                      std::int32_t height)
{
  auto tile = std::make_unique<qixVsiTransparencyMaskTile>();
  tile->tileWidth = width;
  tile->tileHeight = height;
  tile->column = static_cast<std::int32_t>(ReadVsiU32(accessor, "qixVsiTransparencyMaskTile x position"));
  tile->row = static_cast<std::int32_t>(ReadVsiU32(accessor, "qixVsiTransparencyMaskTile y position"));
  ReadVsiU32(accessor, "qixVsiTransparencymaskTile compressed tile size");
  const std::uint32_t count = ReadVsiU32(accessor, "qixVsiTransparencyMaskTile num sections");
  // A section takes at least 8 bytes: its row number and its size.
  CheckCount(accessor, count, 8, "section count");
  tile->sections.resize(count);
  for (qixVsiMaskSection& section : tile->sections)
    ReadSection(accessor, section);
  // A band ends just before the next one starts. First rows 0, 10 and 30 in a tile 64 high give
  // last rows 9, 29 and 63.
  for (std::size_t i = 0; i < tile->sections.size(); ++i)
    tile->sections[i].lastRow =
        i + 1 < tile->sections.size() ? tile->sections[i + 1].firstRow - 1 : height - 1;
  return tile;
}

}  // namespace

// Codes 0xFF00, 0xFF10, 0x0005, 0xFF03 give {0, 256}, extended by 16 to {0, 272}, then a gap of 5,
// then {277, 3}.
qixVsiMaskRuns DecodeVsiMaskCodes(const std::vector<std::uint16_t>& codes)
{
  qixVsiMaskRuns runs;
  std::int64_t x = 0;
  for (const std::uint16_t code : codes) {
    const std::int32_t length = (code & 0xFF) == 0 ? 256 : (code & 0xFF);
    // Keeps the start and end of a stored run within 32 bits; covered codes beyond that are
    // dropped while x, which is 64-bit, goes on counting.
    if ((code >> 8) == 0xFF && x <= INT32_MAX - length) {
      if (!runs.empty() && runs.back().start + runs.back().length == x)
        runs.back().length += length;
      else
        runs.push_back({static_cast<std::int32_t>(x), length});
    }
    x += length;
  }
  return runs;
}

qixVsiMaskRuns qixVsiTransparencyMaskTile::GetRuns(std::int32_t rowIndex) const
{
  // A row above the first band gets the first section's runs, and a row below the tile gets the
  // last one's, so callers may pass a slightly rounded-off row.
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (i + 1 == sections.size() || sections[i + 1].firstRow > rowIndex)
      return sections[i].runs;
  return {};
}

const qixVsiTransparencyMaskTile* qixVsiTransparencyMask::FindTile(std::int32_t level, std::int32_t column,
                                                                   std::int32_t row) const
{
  if (level < 0 || static_cast<std::size_t>(level) >= m_levels.size())
    return nullptr;
  const auto& tiles = m_levels[static_cast<std::size_t>(level)].tiles;
  const auto it = tiles.find({column, row});
  // The mask keeps ownership; the pointer dies when the mask is destroyed or read again.
  return it == tiles.end() ? nullptr : it->second.get();
}

void qixVsiTransparencyMask::Read(qixFileAccessor& accessor, std::uint64_t offset)
{
  // Cleared first, so that an exception halfway leaves the mask marked as absent.
  m_present = false;
  m_levels.clear();
  accessor.Seek(static_cast<std::int64_t>(offset));
  ReadVsiBytes(accessor, m_blobHeader, 12, "qixVsiBlob header");
  ReadVsiBytes(accessor, m_maskHeader, 13, "qixVsiTransparencyMask header");
  m_tileWidth = static_cast<std::int32_t>(LoadVsiU32(m_maskHeader));
  m_tileHeight = static_cast<std::int32_t>(LoadVsiU32(m_maskHeader + 4));
  const std::uint32_t levels = LoadVsiU32(m_maskHeader + 9);
  CheckCount(accessor, levels, 4, "level count");
  m_levels.resize(levels);
  for (qixVsiMaskLevel& level : m_levels)
    ReadLevel(accessor, level);
  m_present = true;
}

void qixVsiTransparencyMask::ReadLevel(qixFileAccessor& accessor, qixVsiMaskLevel& level)
{
  const std::uint32_t count = ReadVsiU32(accessor, "qixVsiTransparencyMask num tiles");
  // A tile takes at least 16 bytes: column, row, compressed size and section count.
  CheckCount(accessor, count, 16, "tile count");
  for (std::uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<qixVsiTransparencyMaskTile> tile = ReadTile(accessor, m_tileWidth, m_tileHeight);
    // Content rectangle in mask pixels of the level (64-bit, then clamped).
    std::int64_t lowX = m_tileWidth, lowY = m_tileHeight, highX = 0, highY = 0;
    for (const qixVsiMaskSection& section : tile->sections) {
      if (section.runs.empty())
        continue;
      lowX = std::min<std::int64_t>(lowX, section.runs.front().start);
      lowY = std::min<std::int64_t>(lowY, section.firstRow);
      highX = std::max<std::int64_t>(highX, std::int64_t{section.runs.back().start} + section.runs.back().length - 1);
      highY = std::max<std::int64_t>(highY, section.lastRow);
    }
    // Column and row come from the file, so the products are formed in 64 bits. In column 2 of
    // 512-pixel tiles, a run starting at 10 lies at 1034.
    const std::int64_t bx = std::int64_t{tile->column} * m_tileWidth;
    const std::int64_t by = std::int64_t{tile->row} * m_tileHeight;
    auto clamp = [](std::int64_t v) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    level.minX = std::min(level.minX, clamp(lowX + bx));
    level.minY = std::min(level.minY, clamp(lowY + by));
    level.maxX = std::max(level.maxX, clamp(highX + bx));
    level.maxY = std::max(level.maxY, clamp(highY + by));
    // Copied out before the tile is moved into the map. If a position occurs twice, emplace keeps
    // the first tile.
    const std::pair<std::int32_t, std::int32_t> key{tile->column, tile->row};
    level.tiles.emplace(key, std::move(tile));
  }
}
