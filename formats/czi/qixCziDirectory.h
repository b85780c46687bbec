#pragma once
// The sub-block directory of a CZI file: one entry per stored tile (a
// sub-block), with the tile's pixel type, compression, file position and
// its coordinates in named dimensions ("X", "Y", "C", "Z", "S", "M", ...),
// and the index that groups the entries for the layer images.
//
// All numbers of the file are little-endian; they are read byte by byte, so
// the parsing does not depend on the machine's byte order or alignment.
//
// Plain values; thread-safe as values are.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

// One dimension of an entry, as stored (20 bytes).
struct CziDimensionEntry {
  std::array<char, 4> name{};  // the first byte is the dimension's letter
  std::int32_t start = 0;      // index, or pixel coordinate for X and Y
  std::int32_t size = 0;       // extent in full-resolution units
  float startCoordinate = 0.0f;
  std::int32_t storedSize = 0;  // extent as stored (smaller in subsampled pyramid tiles)
};

class CziDirectoryEntry {
 public:
  static constexpr std::size_t kFixedSize = 32;
  static constexpr std::size_t kDimensionSize = 20;
  static constexpr std::int32_t kMaxDimensions = 255;

  std::array<std::uint8_t, kFixedSize> fixed{};
  // By the dimension's letter; a letter given twice keeps the later entry.
  std::map<signed char, CziDimensionEntry> dimensions;

  std::int32_t GetPixelType() const;
  std::int64_t GetFilePosition() const;
  std::int32_t GetCompression() const;
  std::int32_t GetDimensionCount() const;

  bool HasDimension(char letter) const { return dimensions.count(static_cast<signed char>(letter)) != 0; }
  // 0 when the letter is absent.
  std::int32_t GetStart(char letter) const;
  std::int32_t GetSize(char letter) const;
  std::int32_t GetStoredSize(char letter) const;
  // size("X") / stored size("X") in single precision: 1 for full-resolution
  // tiles, 2 for tiles stored at half resolution, ... Only defined for a
  // positive stored size (the reader refuses entries without one).
  float GetScale() const;
};

// Parses the entry at the cursor and moves the cursor behind it (32 + 20 x n
// bytes). Throws qixImageException 8 "attempt to read beyond the end of a
// buffer, the CZi file is probably corrupt" when the entry passes the limit
// (it may end exactly there) and 8 "CZi directory entry contains too many
// dimensions, the file is probably corrupt" for more than 255 dimensions; a
// negative count reads no dimension.
CziDirectoryEntry ReadCziDirectoryEntry(const std::uint8_t*& cursor, const std::uint8_t* limit);

// The entries grouped, each level ordered by its key, ascending:
// focal plane (start of "Z") -> scene ("S") -> channel ("C") -> scale ->
// mosaic index ("M") -> the entries in directory order. A missing dimension
// counts as 0.
using CziMosaicMap = std::map<std::int32_t, std::vector<CziDirectoryEntry>>;
using CziScaleMap = std::map<float, CziMosaicMap>;
using CziChannelMap = std::map<std::int32_t, CziScaleMap>;
using CziSceneMap = std::map<std::int32_t, CziChannelMap>;
using CziDirectoryIndex = std::map<std::int32_t, CziSceneMap>;

// Files the entry under its keys.
void AddToCziDirectoryIndex(CziDirectoryIndex& index, CziDirectoryEntry entry);

// Little-endian readers of the file's fields.
std::int32_t CziReadInt32(const std::uint8_t* bytes);
std::int64_t CziReadInt64(const std::uint8_t* bytes);
