/*
 * Presents a grid of tile images as one picture and draws regions of it at any scale. The grid is
 * either installed whole or described by its shape and filled through a maker as tiles are asked
 * for; both ways end with the column and row starts from which a draw finds its tiles. A draw
 * clips the request, opens a conversion into the destination and tries to gather the tiles at a
 * reduced scale for one resize; failing that, it scales each tile into its own place, painting
 * background where one cannot be decoded. Separate mutexes guard the making of tiles, the cache of
 * reduced tiles and the set of damaged ones.
 */
#include "image/qixTiledImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "image/qixColorConversion.h"
#include "image/qixImageTile.h"
#include "image/qixJpegStripImage.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"
#include "image/qixRegionRequest.h"
#include "image/qixTileCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const qixString kTiledImageClassName = "qixTiledImage";

// Indices [first, last) of the cells starting at starts[i] (ascending) with
// extent at most `longest` that can overlap [a, b).
void CellRange(const std::vector<std::int64_t>& starts, std::int64_t longest, std::int64_t a, std::int64_t b,
               std::size_t& first, std::size_t& last)
{
  // A cell starting at or before a - longest has ended by a, so the search begins just past it.
  // With starts 0, 256, 512, a longest extent of 256 and [300, 520), a - longest is 44: first is 1
  // and last is 3. Shorter cells in the range may still miss [a, b), so callers test each cell
  // again.
  first = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), a - longest) - starts.begin());
  last = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), b) - starts.begin());
}

}  // namespace

qixTiledImage::qixTiledImage() = default;

qixTiledImage::~qixTiledImage()
{
  ClearTiles();
}

const qixString& qixTiledImage::GetClassName() const
{
  return kTiledImageClassName;
}

// The first row fixes the number of columns. A longer row is refused before Close, which leaves
// the present grid as it was; any later throw leaves the image uninitialised.
void qixTiledImage::SetTiles(TileRows rows, const qixSize& size)
{
  const std::size_t columns = rows.empty() ? 0 : rows.front().size();
  for (const TileRow& row : rows) {
    if (row.size() > columns)
      throw qixImageException(1037, "Tile row longer than the first row");
  }
  // Short rows are filled up with null tiles, so that later loops can index every row up to the
  // same column count.
  for (TileRow& row : rows)
    row.resize(columns);
  Close();
  // Until the new grid is complete the image is not usable.
  m_initialised = false;
  m_columnStarts.clear();
  m_rowStarts.clear();
  m_rows = std::move(rows);
  m_firstTile = nullptr;
  // The first tile present, row by row, answers for the whole grid's format and metadata. The
  // pointer is borrowed from m_rows and must be cleared together with it.
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (tile && m_firstTile == nullptr)
        m_firstTile = tile.get();
    }
  }
  if (m_firstTile == nullptr)
    throw qixImageException(1037, "No tiles present");
  ComputeTileSizes();
  // Column widths and row heights come from the tiles' pixel size, the extents here from their raw
  // dimensions. A tile can therefore reach beyond its cell, and CellRange has to look back by the
  // largest extent to find it.
  m_widestTile = 0;
  m_tallestTile = 0;
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (!tile)
        continue;
      const qixSize extent = tile->GetRawPixelDimensions();
      m_widestTile = std::max<std::int64_t>(m_widestTile, extent.width);
      m_tallestTile = std::max<std::int64_t>(m_tallestTile, extent.height);
    }
  }
  ComputeTileStarts();
  // Given after ComputeTileStarts, which has just set both sides to the sums of the grid. A size
  // with either side non-zero replaces both; {0, 0} keeps the sums.
  if (size.width != 0 || size.height != 0) {
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
  }
  m_initialised = true;
}

void qixTiledImage::SetTileMaker(std::size_t columns, std::size_t rows, const qixSize& tileSize, const qixSize& size,
                                 TileMaker maker)
{
  TileGridShape shape;
  shape.columns = columns;
  shape.rows = rows;
  shape.tileSize = tileSize;
  SetTileMaker(shape, size, std::move(maker));
}

// The old grid is closed before the shape is checked, so a refused shape leaves the image empty
// and uninitialised. Only the tile at firstRow and firstColumn is made here; it must exist,
// because it answers for the format of the rest.
void qixTiledImage::SetTileMaker(const TileGridShape& shape, const qixSize& size, TileMaker maker)
{
  Close();
  m_initialised = false;
  m_columnStarts.clear();
  m_rowStarts.clear();
  m_columnWidths.clear();
  m_rowHeights.clear();
  const std::size_t columns = shape.columns;
  const std::size_t rows = shape.rows;
  const qixSize& tileSize = shape.tileSize;
  if (columns == 0 || rows == 0 || !maker || shape.firstRow >= rows || shape.firstColumn >= columns)
    throw qixImageException(1037, "No tiles present");
  // Zero stands for a last row as high as the others. Ten rows of 256 whose last is 100 high make
  // a level of 9 * 256 + 100 = 2404 pixels.
  const std::int32_t lastRowHeight = shape.lastRowHeight == 0 ? tileSize.height : shape.lastRowHeight;
  if (tileSize.width < 1 || tileSize.height < 1 || lastRowHeight < 1 || lastRowHeight > tileSize.height)
    throw qixImageException(1037, "Invalid tile size");
  if (static_cast<std::int64_t>(columns) * tileSize.width > qixLimits::kMaxImageDimension ||
      static_cast<std::int64_t>(rows - 1) * tileSize.height + lastRowHeight > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, "Tile grid too large");
  // A row's slots are made with its first tile (TileAt).
  m_rows.resize(rows);
  m_columnWidths.assign(columns, tileSize.width);
  m_rowHeights.assign(rows, tileSize.height);
  m_rowHeights.back() = lastRowHeight;
  m_widestTile = tileSize.width;
  m_tallestTile = tileSize.height;
  m_maker = std::move(maker);
  m_tileDataSize = shape.dataSize;
  // TileAt goes through the maker and sizes the row from m_columnWidths, so rows, widths and maker
  // must all be in place before this call.
  m_firstTile = TileAt(shape.firstRow, shape.firstColumn);
  if (m_firstTile == nullptr) {
    ClearTiles();
    throw qixImageException(1037, "No tiles present");
  }
  ComputeTileStarts();
  if (size.width != 0 || size.height != 0) {
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
  }
  m_initialised = true;
}

// Returns null for a place outside the grid and for an empty one. The grid keeps ownership, and a
// grid with a maker makes the tile now if it has not yet.
qixLightweightImage* qixTiledImage::GetTile(std::size_t row, std::size_t column)
{
  // A grid made on demand has its columns' slots made with a row's first
  // tile; an installed grid has them all.
  if (row >= m_rows.size() || column >= (m_maker ? m_columnWidths.size() : m_rows[row].size()))
    return nullptr;
  return TileAt(row, column);
}

// Gives every row its full number of slots, so that a caller can index any column. It makes no
// tiles: those not asked for yet are null.
const qixTiledImage::TileRows& qixTiledImage::GetTiles() const
{
  if (m_maker) {
    std::lock_guard lock(m_makeMutex);
    for (TileRow& row : m_rows) {
      if (row.empty())
        row.resize(m_columnWidths.size());
    }
  }
  return m_rows;
}

// The indices are not checked, so callers stay within m_rows and m_columnWidths. With a maker, the
// lock is held while the tile is made, so each slot is filled once and threads asking for other
// tiles of the grid wait meanwhile. A null from the maker is not remembered: the next call asks
// again.
qixLightweightImage* qixTiledImage::TileAt(std::size_t i, std::size_t j)
{
  if (!m_maker)
    return m_rows[i][j].get();
  std::lock_guard lock(m_makeMutex);
  TileRow& row = m_rows[i];
  if (row.empty())
    row.resize(m_columnWidths.size());
  std::unique_ptr<qixLightweightImage>& slot = row[j];
  if (!slot) {
    slot = m_maker(i, j);
    // A wavelength or profile given to the image before this tile existed could not be passed to
    // it then, so the two flags have it applied here, before anyone sees the tile.
    if (slot && m_wavelengthGiven) {
      try {
        slot->SetWavelength(GetWavelength(qixEmptyOptions));
      } catch (const qixException&) {
        // A tile that cannot be read: drawing it reports it.
      }
    }
    if (slot && m_profileShared) {
      if (auto* image = dynamic_cast<qixImage*>(slot.get()))
        image->ShareColorProfile(*this);
    }
  }
  return slot.get();
}

// Each start is the sum of the cells before it: widths 256, 256, 100 give starts 0, 256, 512 and a
// level 612 wide. The sums are 64-bit and are tested against the limit before they are narrowed.
// The level's size is overwritten, so callers set a size of their own afterwards.
void qixTiledImage::ComputeTileStarts()
{
  m_columnStarts.assign(m_columnWidths.size(), 0);
  m_rowStarts.assign(m_rowHeights.size(), 0);
  std::int64_t width = 0;
  for (std::size_t j = 0; j < m_columnWidths.size(); ++j) {
    m_columnStarts[j] = width;
    width += m_columnWidths[j];
  }
  std::int64_t height = 0;
  for (std::size_t i = 0; i < m_rowHeights.size(); ++i) {
    m_rowStarts[i] = height;
    height += m_rowHeights[i];
  }
  if (width > qixLimits::kMaxImageDimension || height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, "Tile grid too large");
  m_pixelWidth = static_cast<std::int32_t>(width);
  m_pixelHeight = static_cast<std::int32_t>(height);
}

// A column takes the width of the first tile met in it, a row the height of its first. missing
// counts the columns and rows still unknown and ends the search early when the grid has no gaps;
// with an empty column or row among tiles of non-zero size, every tile is looked at, which the
// uniformity flags rely on.
void qixTiledImage::ComputeTileSizes()
{
  const std::size_t columns = m_rows.front().size();
  const std::size_t rowCount = m_rows.size();
  m_columnWidths.assign(columns, 0);
  m_rowHeights.assign(rowCount, 0);
  std::size_t missing = columns + rowCount;
  bool uniformHeights = true;
  bool uniformWidths = true;
  const std::int32_t firstWidth = m_firstTile->GetPixelWidth();
  const std::int32_t firstHeight = m_firstTile->GetPixelHeight();
  for (std::size_t i = 0; i < rowCount && missing > 0; ++i) {
    for (std::size_t j = 0; j < columns && missing > 0; ++j) {
      qixLightweightImage* tile = m_rows[i][j].get();
      if (tile == nullptr)
        continue;
      const std::int32_t width = tile->GetPixelWidth();
      const std::int32_t height = tile->GetPixelHeight();
      if (width < 0 || height < 0)
        throw qixImageException(1037, "Invalid tile size");
      if (m_columnWidths[j] == 0) {
        m_columnWidths[j] = width;
        --missing;
      }
      if (m_rowHeights[i] == 0) {
        m_rowHeights[i] = height;
        --missing;
      }
      // Tiles of the last row and column are left out of the comparison, as they may be cut by the
      // level's edge. Once a flag is false it stays so.
      if (uniformHeights && i + 1 != rowCount)
        uniformHeights = height == firstHeight;
      if (uniformWidths && j + 1 != columns)
        uniformWidths = width == firstWidth;
    }
  }
  // An empty column can be given a width only when the others agree. With columns of 256, none and
  // a last one of 100, the last does not count and the empty one becomes 256; with 256, none, 200
  // and 100 there is no sure width and the grid is refused.
  for (std::int32_t& width : m_columnWidths) {
    if (width != 0)
      continue;
    if (!uniformWidths)
      throw qixImageException(1037, "Empty tile column");
    width = firstWidth;
  }
  for (std::int32_t& height : m_rowHeights) {
    if (height != 0)
      continue;
    if (!uniformHeights)
      throw qixImageException(1037, "Empty tile row");
    height = firstHeight;
  }
}

void qixTiledImage::ClearTiles()
{
  {
    // Reduced tiles are keyed by row and column, which mean something else in the next grid, so
    // they go with this one. A draw may still hold the cache through its own shared pointer;
    // Forget also keeps the loads it has under way from being stored.
    std::lock_guard lock(m_reducedMutex);
    if (m_reducedTiles)
      m_reducedTiles->Forget(m_reducedOwner);
    m_reducedTiles.reset();
  }
  m_rows.clear();
  // The pointer referred into the rows just destroyed. The flags below go too, so that the tiles
  // of a later maker do not take over settings given to this grid.
  m_firstTile = nullptr;
  m_maker = nullptr;
  m_tileDataSize = nullptr;
  m_wavelengthGiven = false;
  m_profileShared = false;
}

void qixTiledImage::Close()
{
  ClearTiles();
}

// The test for null is needed beside the state check, since ClearTiles drops the first tile
// without changing m_initialised.
qixLightweightImage& qixTiledImage::FirstTile(const char* operation) const
{
  CheckOperation(operation, true);
  if (m_firstTile == nullptr)
    throw qixImageException(1029, kTiledImageClassName + "::" + operation);
  return *m_firstTile;
}

// This and the three getters that follow answer from the first tile alone; the other tiles are not
// compared with it.
std::int32_t qixTiledImage::GetNoChannels() const
{
  return FirstTile("GetNoChannels").GetNoChannels();
}

qixPixelFormatRanges qixTiledImage::GetCompatiblePixelFormats() const
{
  return FirstTile("GetCompatiblePixelFormats").GetCompatiblePixelFormats();
}

qixPixelFormat qixTiledImage::GetPixelFormat() const
{
  return FirstTile("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixTiledImage::GetBitsPerChannel() const
{
  return FirstTile("GetBitsPerChannel").GetBitsPerChannel();
}

std::uint64_t qixTiledImage::GetDataSize() const
{
  CheckOperation("GetDataSize", true);
  std::uint64_t sum = 0;
  // With a size function, tiles not made yet are counted without making them. Without one, the
  // loop further down makes every tile of the grid just to ask its size.
  if (m_maker && m_tileDataSize) {
    std::lock_guard lock(m_makeMutex);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
      for (std::size_t j = 0; j < m_columnWidths.size(); ++j) {
        // A row without a single tile made has no slots, so it must not be indexed.
        const qixLightweightImage* tile = m_rows[i].empty() ? nullptr : m_rows[i][j].get();
        sum += tile ? tile->GetDataSize() : m_tileDataSize(i, j);
      }
    }
    return sum;
  }
  auto* self = const_cast<qixTiledImage*>(this);  // a grid made on demand makes its tiles
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    for (std::size_t j = 0; j < m_columnWidths.size(); ++j) {
      if (qixLightweightImage* tile = self->TileAt(i, j))
        sum += tile->GetDataSize();
    }
  }
  return sum;
}

// The image's own value goes first; only what it does not have is asked of the first tile.
qixVariant qixTiledImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  qixVariant own = qixImage::GetMetadata(key, options);
  if (own.IsSet() || m_firstTile == nullptr)
    return own;
  return m_firstTile->GetMetadata(key, options);
}

void qixTiledImage::SetWavelength(float nanometres)
{
  qixImage::SetWavelength(nanometres);
  // The lock is taken only with a maker, because only then can another thread's TileAt be filling
  // slots. The base has its wavelength already, so a tile made before the lock is reached is
  // covered by the loop and a later one by the flag.
  std::unique_lock lock(m_makeMutex, std::defer_lock);
  if (m_maker) {
    lock.lock();
    m_wavelengthGiven = true;
  }
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (tile)
        tile->SetWavelength(nanometres);
    }
  }
}

void qixTiledImage::ShareColorProfile(const qixImage& other)
{
  std::unique_lock lock(m_makeMutex, std::defer_lock);
  if (m_maker) {
    lock.lock();
    m_profileShared = true;
  }
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      // The cast gives null both for an empty slot and for a tile that is no qixImage; either is
      // passed over.
      if (auto* image = dynamic_cast<qixImage*>(tile.get()))
        image->ShareColorProfile(other);
    }
  }
  // With a maker the lock is still held here. TileAt shares the profile from this image, so a tile
  // made by another thread must not come between the flag and this call.
  qixImage::ShareColorProfile(other);
}

void qixTiledImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

void qixTiledImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                      const qixRect& destinationRect, const qixImageOptions& options)
{
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  // No profile is passed, since the tiles apply their own, or DrawScaledOnce does so once for all
  // of them; one given here would be applied on top of that.
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), target, nullptr,
                                                      destination.GetRawPixelDimensions(), options);
  qixRawBufferImage& working = conversion->GetImage();
  qixImageOptions tileOptions = options;
  // The conversion has received these settings with the full options, so the tiles must not apply
  // them again. The presence of lutmin decides for all three.
  if (tileOptions.find("lutmin") != tileOptions.end()) {
    tileOptions.erase("lutmin");
    tileOptions.erase("lutmax");
    tileOptions.erase("lutgamma");
  }
  // DrawScaledOnce may return false after some tiles have already been drawn into working. That
  // does no harm, because DrawTileByTile then goes over the whole region again.
  if (!DrawScaledOnce(working, source, target, tileOptions))
    DrawTileByTile(working, source, target, tileOptions);
  conversion->Release();
}

void qixTiledImage::DrawTileByTile(qixRawBufferImage& working, const qixRect& source, const qixRect& target,
                                   const qixImageOptions& tileOptions)
{
  const qixRect workingBounds = working.GetBounds();
  std::size_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  CellRange(m_rowStarts, m_tallestTile, source.top, source.bottom, firstRow, lastRow);
  CellRange(m_columnStarts, m_widestTile, source.left, source.right, firstColumn, lastColumn);
  for (std::size_t i = firstRow; i < lastRow && i < m_rows.size(); ++i) {
    const std::int64_t y = m_rowStarts[i];
    for (std::size_t j = firstColumn; j < lastColumn && j < m_columnWidths.size(); ++j) {
      qixLightweightImage* tile = TileAt(i, j);
      if (tile == nullptr)
        continue;
      const std::int64_t x = m_columnStarts[j];
      const qixSize extent = tile->GetRawPixelDimensions();
      // The rectangle uses the tile's raw extent, not its cell. Where tiles overlap, the one
      // further right or down is drawn later and covers the earlier.
      const qixRect tileRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(x + extent.width), static_cast<std::int32_t>(y + extent.height)};
      qixRect tileSource = source;
      qixRect tileTarget = target;
      ClipRoiToRoi(tileSource, tileRect, tileTarget, workingBounds);
      if (qixRawPixels::IsEmpty(tileSource) || qixRawPixels::IsEmpty(tileTarget))
        continue;
      // From the level's coordinates to the tile's own: a part from 300 to 512 of a tile starting
      // at 256 becomes 44 to 256.
      tileSource.left -= tileRect.left;
      tileSource.right -= tileRect.left;
      tileSource.top -= tileRect.top;
      tileSource.bottom -= tileRect.top;
      // One unreadable tile must not cost the whole region, so its failure ends here and the loop
      // goes on. Only qixException is caught; other exceptions leave the draw.
      try {
        tile->ScaleFromROIToROI(working, tileSource, tileTarget, tileOptions);
      } catch (const qixException& failure) {
        ReportDamagedTile(i, j, failure);
        PaintBackground(working, tileTarget);
      }
    }
  }
}

// Gathers the region's tiles side by side at 1/factor of the level and resizes the result once, so
// that the resize sees the pixels on both sides of a tile border. Returns false when the region
// does not suit this or a tile fails; the caller must then draw it tile by tile.
bool qixTiledImage::DrawScaledOnce(qixRawBufferImage& working, const qixRect& source, const qixRect& target,
                                   const qixImageOptions& tileOptions)
{
  const std::int64_t sw = source.right - source.left;
  const std::int64_t sh = source.bottom - source.top;
  const std::int64_t dw = target.right - target.left;
  const std::int64_t dh = target.bottom - target.top;
  if (sw == dw && sh == dh)
    return false;  // a 1:1 read: every tile decodes straight into its place
  // A region off the grid of its scale is widened to that grid and by the
  // resize's reach (two pixels of the scale each side): the tiles it may
  // meet so.
  constexpr std::int32_t kReach = 2 * 8;
  const qixRect reach{std::max(source.left - kReach, 0), std::max(source.top - kReach, 0),
                      static_cast<std::int32_t>(std::min<std::int64_t>(source.right + kReach, m_pixelWidth)),
                      static_cast<std::int32_t>(std::min<std::int64_t>(source.bottom + kReach, m_pixelHeight))};
  std::size_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  CellRange(m_rowStarts, m_tallestTile, reach.top, reach.bottom, firstRow, lastRow);
  CellRange(m_columnStarts, m_widestTile, reach.left, reach.right, firstColumn, lastColumn);
  lastRow = std::min(lastRow, m_rows.size());

  // The parts of the region: every tile it meets, with the tile's own
  // rectangle; a missing tile keeps the caller's background, so such
  // regions (and those within one tile) take the tile-by-tile road.
  struct Part {
    qixLightweightImage* tile;
    qixRect rect;  // the tile's extent in the level
    std::size_t row, column;
  };
  std::vector<Part> parts;
  bool jpeg = true;
  for (std::size_t i = firstRow; i < lastRow; ++i) {
    for (std::size_t j = firstColumn; j < lastColumn && j < m_columnWidths.size(); ++j) {
      qixLightweightImage* tile = TileAt(i, j);
      const qixRect rect{static_cast<std::int32_t>(m_columnStarts[j]), static_cast<std::int32_t>(m_rowStarts[i]),
                         static_cast<std::int32_t>(m_columnStarts[j] + (tile ? tile->GetRawPixelDimensions().width : 0)),
                         static_cast<std::int32_t>(m_rowStarts[i] + (tile ? tile->GetRawPixelDimensions().height : 0))};
      // A missing tile has no extent, so its cell's width and height decide whether it touches the
      // widened region. If it does, nothing has been drawn yet and the other road is taken.
      if (tile == nullptr) {
        if (m_columnStarts[j] < reach.right && m_rowStarts[i] < reach.bottom &&
            m_columnStarts[j] + m_columnWidths[j] > reach.left && m_rowStarts[i] + m_rowHeights[i] > reach.top)
          return false;
        continue;
      }
      if (rect.right <= reach.left || rect.bottom <= reach.top || rect.left >= reach.right ||
          rect.top >= reach.bottom)
        continue;
      jpeg = jpeg && (dynamic_cast<qixJpegStripImage*>(tile) || dynamic_cast<qixImageTile<qixJpegStripImage>*>(tile));
      parts.push_back({tile, rect, i, j});
    }
  }
  const auto meetsRegion = [&](const Part& part) {
    return part.rect.right > source.left && part.rect.bottom > source.top && part.rect.left < source.right &&
           part.rect.top < source.bottom;
  };
  // Tiles met only by the widening do not count: a region inside one tile has no tile borders to
  // smooth over.
  if (std::count_if(parts.begin(), parts.end(), meetsRegion) < 2)
    return false;

  // The coarsest JPEG scale whose pixels are no larger than the
  // destination's, where every tile starts on that scale's grid (and ends
  // on it or at the level's edge). A destination cut by the level's edge
  // is rounded to whole pixels: up to 1 in 128 is taken as that rounding.
  const double ratio = std::min(static_cast<double>(sw) / static_cast<double>(dw),
                                static_cast<double>(sh) / static_cast<double>(dh));
  // The ratio is that of the axis shrunk less, so the gathered picture is not coarser than the
  // destination on either. A width of 1020 drawn as 128 gives 7.97, which the allowance lifts to
  // 8.03 and so to factor 8; a ratio of 3.9 becomes 3.93 and gets factor 2.
  const double rounded = ratio * (1.0 + 1.0 / 128.0);
  int factor = rounded >= 8.0 ? 8 : rounded >= 4.0 ? 4 : rounded >= 2.0 ? 2 : 1;
  // At factor 1 other codecs stay on this road: their tiles are gathered at full size and shrunk
  // by the one resize.
  if (!jpeg && factor > 1)
    return false;  // other codecs choose their own resolution per tile
  const auto aligned = [](std::int64_t v, std::int64_t edge, int f) { return v % f == 0 || v == edge; };
  // The end of a tile may lie off the grid only at the level's edge or past it. In a level 1001
  // wide, a tile from 768 to 1001 passes for a factor of 4 although 1001 is no multiple of it; a
  // tile ending at 1024 in the same level would pass as well.
  const auto tilesOnGrid = [&](int f) {
    for (const Part& part : parts) {
      if (part.rect.left % f != 0 || part.rect.top % f != 0)
        return false;
      if (!aligned(part.rect.right, std::max<std::int64_t>(m_pixelWidth, part.rect.right), f) ||
          !aligned(part.rect.bottom, std::max<std::int64_t>(m_pixelHeight, part.rect.bottom), f))
        return false;
    }
    return true;
  };
  const auto regionOnGrid = [&](int f) {
    return aligned(source.left, m_pixelWidth, f) && aligned(source.top, m_pixelHeight, f) &&
           aligned(source.right, m_pixelWidth, f) && aligned(source.bottom, m_pixelHeight, f);
  };
  // A region off the grid is widened to it and resized from its place in
  // the widened picture, to a fraction of a pixel - while what is left to
  // shrink stays above 1/2, which a linear resize renders faithfully.
  while (factor > 1 && !(tilesOnGrid(factor) && (regionOnGrid(factor) || rounded < 2.0 * factor)))
    factor /= 2;
  // Every coordinate is on the grid of factor 1, so a shifted region has a factor of at least 2. A
  // ratio of 5 starts at factor 4 and keeps it even off the grid, as 5.04 is below 8. If the tiles
  // are only on the grid of 2, factor 2 needs the region on that grid too, since 5.04 is not below
  // 4.
  const bool shifted = !regionOnGrid(factor);
  const std::int32_t margin = shifted ? 2 * factor : 0;
  // Left and top are rounded down to the grid, right and bottom up, then the margin is added and
  // the level's bounds applied. At factor 4 with a margin of 8, 250 to 1101 becomes 240 to 1112.
  const qixRect widened{std::max(source.left / factor * factor - margin, 0),
                        std::max(source.top / factor * factor - margin, 0),
                        static_cast<std::int32_t>(std::min<std::int64_t>(
                            (source.right + factor - 1) / factor * factor + margin, m_pixelWidth)),
                        static_cast<std::int32_t>(std::min<std::int64_t>(
                            (source.bottom + factor - 1) / factor * factor + margin, m_pixelHeight))};

  const std::int64_t width = (widened.right - widened.left + factor - 1) / factor;
  const std::int64_t height = (widened.bottom - widened.top + factor - 1) / factor;
  const qixPixelFormat format = working.GetStoredPixelFormat();
  // Each channel takes whole bytes: three channels of 8 bits need 3 bytes, three of 12 bits need
  // 6. The limit is tested before the buffer is allocated and before anything is drawn.
  const std::int64_t bytesPerPixel = std::max(1, format.channels * ((format.bits + 7) / 8));
  if (width * height * bytesPerPixel > kMaxScaledOnceBytes)
    return false;

  // Tiles decoded at 1/4 or 1/8 are kept (they are small, and the slide's
  // background, its whole-slide tile and the views' tiles around it decode
  // the same tiles at the same scale one after the other).
  std::uint64_t reducedOwner = 0;
  std::shared_ptr<qixTileCache> reduced = factor >= 4 ? ReducedTileCache(reducedOwner) : nullptr;

  // The tiles decode into one buffer (colour profiles are applied once, on
  // the scaled pixels, as the tiles would apply them; the tiles' pseudo-
  // colour is painted before scaling, as it is linear in the intensity).
  // When the reduced region has the destination's size (a zoom of exactly
  // 1/2, 1/4 or 1/8), the tiles decode straight into their places.
  const bool direct = !shifted && reduced == nullptr && width == dw && height == dh;
  // Drawing straight into working happens at factor 2 alone: factors 4 and 8 have the cache of
  // reduced tiles, and a region of unchanged size has returned already. In the other cases this
  // buffer holds the gathered pixels until the resize.
  std::optional<qixRawBufferImage> gathered;
  if (!direct)
    gathered.emplace(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), format);
  qixRawBufferImage& into = direct ? working : *gathered;
  const qixPoint origin = direct ? qixPoint{target.left, target.top} : qixPoint{0, 0};
  // Tiles drawn straight into working keep the caller's profile switch, since no later step would
  // apply the profile for them.
  qixImageOptions gatherOptions = tileOptions;
  if (!direct)
    gatherOptions["usecolorprofile"] = qixVariant(false);
  const auto drawReduced = [&](const Part& part, qixWritableImage& destination, const qixRect& inTile,
                               const qixPoint& at) {
    if (auto* strip = dynamic_cast<qixJpegStripImage*>(part.tile)) {
      strip->DrawReduced(destination, inTile, at, factor, gatherOptions);
      return true;
    }
    // Drawing at a reduced scale happens only with a factor above 1, where all parts have been
    // found to be JPEG tiles, so a part that is no strip itself is a tile that makes one. The
    // strip it makes is fresh and needs the tile's wavelength and the prototype's profile before
    // it draws.
    auto* tile = dynamic_cast<qixImageTile<qixJpegStripImage>*>(part.tile);
    const std::shared_ptr<qixImage> image = tile->CreateImage();
    auto* decoder = dynamic_cast<qixJpegStripImage*>(image.get());
    if (decoder == nullptr)
      return false;
    decoder->SetWavelength(tile->GetWavelength(qixEmptyOptions));
    decoder->ShareColorProfile(*tile->GetPrototype());
    decoder->DrawReduced(destination, inTile, at, factor, gatherOptions);
    return true;
  };
  // A kept tile is known by its scale, its pixels' layout (rows unpadded:
  // they are copied row by row) and what a JPEG tile's decode reads of the
  // options: the colour profile's switch, the pseudo-colour and the
  // wavelength.
  qixPixelFormat keptFormat = format;
  keptFormat.rowAlignment = 0;
  std::string variant;
  if (reduced != nullptr) {
    qixImageOptions read;
    for (const char* name : {"usecolorprofile", "pseudocolor", "wavelength"}) {
      const auto it = gatherOptions.find(name);
      if (it != gatherOptions.end())
        read[name] = it->second;
    }
    char head[16];
    // The scale goes into the key, as one tile may be held at both 1/4 and 1/8. It is put in front
    // only after the test for an empty text, which it would otherwise hide.
    std::snprintf(head, sizeof head, "1/%d|", factor);
    // No profile enters the text because gathered tiles are drawn with theirs switched off.
    variant = TileVariantText(keptFormat, parts.front().tile->GetWavelength(qixEmptyOptions), nullptr, read);
    if (variant.empty())
      reduced = nullptr;  // an option without a text: nothing is kept
    else
      variant.insert(0, head);
  }
  for (const Part& part : parts) {
    const qixRect inLevel{std::max(part.rect.left, widened.left), std::max(part.rect.top, widened.top),
                          std::min(part.rect.right, widened.right), std::min(part.rect.bottom, widened.bottom)};
    if (inLevel.right <= inLevel.left || inLevel.bottom <= inLevel.top)
      continue;  // met only by the reach of a coarser scale
    const qixRect inTile{inLevel.left - part.rect.left, inLevel.top - part.rect.top, inLevel.right - part.rect.left,
                         inLevel.bottom - part.rect.top};
    // The division leaves no remainder, as tiles and the widened region both start on the grid.
    // With factor 4 and a widened region starting at 240, a tile starting at 256 lands at column
    // (256 - 240) / 4 = 4.
    const qixPoint at{origin.x + (inLevel.left - widened.left) / factor,
                      origin.y + (inLevel.top - widened.top) / factor};
    try {
      // The target has the size of the tile's part, so the tile is drawn 1:1 and all scaling is
      // left to the resize at the end.
      if (factor == 1) {
        part.tile->ScaleFromROIToROI(into, inTile,
                                     {at.x, at.y, at.x + inTile.right - inTile.left, at.y + inTile.bottom - inTile.top},
                                     gatherOptions);
      } else if (reduced != nullptr) {
        // The whole tile at this scale, then its part copied.
        const qixSize extent{part.rect.right - part.rect.left, part.rect.bottom - part.rect.top};
        // The row fills the upper 32 bits of the key and the column the lower: row 2, column 5 is
        // 0x200000005. The whole tile is decoded even when only a strip of it is needed, so that
        // one entry serves every region that meets the tile.
        const std::shared_ptr<qixRawBufferImage> whole = reduced->GetDecoded(
            qixTileKey(reducedOwner, static_cast<std::uint64_t>(part.row) << 32 | part.column, variant), [&] {
              auto image = std::make_shared<qixRawBufferImage>((extent.width + factor - 1) / factor,
                                                               (extent.height + factor - 1) / factor, keptFormat);
              if (!drawReduced(part, *image, {0, 0, extent.width, extent.height}, {0, 0}))
                throw qixImageException(8, kTiledImageClassName + "::ScaleFromROIToROI");  // nothing is kept
              return image;
            });
        const std::int32_t columns = (inTile.right - inTile.left + factor - 1) / factor;
        const std::int32_t rows = (inTile.bottom - inTile.top + factor - 1) / factor;
        const std::size_t bytes = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bytesPerPixel);
        // The kept rows are unpadded while those of the target may be padded, so each is copied on
        // its own.
        for (std::int32_t y = 0; y < rows; ++y)
          std::memcpy(into.GetPixelAddress({at.x, at.y + y}, true),
                      whole->GetPixelAddress({inTile.left / factor, inTile.top / factor + y}, true), bytes);
      } else if (!drawReduced(part, into, inTile, at)) {
        return false;
      }
    } catch (const qixException&) {
      // A damaged tile: the tile-by-tile road draws the others and reports
      // it, leaving its part as the caller filled it.
      return false;
    }
  }
  if (direct)
    return true;

  // One resize of the whole, through the tiles' profile.
  qixColorProfilePtr profile;
  // The first part's profile serves the whole picture. A tile that is no qixImage has none to
  // give, and the conversion then gets a null profile.
  if (auto* first = dynamic_cast<qixImage*>(parts.front().tile))
    profile = first->GetColorProfile(qixEmptyOptions);
  auto conversion = working.CreateColorConversion({qixPixelFormatRange::Single(format)}, target, profile, {},
                                                  tileOptions);
  // Both are switched off for the resize: the pseudo-colour is in the gathered pixels already, and
  // the profile belongs to the conversion.
  qixImageOptions resizeOptions = tileOptions;
  resizeOptions["pseudocolor"] = qixVariant(qixString("0"));
  resizeOptions["usecolorprofile"] = qixVariant(false);
  if (!shifted) {
    gathered->ScaleFromROIToROI(conversion->GetImage(), gathered->GetBounds(), target, resizeOptions);
  } else {
    // The region's place in the widened picture: its pixels are factor
    // pixels of the level wide, starting at the widened region's corner.
    const double xFactor = static_cast<double>(factor) * static_cast<double>(dw) / static_cast<double>(sw);
    const double yFactor = static_cast<double>(factor) * static_cast<double>(dh) / static_cast<double>(sh);
    // The factors are destination pixels per gathered pixel, the offsets the place of the widened
    // corner relative to the target. At factor 4, with a region of 1000 pixels from 250 drawn 200
    // wide, the factor is 4 * 200 / 1000 = 0.8; the widened region starts at 240, so the offset is
    // -10 * 200 / 1000 = -2.
    gathered->ResizeInto(conversion->GetImage(), gathered->GetBounds(), target, xFactor, yFactor,
                         static_cast<double>(widened.left - source.left) * static_cast<double>(dw) / static_cast<double>(sw),
                         static_cast<double>(widened.top - source.top) * static_cast<double>(dh) / static_cast<double>(sh),
                         resizeOptions);
  }
  conversion->Release();
  return true;
}

// Makes the cache at the first draw that needs it, and anew after ClearTiles. Cache and owner are
// read under one lock, so they belong together. The capacity must be set, because a cache keeps no
// decoded tiles by default.
std::shared_ptr<qixTileCache> qixTiledImage::ReducedTileCache(std::uint64_t& owner)
{
  std::lock_guard lock(m_reducedMutex);
  if (!m_reducedTiles) {
    m_reducedTiles = std::make_shared<qixTileCache>();
    m_reducedTiles->SetDecodedCapacity(kReducedTileBytes);
    m_reducedOwner = qixTileCache::NewOwner();
  }
  owner = m_reducedOwner;
  return m_reducedTiles;
}

void qixTiledImage::PaintBackground(qixRawBufferImage& working, const qixRect& rect)
{
  // The estimate draws this level; a damaged tile met during that draw is
  // left as it is rather than asking for the estimate again.
  thread_local int estimating = 0;
  // Without this return, a damaged tile would ask for the estimate, whose draw meets the same tile
  // and asks again without end. The count is per thread, so an estimate on one thread does not
  // stop the painting on another.
  if (estimating > 0)
    return;
  // The destructor takes the count back even when the estimate throws; otherwise this thread would
  // paint no background from then on.
  struct Guard {
    Guard() { ++estimating; }
    ~Guard() { --estimating; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
  };
  qixColor colour;
  try {
    const Guard guard;
    colour = qixColor(GetMetadata(qixImageKeys::BackgroundColor, qixEmptyOptions).GetDWord());
  } catch (const qixException&) {
    return;  // no estimate: the part stays as the caller filled it
  }
  working.Cls(colour, rect);
}

namespace {
// The latest tile failure on this thread. A draw that meets a damaged tile returns normally, so
// this is how its caller can learn of it.
thread_local std::optional<qixException> t_missingTile;
}  // namespace

// Hands the failure over and leaves none behind, so it is reported once. One that is not taken
// stays through later draws, of other images too, until a newer failure replaces it.
std::optional<qixException> qixTiledImage::TakeMissingTileOfThisThread()
{
  std::optional<qixException> taken;
  taken.swap(t_missingTile);
  return taken;
}

void qixTiledImage::ReportDamagedTile(std::size_t row, std::size_t column, const qixException& failure)
{
  // Set before the test for a known tile: every failing draw is noted for its thread, while the
  // log gets one line per tile.
  t_missingTile = failure;
  {
    std::lock_guard lock(m_damagedMutex);
    if (!m_damaged.insert({row, column}).second)
      return;
  }
  // The lock has ended before the message is written. The quoted name is a temporary that lasts
  // until the call returns, so its characters may be passed on.
  LogFormat("Tile at column %zu, row %zu of %s (a %d x %d level) cannot be decoded and is drawn as missing: %s",
            column, row, m_sourceName.empty() ? GetClassName().c_str() : ("'" + m_sourceName + "'").c_str(),
            m_pixelWidth, m_pixelHeight, failure.GetMessage().c_str());
}

void qixTiledImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  const qixColorProfilePtr profile = GetColorProfile(qixEmptyOptions);
  const qixRect bounds = GetBounds();
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, profile,
                                                      {m_pixelWidth, m_pixelHeight}, options);
  // The conversion applies the profile; tiles that carry it too (the strips
  // of a TIFF directory) must not apply it a second time.
  qixImageOptions tileOptions = options;
  // The tiles' switch is changed only when there is a profile and the caller wants it; otherwise
  // they follow the options as given.
  if (profile && options.Get("usecolorprofile").GetBool())
    tileOptions["usecolorprofile"] = qixVariant(false);
  // Source and target are the same rectangle, so DrawScaledOnce declines and every tile is drawn
  // 1:1 in its place.
  ScaleFromROIToROI(conversion->GetImage(), bounds, bounds, tileOptions);
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
  conversion->Release();
}

// Works on a copy of at most about 128 x 128 pixels, so its cost hardly depends on the level's
// size once the tiles are read.
qixColor qixTiledImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  qixSize size = FitSize(GetRawPixelDimensions(), {128, 128});
  // A very long, flat level would otherwise lose a side: 100000 x 100 fitted into 128 x 128 is
  // about 0.13 pixels high.
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  qixRawBufferImage reduced(size, qixPixelFormatDefault);
  Resize(reduced, options);
  return reduced.CalculateBackground(options);
}
