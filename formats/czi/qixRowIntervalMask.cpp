/*
 * Collects tile rectangles as sorted interval lists, one per row, and then flattens them into a
 * single integer table for reading. AddRectangle works on the lists and GetRowIntervals on the
 * table alone, so Compact has to run between them, after the last rectangle.
 */
#include "formats/czi/qixRowIntervalMask.h"

#include "foundation/qixException.h"
#include "foundation/qixString.h"

#include <algorithm>

namespace {

// Merges (x0, x1) into a row whose intervals are sorted, disjoint and not
// touching.
void MergeInterval(qixRowIntervals& row, std::int32_t x0, std::int32_t x1)
{
  // The strict comparison stops at an interval that merely touches x0, so it is merged. Adding
  // (10, 25) to (0, 10), (20, 30), (40, 50) starts at the first, absorbs the second and leaves (0,
  // 30), (40, 50).
  auto first = row.begin();
  while (first != row.end() && first->x1 < x0)
    ++first;
  if (first == row.end()) {
    row.push_back({x0, x1});
    return;
  }
  if (first->x0 <= x0)
    x0 = first->x0;
  auto last = first;
  while (last != row.end() && last->x1 < x1)
    ++last;
  // If the next interval starts beyond x1 it stays. When nothing was absorbed, first equals last,
  // the erase removes nothing and the new interval goes into the gap.
  if (last != row.end() && last->x0 <= x1) {
    x1 = last->x1;
    ++last;
  }
  const auto position = row.erase(first, last);
  row.insert(position, {x0, x1});
}

}  // namespace

qixRowIntervalMask::qixRowIntervalMask(const qixRect& bounds)
{
  // Widened first, because the difference of two 32-bit edges may not fit in 32 bits.
  const std::int64_t width = static_cast<std::int64_t>(bounds.right) - bounds.left;
  const std::int64_t height = static_cast<std::int64_t>(bounds.bottom) - bounds.top;
  if (width <= 0 || height <= 0)
    return;
  if (height > kMaxRows)
    throw qixImageException(1037, FormatString("CZI scene mask of %lld rows is beyond the limit of %lld rows",
                                               static_cast<long long>(height), static_cast<long long>(kMaxRows)));
  m_bounds = bounds;
  m_rows.resize(static_cast<std::size_t>(height));
  m_valid = true;
}

void qixRowIntervalMask::AddRectangle(const qixRect& r)
{
  if (static_cast<std::int64_t>(r.right) - r.left <= 0 || static_cast<std::int64_t>(r.bottom) - r.top <= 0 ||
      m_compacted)
    throw qixImageException(8, "New mask rectangle has invalid bounds");
  if (!m_valid)
    return;
  const std::int64_t x0 = static_cast<std::int64_t>(r.left) - m_bounds.left;
  const std::int64_t x1 = static_cast<std::int64_t>(r.right) - m_bounds.left;
  const std::int64_t y0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(r.top) - m_bounds.top);
  const std::int64_t y1 =
      std::min<std::int64_t>(static_cast<std::int64_t>(m_rows.size()), static_cast<std::int64_t>(r.bottom) - m_bounds.top);
  const std::int64_t width = static_cast<std::int64_t>(m_bounds.right) - m_bounds.left;
  // With bounds from 100 to 300, a rectangle from 50 to 150 becomes -50 to 50 and is clamped to 0
  // to 50.
  const auto a = static_cast<std::int32_t>(std::clamp<std::int64_t>(x0, 0, width));
  const auto b = static_cast<std::int32_t>(std::clamp<std::int64_t>(x1, 0, width));
  if (a >= b)
    return;
  for (std::int64_t y = y0; y < y1; ++y)
    MergeInterval(m_rows[static_cast<std::size_t>(y)], a, b);
}

void qixRowIntervalMask::Compact()
{
  if (m_compacted)
    return;
  m_rowIndex.assign(m_rows.size(), 0);
  std::uint32_t position = 0;
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    // Compares with the row directly above only, so equal rows further apart get separate entries.
    // Three rows A, A, B with one interval each give positions 0, 0, 3.
    if (r > 0 && m_rows[r] == m_rows[r - 1]) {
      m_rowIndex[r] = m_rowIndex[r - 1];
      continue;
    }
    m_rowIndex[r] = position;
    m_intervalTable.push_back(static_cast<std::int32_t>(m_rows[r].size()));
    for (const qixRowInterval& interval : m_rows[r]) {
      m_intervalTable.push_back(interval.x0);
      m_intervalTable.push_back(interval.x1);
    }
    position = static_cast<std::uint32_t>(m_intervalTable.size());
  }
  m_rows.clear();
  m_rows.shrink_to_fit();
  m_compacted = true;
}

qixRowIntervals qixRowIntervalMask::GetRowIntervals(std::int32_t row) const
{
  qixRowIntervals result;
  // The index is empty until Compact has run, so this test also covers a mask still being built.
  if (row < 0 || static_cast<std::size_t>(row) >= m_rowIndex.size())
    return result;
  std::size_t p = m_rowIndex[static_cast<std::size_t>(row)];
  const std::int32_t count = m_intervalTable[p++];
  result.reserve(static_cast<std::size_t>(count));
  for (std::int32_t k = 0; k < count; ++k, p += 2)
    result.push_back({m_intervalTable[p], m_intervalTable[p + 1]});
  return result;
}

qixRowIntervals IntersectIntervals(const qixRowIntervals& a, const qixRowIntervals& b)
{
  qixRowIntervals result;
  for (const qixRowInterval& x : a) {
    for (const qixRowInterval& y : b) {
      // Both ends count, so the result may hold intervals with x0 equal to x1.
      if (y.x0 <= x.x1 && x.x0 <= y.x1)
        result.push_back({std::max(x.x0, y.x0), std::min(x.x1, y.x1)});
    }
  }
  return result;
}
