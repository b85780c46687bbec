#pragma once
// qixRowIntervalMask: which columns of each pixel row of a rectangle are
// covered by tiles. A CZI scene is a mosaic that need not fill its bounding
// rectangle; the scene image copies only covered pixels and estimates its
// background from them.
//
// Built once (AddRectangle for every full-resolution tile, then Compact) and
// read-only afterwards; copied member by member. Intervals hold both ends
// (x0 and x1 count in the overlap and merge tests); touching intervals
// merge, so tiles given as (start, start + size) join across their seams.
// Coordinates are pixels relative to the mask's left edge; rows count from
// its top.
//
// Compacted form: a table of integers holding, per distinct run of rows,
// the interval count n followed by n pairs, and one 32-bit position into the
// table per row (consecutive equal rows share an entry).
//
// Thread-safe for readers once compacted.
#include "foundation/qixGeometry.h"

#include <cstdint>
#include <vector>

struct qixRowInterval {
  std::int32_t x0 = 0;
  std::int32_t x1 = 0;
  bool operator==(const qixRowInterval&) const = default;
};
using qixRowIntervals = std::vector<qixRowInterval>;

class qixRowIntervalMask final {
 public:
  // The most rows a mask may describe (its bounds' height).
  static constexpr std::int64_t kMaxRows = std::int64_t{1} << 24;

  qixRowIntervalMask() = default;
  // A rectangle without positive width and height leaves the mask empty and
  // not valid. A height beyond kMaxRows throws qixImageException 1037 before
  // anything is allocated.
  explicit qixRowIntervalMask(const qixRect& bounds);

  bool IsValid() const { return m_valid; }
  const qixRect& GetBounds() const { return m_bounds; }
  std::int32_t GetRowCount() const { return m_valid ? m_bounds.bottom - m_bounds.top : 0; }

  // Marks the rectangle (in the bounds' coordinates) covered; the part
  // outside the bounds is ignored. Throws qixImageException 8 "New mask
  // rectangle has invalid bounds" for a rectangle without positive width
  // and height (the mask is unchanged), and 8 after Compact.
  void AddRectangle(const qixRect& rectangle);
  // Builds the compacted form and empties the building rows.
  void Compact();
  // The row's intervals (row 0 is the top of the bounds); empty for a row
  // outside the mask or before Compact.
  qixRowIntervals GetRowIntervals(std::int32_t row) const;

  const std::vector<std::int32_t>& GetIntervalTable() const { return m_intervalTable; }
  const std::vector<std::uint32_t>& GetRowIndex() const { return m_rowIndex; }

 private:
  std::vector<qixRowIntervals> m_rows;
  bool m_valid = false;
  bool m_compacted = false;
  qixRect m_bounds;
  std::vector<std::int32_t> m_intervalTable;
  // 32-bit positions: a table of more than 65536 integers stays addressable.
  std::vector<std::uint32_t> m_rowIndex;
};

// For every interval a of A and, within it, every interval b of B that
// shares at least one integer with a: (max(a.x0, b.x0), min(a.x1, b.x1)), in
// that order.
qixRowIntervals IntersectIntervals(const qixRowIntervals& a, const qixRowIntervals& b);
