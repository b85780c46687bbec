#include "image/qixTiledImage.h"

#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixLogger.h"
#include "image/qixColorConversion.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"

#include <algorithm>

namespace {

const qixString kClassName = "qixTiledImage";

bool IsEmptyRect(const qixRect& r)
{
  return r.right - r.left < 1 || r.bottom - r.top < 1;
}

// Indices [first, last) of the cells starting at starts[i] (ascending) with
// extent at most `longest` that can overlap [a, b).
void CellRange(const std::vector<std::int64_t>& starts, std::int64_t longest, std::int64_t a, std::int64_t b,
               std::size_t& first, std::size_t& last)
{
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
  return kClassName;
}

void qixTiledImage::SetTiles(TileRows rows, const qixSize& size)
{
  const std::size_t columns = rows.empty() ? 0 : rows.front().size();
  for (const TileRow& row : rows) {
    if (row.size() > columns)
      throw qixImageException(1037, "Tile row longer than the first row");
  }
  for (TileRow& row : rows)
    row.resize(columns);
  Close();
  // Until the new grid is complete the image is not usable.
  m_initialised = false;
  m_columnStarts.clear();
  m_rowStarts.clear();
  m_rows = std::move(rows);
  m_firstTile = nullptr;
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (tile && m_firstTile == nullptr)
        m_firstTile = tile.get();
    }
  }
  if (m_firstTile == nullptr)
    throw qixImageException(1037, "No tiles present");
  ComputeTileSizes();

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
  if (width > qixLimits::kMaxImageDimension || height > qixLimits::kMaxImageDimension)
    throw qixImageException(1037, "Tile grid too large");
  if (size.width != 0 || size.height != 0) {
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
  } else {
    m_pixelWidth = static_cast<std::int32_t>(width);
    m_pixelHeight = static_cast<std::int32_t>(height);
  }
  m_initialised = true;
}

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
      if (uniformHeights && i + 1 != rowCount)
        uniformHeights = height == firstHeight;
      if (uniformWidths && j + 1 != columns)
        uniformWidths = width == firstWidth;
    }
  }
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
  m_rows.clear();
  m_firstTile = nullptr;
}

void qixTiledImage::Close()
{
  ClearTiles();
}

qixLightweightImage& qixTiledImage::FirstTile(const char* operation) const
{
  CheckOperation(operation, true);
  if (m_firstTile == nullptr)
    throw qixImageException(1029, kClassName + "::" + operation);
  return *m_firstTile;
}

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
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (tile)
        sum += tile->GetDataSize();
    }
  }
  return sum;
}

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
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (tile)
        tile->SetWavelength(nanometres);
    }
  }
}

void qixTiledImage::ShareColorProfile(const qixImage& other)
{
  for (const TileRow& row : m_rows) {
    for (const auto& tile : row) {
      if (auto* image = dynamic_cast<qixImage*>(tile.get()))
        image->ShareColorProfile(other);
    }
  }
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
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), target, nullptr,
                                                      destination.GetRawPixelDimensions(), options);
  qixRawBufferImage& working = conversion->GetImage();
  const qixRect workingBounds = working.GetBounds();
  qixImageOptions tileOptions = options;
  if (tileOptions.find("lutmin") != tileOptions.end()) {
    tileOptions.erase("lutmin");
    tileOptions.erase("lutmax");
    tileOptions.erase("lutgamma");
  }
  std::size_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
  CellRange(m_rowStarts, m_tallestTile, source.top, source.bottom, firstRow, lastRow);
  CellRange(m_columnStarts, m_widestTile, source.left, source.right, firstColumn, lastColumn);
  for (std::size_t i = firstRow; i < lastRow && i < m_rows.size(); ++i) {
    const std::int64_t y = m_rowStarts[i];
    for (std::size_t j = firstColumn; j < lastColumn && j < m_rows[i].size(); ++j) {
      qixLightweightImage* tile = m_rows[i][j].get();
      if (tile == nullptr)
        continue;
      const std::int64_t x = m_columnStarts[j];
      const qixSize extent = tile->GetRawPixelDimensions();
      const qixRect tileRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                             static_cast<std::int32_t>(x + extent.width), static_cast<std::int32_t>(y + extent.height)};
      qixRect tileSource = source;
      qixRect tileTarget = target;
      ClipRoiToRoi(tileSource, tileRect, tileTarget, workingBounds);
      if (IsEmptyRect(tileSource) || IsEmptyRect(tileTarget))
        continue;
      tileSource.left -= tileRect.left;
      tileSource.right -= tileRect.left;
      tileSource.top -= tileRect.top;
      tileSource.bottom -= tileRect.top;
      try {
        tile->ScaleFromROIToROI(working, tileSource, tileTarget, tileOptions);
      } catch (const qixException& failure) {
        ReportDamagedTile(i, j, failure);
      }
    }
  }
  conversion->Release();
}

void qixTiledImage::ReportDamagedTile(std::size_t row, std::size_t column, const qixException& failure)
{
  {
    std::lock_guard lock(m_damagedMutex);
    if (!m_damaged.insert({row, column}).second)
      return;
  }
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
  if (profile && options.Get("usecolorprofile").GetBool())
    tileOptions["usecolorprofile"] = qixVariant(false);
  ScaleFromROIToROI(conversion->GetImage(), bounds, bounds, tileOptions);
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
  conversion->Release();
}

qixColor qixTiledImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  qixSize size = FitSize(GetRawPixelDimensions(), {128, 128});
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  qixRawBufferImage reduced(size, qixPixelFormatDefault);
  Resize(reduced, options);
  return reduced.CalculateBackground(options);
}
