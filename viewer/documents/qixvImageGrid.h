#pragma once
// qixvImageGrid: a grid of square cells of one physical size laid over a
// slide (say 1 mm cells), so that a region can be named by its cell ("C4")
// and one cell exported or copied. It follows the viewer's grid settings
// 3 ("grid"/"show", bool), 4 ("grid"/"spacing", micrometres) and 5
// ("grid"/"colour", text), and knows how many whole cells fit on the image.
//
// Cells are named by column letters (bijective base 26: A … Z, AA … ZZ,
// AAA …) and the row number from 0: the top-left cell is A0. The grid is
// centred on the grid centre; only whole cells count.
//
// Safe form: a spacing of 0 or less, or an image without a pixel size in
// nanometres, gives no grid (no cells, no names) rather than a division by
// zero.
//
// Each image document owns one and fills in the image's geometry. Setting
// changes arrive on the thread that writes the setting; like its image
// document, the grid is read on the main thread.
#include "foundation/qixSettingsManager.h"
#include "foundation/qixString.h"

#include <cstdint>

struct qixvGridPoint {
  float x = 0;
  float y = 0;
};

class qixvImageGrid final : public qixSettingsChangeListener {
 public:
  static constexpr int kShowSetting = 3;
  static constexpr int kSpacingSetting = 4;
  static constexpr int kColourSetting = 5;
  // Spacings above this many micrometres are refused.
  static constexpr std::uint32_t kMaxSpacing = 5000;

  // Listens to settings 3, 4 and 5 of the manager (null: none) and reads
  // their current values.
  explicit qixvImageGrid(qixSettingsManager* settings);

  void OnSettingVariantChanged(int id, const qixVariant& value) override;

  // The image's geometry (pixels, nanometres per pixel) and the grid centre
  // (image pixels); the cells are computed again.
  void SetImageGeometry(std::int32_t width, std::int32_t height, float nmPerPixelX, float nmPerPixelY);
  void SetCentre(float x, float y)
  {
    m_centreX = x;
    m_centreY = y;
  }
  qixvGridPoint GetCentre() const { return {m_centreX, m_centreY}; }
  // Recomputes the cells for the spacing in micrometres; above 5000 (also
  // negative, taken unsigned) the call is ignored.
  void SetSpacing(std::int32_t micrometres);

  bool IsActive() const { return m_shown; }
  // The name of the cell holding the point (image pixels); empty outside.
  qixString GetCellName(float x, float y) const;
  // The centre of the named cell (image pixels); (0, 0) for an empty name.
  qixvGridPoint GetCellCentre(const qixString& name) const;
  static qixString ColumnLetters(std::int32_t index);

  bool IsShown() const { return m_shown; }
  std::uint32_t GetColour() const { return m_colour; }
  // This grid's colour only (0xAARRGGBB); setting 5 sets it again for
  // every grid when it changes.
  void SetColour(std::uint32_t colour) { m_colour = colour; }
  float GetNmPerPixelX() const { return m_nmPerPixelX; }
  float GetNmPerPixelY() const { return m_nmPerPixelY; }
  std::int32_t GetSpacing() const { return m_spacing; }
  std::int32_t GetColumns() const { return m_columns; }
  std::int32_t GetRows() const { return m_rows; }
  float GetCellWidth() const { return m_cellWidth; }
  float GetCellHeight() const { return m_cellHeight; }
  float GetGridWidth() const { return m_gridWidth; }
  float GetGridHeight() const { return m_gridHeight; }
  // The name the image document keeps for the cell under the pointer.
  qixString currentCellName;

 private:
  void Recompute();

  bool m_shown = false;
  std::uint32_t m_colour = 0;
  std::int32_t m_spacing = 0;
  float m_nmPerPixelX = 0;
  float m_nmPerPixelY = 0;
  std::int32_t m_imageWidth = 0;
  std::int32_t m_imageHeight = 0;
  float m_gridWidth = 0;
  float m_gridHeight = 0;
  std::int32_t m_columns = 0;
  std::int32_t m_rows = 0;
  float m_cellWidth = 0;
  float m_cellHeight = 0;
  float m_centreX = 0;
  float m_centreY = 0;
};
