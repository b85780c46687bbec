#pragma once
// VSI transparency masks: which pixels of each ETS tile belong to the
// scanned tissue, stored at the data position of a stack's field 2023 as
// run-length coded tiles, one set per pyramid level, on the ETS tile grid.
//
// A section covers a band of rows of one mask tile with one list of covered
// runs. A code is a u16: low byte the run length (0 means 256), high byte
// 0xFF a covered run, anything else an uncovered one.
//
// Hostile input: level, tile and section counts and code sizes are bounded
// by the bytes left in the file before anything is allocated (1037).
// Threads: read once while the slide opens, then only read.
#include "formats/vsi/qixVsiVolume.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct qixVsiMaskRun {
  std::int32_t start = 0;
  std::int32_t length = 0;
  bool operator==(const qixVsiMaskRun&) const = default;
};
using qixVsiMaskRuns = std::vector<qixVsiMaskRun>;

struct qixVsiMaskSection {
  std::int32_t firstRow = 0;
  std::int32_t lastRow = 0;  // inclusive
  qixVsiMaskRuns runs;       // covered, ascending, never touching
};

class qixVsiTransparencyMaskTile {
 public:
  std::int32_t tileWidth = 0;
  std::int32_t tileHeight = 0;
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::vector<qixVsiMaskSection> sections;

  // The runs of the band that holds the row: the first section whose
  // following section starts after the row, else the last. A tile without
  // sections covers nothing.
  qixVsiMaskRuns GetRuns(std::int32_t row) const;
};

struct qixVsiMaskLevel {
  std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<qixVsiTransparencyMaskTile>> tiles;
  // Covered pixels of the level (mask pixels, inclusive).
  std::int32_t minX = 2147483647;
  std::int32_t minY = 2147483647;
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
};

class qixVsiTransparencyMask {
 public:
  bool IsPresent() const { return m_present; }
  std::int32_t GetTileWidth() const { return m_tileWidth; }
  std::int32_t GetTileHeight() const { return m_tileHeight; }
  const std::vector<qixVsiMaskLevel>& GetLevels() const { return m_levels; }
  // The mask tile of the level at (column, row), or null.
  const qixVsiTransparencyMaskTile* FindTile(std::int32_t level, std::int32_t column, std::int32_t row) const;

  // Reads the mask at the file offset; the present flag is set only when the
  // whole mask was read.
  void Read(qixFileAccessor& accessor, std::uint64_t offset);

 private:
  void ReadLevel(qixFileAccessor& accessor, qixVsiMaskLevel& level);

  std::uint8_t m_blobHeader[12] = {};
  std::uint8_t m_maskHeader[13] = {};
  bool m_present = false;
  std::int32_t m_tileWidth = 0;
  std::int32_t m_tileHeight = 0;
  std::vector<qixVsiMaskLevel> m_levels;
};

// The covered runs of one row of codes, adjacent covered runs merged.
qixVsiMaskRuns DecodeVsiMaskCodes(const std::vector<std::uint16_t>& codes);
