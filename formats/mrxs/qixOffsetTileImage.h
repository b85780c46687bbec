#pragma once
// qixOffsetTileImage: an image assembled from tiles that do not lie on a
// regular grid. Every placed tile is drawn at its own stored position
// (level pixels); tiles may overlap or leave gaps, and several placed tiles
// may show parts of one stored image. MRXS levels use it because the
// scanner records the true stage position of every camera field.
//
// Tiles are found through a table of grid cells (each cell lists the
// numbers, from 1, of the placed tiles that belong to it, in placement
// order) and the vertical extent of every table row and the horizontal
// extent of every column, each widened by half a tile so that a tile
// displaced from its cell by up to half its size is still found. Where
// tiles overlap, the later one in visiting order (rows top to bottom, cells
// left to right, a cell's tiles in placement order) covers the earlier.
// The image's pixel (0, 0) is the placed tiles' smallest x0 and y0 (Origin).
//
// A tile placed at a fractional position (shiftX, shiftY) is decoded at its
// own resolution with a pixel of margin and resampled onto the request, so
// that reduced levels keep the true positions of the tiles instead of
// rounding each to a whole pixel.
//
// A cell keeps all of its tiles, so two tiles that fall into one cell are
// both drawn. A request outside every band draws nothing and leaves the
// destination as it was.
//
// Failures: Init with no tile in the table throws qixException 1037 "Image
// contains no tiles"; operations before Init are refused by CheckOperation
// (1029); the tiles' own drawing errors pass on, the conversion context
// being released on the way.
//
// Ownership: the placed tiles' images are borrowed (the reader keeps them
// for the slide's life). Threads: after Init the members are only read;
// regions may be drawn from several threads as far as the tiles allow.
#include "image/qixImage.h"
#include "image/qixImageRegion.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct qixPlacedTile {
  qixPlacedTile(const qixRect& destination, qixImageRegion16 source, double shiftX = 0.0, double shiftY = 0.0)
      : destination(destination), source(std::move(source)), shiftX(shiftX), shiftY(shiftY)
  {
  }

  qixRect destination;       // level pixels, right and bottom exclusive
  qixImageRegion16 source;   // the tile image and the rectangle shown
  // The part of a level pixel, -0.5 to below 0.5, by which the tile truly
  // lies right of and below destination's corner (destination holds the
  // pixels whose centres it covers); the tile is then resampled onto the
  // pixel grid (linear interpolation) instead of copied.
  double shiftX = 0.0;
  double shiftY = 0.0;
};

class qixOffsetTileImage final : public virtual qixImage {
 public:
  // A cell: the placed-tile numbers (from 1) it holds, in placement order.
  using Cell = std::vector<std::int32_t>;
  using Table = std::vector<std::vector<Cell>>;

  qixOffsetTileImage() = default;
  ~qixOffsetTileImage() override;

  // Takes the placed tiles over and copies the table (all rows as long as
  // the first; numbers outside 1 .. tile count are refused with 1037). The
  // size is the given one, or the extent of the tiles when it is 0 x 0. The
  // origin is the given one, else the tiles' smallest corner.
  void Init(std::vector<qixPlacedTile>&& placements, const Table& table, const qixSize& size,
            std::optional<qixPoint> origin = std::nullopt);

  const std::vector<qixPlacedTile>& GetPlacements() const { return m_placements; }
  const Table& GetTable() const { return m_table; }
  qixPoint GetOrigin() const { return m_origin; }
  const std::vector<std::pair<std::int32_t, std::int32_t>>& GetRowBands() const { return m_rowBands; }
  const std::vector<std::pair<std::int32_t, std::int32_t>>& GetColumnBands() const { return m_columnBands; }

  const qixString& GetClassName() const override;
  std::int32_t GetNoChannels() const override;
  qixPixelFormat GetPixelFormat() const override;
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  std::int32_t GetBitsPerChannel() const override;
  // The sum over the placed tiles' images.
  std::uint64_t GetDataSize() const override;
  // The image's own value, else the first tile's image's.
  qixVariant GetMetadata(const qixMetadataKey& key, const qixImageOptions& options = qixEmptyOptions) override;
  void SetWavelength(float nanometres) override;
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions& options) override;
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Resize(qixWritableImage& destination, const qixImageOptions& options) override;
  qixColor CalculateBackground(const qixImageOptions& options) override;
  void Close() override;

 private:
  const qixPlacedTile& First(const char* operation) const;
  // Draws the part tileSource (level pixels, relative to the tile's
  // destination corner) of a tile with a fractional shift onto tileTarget
  // of the working image: resampled onto the level's pixel grid, then
  // scaled as an unshifted tile.
  void DrawShifted(qixPlacedTile& tile, const qixRect& tileSource, const qixRect& tileTarget,
                   qixRawBufferImage& working, const qixImageOptions& options) const;

  Table m_table;
  std::vector<qixPlacedTile> m_placements;
  const qixPlacedTile* m_first = nullptr;
  qixPoint m_origin{0, 0};
  std::vector<std::pair<std::int32_t, std::int32_t>> m_rowBands;     // min, max
  std::vector<std::pair<std::int32_t, std::int32_t>> m_columnBands;  // min, max
};
