/*
 * Turns a spacing and an image's pixel size into a centred block of whole cells, and converts
 * between image points and cell names. Changes of geometry and of spacing both end in Recompute,
 * which derives the sizes and counts that the name lookups read. With no usable spacing or pixel
 * size the counts stay 0 and GetCellName answers with an empty name.
 */
#include "viewer/documents/qixvImageGrid.h"

#include "foundation/qixColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// How many whole cells fit, within what a 32-bit count holds.
std::int32_t WholeCells(std::int32_t length, float cell)
{
  // The cap comes before the cast because converting a float beyond the 32-bit range is undefined.
  // A negative or NaN count fails the test and gives 0.
  const float count = std::floor(static_cast<float>(length) / cell);
  return count > 0 ? static_cast<std::int32_t>(std::min(count, 1.0e9f)) : 0;
}

}  // namespace

qixvImageGrid::qixvImageGrid(qixSettingsManager* settings)
    : qixSettingsChangeListener(settings, std::vector<int>{})
{
  // Registered once the members hold their first values: the grid is built
  // with its image document on the loader thread while the main thread may
  // change these settings.
  ListenTo({kShowSetting, kSpacingSetting, kColourSetting});
  Refresh();
}

void qixvImageGrid::OnSettingVariantChanged(int id, const qixVariant& value)
{
  switch (id) {
    case kShowSetting: m_shown = value.GetBool(); break;
    case kSpacingSetting: SetSpacing(static_cast<std::int32_t>(value.GetInt64())); break;
    // The OR sets alpha to 255 whatever the text holds.
    case kColourSetting: m_colour = qixColor(value.GetString()).GetPacked(false) | 0xFF000000u; break;
    default: break;
  }
}

void qixvImageGrid::SetImageGeometry(std::int32_t width, std::int32_t height, float nmPerPixelX, float nmPerPixelY)
{
  m_imageWidth = width;
  m_imageHeight = height;
  m_nmPerPixelX = nmPerPixelX;
  m_nmPerPixelY = nmPerPixelY;
  Recompute();
}

void qixvImageGrid::SetSpacing(std::int32_t micrometres)
{
  // As unsigned, -1 becomes 4294967295, so one test refuses negative and too large values. The old
  // spacing then stays.
  if (static_cast<std::uint32_t>(micrometres) > kMaxSpacing) return;
  // Kept in nanometres, to match the pixel sizes.
  m_spacing = micrometres * 1000;
  Recompute();
}

void qixvImageGrid::Recompute()
{
  // Cleared first, so the early return leaves no cells from older geometry.
  m_columns = m_rows = 0;
  m_cellWidth = m_cellHeight = m_gridWidth = m_gridHeight = 0;
  // No spacing or no physical pixel size: no grid.
  if (m_spacing <= 0 || !(m_nmPerPixelX > 0) || !(m_nmPerPixelY > 0)) return;
  // Example: 1000000 nm at 250 nm per pixel gives 4000-pixel cells; a 10000-pixel width holds 2,
  // so the grid is 8000 wide.
  m_cellWidth = static_cast<float>(m_spacing) / m_nmPerPixelX;
  m_columns = WholeCells(m_imageWidth, m_cellWidth);
  m_gridWidth = static_cast<float>(m_columns) * m_cellWidth;
  m_cellHeight = static_cast<float>(m_spacing) / m_nmPerPixelY;
  m_rows = WholeCells(m_imageHeight, m_cellHeight);
  m_gridHeight = static_cast<float>(m_rows) * m_cellHeight;
}

qixString qixvImageGrid::ColumnLetters(std::int32_t index)
{
  qixString letters;
  // The -1 makes the numbering bijective: 25 gives Z and stops, 26 gives A, then index 0, so AA.
  for (std::int64_t i = index; i >= 0; i = i / 26 - 1) letters.insert(letters.begin(), static_cast<char>('A' + i % 26));
  return letters;
}

qixString qixvImageGrid::GetCellName(float x, float y) const
{
  if (m_columns <= 0 || m_rows <= 0) return {};
  const auto cellOf = [this](float px, float py, std::int64_t& column, std::int64_t& row) {
    // Floor, unlike truncation, puts a point just left of the grid in column -1, not 0.
    column = static_cast<std::int64_t>(std::floor((m_columns * m_cellWidth * 0.5f + px - m_centreX) / m_cellWidth));
    row = static_cast<std::int64_t>(std::floor((m_rows * m_cellHeight * 0.5f + py - m_centreY) / m_cellHeight));
  };
  std::int64_t column = 0, row = 0;
  cellOf(x, y, column, row);
  if (column < 0 || column >= m_columns || row < 0 || row >= m_rows) return {};
  const qixString name = ColumnLetters(static_cast<std::int32_t>(column)) + std::to_string(row);
  const qixvGridPoint centre = GetCellCentre(name);
  cellOf(centre.x, centre.y, column, row);
  return ColumnLetters(static_cast<std::int32_t>(column)) + std::to_string(row);
}

qixvGridPoint qixvImageGrid::GetCellCentre(const qixString& name) const
{
  if (name.empty()) return {};
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  const qixString number = name.substr(digits);
  std::int64_t row = 0;
  // The cap keeps a long number from overflowing.
  for (char c : number) row = std::min<std::int64_t>(row * 10 + (c - '0'), 1 << 30);
  std::int64_t column = 0;
  for (std::size_t i = 0; i < digits; ++i)
    column = std::min<std::int64_t>(column * 26 + (static_cast<unsigned char>(name[i]) - 64), 1 << 30);
  qixvGridPoint point;
  // Letters count from 1 (C is 3) but rows from 0, hence -0.5 here and +0.5 below.
  point.x = (static_cast<float>(column) - 0.5f) * m_cellWidth - m_columns * m_cellWidth * 0.5f + m_centreX;
  point.y = (static_cast<float>(row) + 0.5f) * m_cellHeight - m_rows * m_cellHeight * 0.5f + m_centreY;
  return point;
}
