/*
 * Draws an image out of freely placed tiles by narrowing a request to a block of table cells and
 * letting the tiles listed there paint their parts. Init must run first: it takes the tiles over,
 * checks the table and derives the bands, the origin and the size that later calls read.
 * ScaleFromROIToROI does the drawing, and Resize, ConvertTo and CalculateBackground end in it.
 * Questions about pixel format and channels go to a single tile, the first one the table lists.
 * Close drops this state, and both Init and the destructor run it.
 */
#include "formats/mrxs/qixOffsetTileImage.h"

#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRegionRequest.h"
#include "image/qixWritableImage.h"

#include <algorithm>
#include <climits>

namespace {

const qixString kOffsetTileImageClassName = "qixOffsetTileImage";

// False for an empty rectangle and also for an inverted one, whose right lies before its left.
bool HasArea(const qixRect& r)
{
  return r.right - r.left > 0 && r.bottom - r.top > 0;
}

}  // namespace

qixOffsetTileImage::~qixOffsetTileImage()
{
  qixOffsetTileImage::Close();
}

const qixString& qixOffsetTileImage::GetClassName() const
{
  return kOffsetTileImageClassName;
}

// Walks the table once, checking it and gathering the bands and the overall extent on the way. A
// placed tile that no cell lists adds nothing to them and is not drawn. An exception leaves before
// m_initialised is set in the last line.
void qixOffsetTileImage::Init(std::vector<qixPlacedTile>&& placements, const Table& table, const qixSize& size,
                              std::optional<qixPoint> origin)
{
  Close();
  // m_first and the table's numbers refer to positions in this vector, so it is filled before the
  // walk and must not grow or be reordered afterwards.
  m_placements = std::move(placements);
  m_table = table;
  const std::size_t columns = m_table.empty() ? 0 : m_table.front().size();
  // Bands start inverted. A row or column without tiles keeps the end INT32_MIN, which is greater
  // than no request's start, so it cannot open a range.
  m_rowBands.assign(m_table.size(), {INT32_MAX, INT32_MIN});
  m_columnBands.assign(columns, {INT32_MAX, INT32_MIN});
  std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  for (std::size_t r = 0; r < m_table.size(); ++r) {
    // m_columnBands has as many entries as the first row has cells; a longer row would index past
    // it.
    if (m_table[r].size() != columns)
      throw qixException(1037, "qixOffsetTileImage: table rows of different lengths");
    for (std::size_t c = 0; c < columns; ++c)
      for (const std::int32_t n : m_table[r][c]) {
        // Zero is refused like a number past the end: with 3 tiles, 1 .. 3 pass and become the
        // indices 0 .. 2. The drawing loop relies on this and does not test again.
        if (n < 1 || static_cast<std::size_t>(n) > m_placements.size())
          throw qixException(1037, FormatString("qixOffsetTileImage: tile number %d outside 1 .. %zu", n,
                                                m_placements.size()));
        const qixPlacedTile& p = m_placements[static_cast<std::size_t>(n - 1)];
        // The first tile in table order, which need not be the first placement.
        if (m_first == nullptr)
          m_first = &p;
        const qixRect& d = p.destination;
        // Half the tile's size, rounded down. A tile from top 100 to bottom 356 has hh = 128 and
        // stretches its row's band to at least -28 .. 484.
        const std::int32_t hh = (d.bottom - d.top) / 2;
        const std::int32_t hw = (d.right - d.left) / 2;
        m_rowBands[r].first = std::min(m_rowBands[r].first, d.top - hh);
        m_rowBands[r].second = std::max(m_rowBands[r].second, d.bottom + hh);
        m_columnBands[c].first = std::min(m_columnBands[c].first, d.left - hw);
        m_columnBands[c].second = std::max(m_columnBands[c].second, d.right + hw);
        // The extent is kept in 64 bits because the distance between two 32-bit coordinates may
        // not fit in 32. It uses the tiles' own edges, without the half-tile margin of the bands.
        minX = std::min<std::int64_t>(minX, d.left);
        minY = std::min<std::int64_t>(minY, d.top);
        maxX = std::max<std::int64_t>(maxX, d.right);
        maxY = std::max<std::int64_t>(maxY, d.bottom);
      }
  }
  // Past this point the extent holds real coordinates rather than its starting values, so the
  // casts for the origin are meaningful.
  if (m_first == nullptr)
    throw qixException(1037, "Image contains no tiles");
  m_origin = origin ? *origin : qixPoint{static_cast<std::int32_t>(minX), static_cast<std::int32_t>(minY)};
  // Only 0 x 0 asks for the measured size. Tiles from x 1000 to 5000 give a width of 4000; an
  // extent beyond 32 bits is capped.
  if (size.width == 0 && size.height == 0) {
    m_pixelWidth = static_cast<std::int32_t>(std::min<std::int64_t>(maxX - minX, INT32_MAX));
    m_pixelHeight = static_cast<std::int32_t>(std::min<std::int64_t>(maxY - minY, INT32_MAX));
  } else {
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
  }
  m_initialised = true;
}

// Common guard of the format queries: without a first tile CheckOperation refuses under the
// caller's operation name.
const qixPlacedTile& qixOffsetTileImage::First(const char* operation) const
{
  CheckOperation(operation, m_first != nullptr);
  return *m_first;
}

std::int32_t qixOffsetTileImage::GetNoChannels() const
{
  return First("GetNoChannels").source.GetNoChannels();
}

qixPixelFormat qixOffsetTileImage::GetPixelFormat() const
{
  return First("GetPixelFormat").source.GetPixelFormat();
}

qixPixelFormatRanges qixOffsetTileImage::GetCompatiblePixelFormats() const
{
  return First("GetCompatiblePixelFormats").source.GetCompatiblePixelFormats();
}

std::int32_t qixOffsetTileImage::GetBitsPerChannel() const
{
  return First("GetBitsPerChannel").source.GetBitsPerChannel();
}

// Adds up every placement, so a stored image shown by two placements is asked twice, and a tile
// missing from the table counts as well.
std::uint64_t qixOffsetTileImage::GetDataSize() const
{
  CheckOperation("GetDataSize", true);
  std::uint64_t sum = 0;
  for (const qixPlacedTile& p : m_placements)
    sum += p.source.GetDataSize();
  return sum;
}

// Unlike the format queries this does not refuse an image without tiles: it hands back the unset
// value.
qixVariant qixOffsetTileImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  qixVariant own = qixImage::GetMetadata(key, options);
  if (own.IsSet() || m_first == nullptr)
    return own;
  return m_first->source.GetSource()->GetMetadata(key, options);
}

void qixOffsetTileImage::SetWavelength(float nanometres)
{
  qixImage::SetWavelength(nanometres);
  for (qixPlacedTile& p : m_placements)
    p.source.SetWavelength(nanometres);
}

// Works in three coordinate systems: the request in image pixels, the tiles in level pixels, and
// each tile's source relative to its own corner. The early returns come before the colour
// conversion is created, so they leave the destination alone.
void qixOffsetTileImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                           const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  qixRect s;
  qixRect d;
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), s, d))
    return;
  // From image pixels to level pixels: with the origin at (1000, 500), the request 10 .. 110
  // across becomes 1010 .. 1110, comparable with the tiles' destinations.
  const qixRect t{s.left + m_origin.x, s.top + m_origin.y, s.right + m_origin.x, s.bottom + m_origin.y};
  if (!HasArea(t) || !HasArea(d))
    return;

  // The rows and columns whose bands meet the request; none: nothing to draw.
  auto range = [](const std::vector<std::pair<std::int32_t, std::int32_t>>& bands, std::int32_t from,
                  std::int32_t to, std::size_t& first, std::size_t& last) {
    first = bands.size();
    for (std::size_t i = 0; i < bands.size(); ++i)
      if (bands[i].second > from) {
        first = i;
        break;
      }
    if (first == bands.size())
      return false;
    last = bands.size() - 1;
    for (std::size_t i = bands.size(); i-- > 0;)
      if (bands[i].first < to) {
        last = i;
        break;
      }
    // A request in a gap fails here: with the bands 0 .. 100 and 200 .. 300, a request 120 .. 180
    // gives first = 1 and last = 0.
    return first <= last;
  };
  std::size_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
  if (!range(m_rowBands, t.top, t.bottom, r0, r1) || !range(m_columnBands, t.left, t.right, c0, c1))
    return;

  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), d, GetColorProfile(options),
                                                      destination.GetRawPixelDimensions(), options);
  qixRawBufferImage& working = conversion->GetImage();
  const qixRect workingBounds = working.GetBounds();
  // The nesting of these loops decides which of two overlapping tiles ends on top, so it must not
  // be reordered.
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c)
      for (const std::int32_t n : m_table[r][c]) {
        qixPlacedTile& p = m_placements[static_cast<std::size_t>(n - 1)];
        // Fresh copies for every tile, because the clipping trims both rectangles to what this
        // tile covers.
        qixRect tileSource = t;
        qixRect tileTarget = d;
        ClipRoiToRoi(tileSource, p.destination, tileTarget, workingBounds);
        if (!HasArea(tileSource) || !HasArea(tileTarget))
          continue;
        // A tile at left 1000 asked for the level pixels 1010 .. 1110 is read from its own pixels
        // 10 .. 110.
        tileSource.left -= p.destination.left;
        tileSource.right -= p.destination.left;
        tileSource.top -= p.destination.top;
        tileSource.bottom -= p.destination.top;
        if (p.shiftX != 0.0 || p.shiftY != 0.0)
          DrawShifted(p, tileSource, tileTarget, working, options);
        else
          p.source.ScaleFromROIToROI(working, tileSource, tileTarget, options);
      }
  conversion->Release();
}

// Goes through two buffers: piece holds the tile's pixels as stored, moved holds them after the
// fractional shift. Both use the working image's pixel format, so the resampling sees one layout.
void qixOffsetTileImage::DrawShifted(qixPlacedTile& tile, const qixRect& tileSource, const qixRect& tileTarget,
                                     qixRawBufferImage& working, const qixImageOptions& options) const
{
  // The tile's pixels the part needs, with one more on every side for the
  // interpolation, at the tile's own resolution.
  const qixSize tileSize{tile.destination.right - tile.destination.left,
                         tile.destination.bottom - tile.destination.top};
  // The margin stops at the tile's edges: for a tile 256 wide, the part 100 .. 200 needs 99 ..
  // 201, while 0 .. 256 stays 0 .. 256.
  const qixRect needed{std::max(tileSource.left - 1, 0), std::max(tileSource.top - 1, 0),
                       std::min(tileSource.right + 1, tileSize.width), std::min(tileSource.bottom + 1, tileSize.height)};
  if (!HasArea(needed))
    return;
  qixRawBufferImage piece({needed.right - needed.left, needed.bottom - needed.top}, working.GetPixelFormat());
  tile.source.ScaleFromROIToROI(piece, needed, piece.GetBounds(), options);
  // Moved onto the level's pixel grid: piece pixel x lies at the part's
  // pixel shiftX + needed.left - tileSource.left + x. The part starts as
  // the unmoved pixels, so that an edge pixel whose centre falls just on
  // the tile's border, which the resampling leaves out, still shows it.
  qixRawBufferImage moved({tileSource.right - tileSource.left, tileSource.bottom - tileSource.top},
                          working.GetPixelFormat());
  piece.ScaleFromROIToROI(moved,
                          {tileSource.left - needed.left, tileSource.top - needed.top,
                           tileSource.right - needed.left, tileSource.bottom - needed.top},
                          moved.GetBounds(), qixEmptyOptions);
  const qixSize pieceSize = piece.GetRawPixelDimensions();
  const qixSize movedSize = moved.GetRawPixelDimensions();
  // The scale is 1, so this step only moves pixels. With shiftX 0.25 and a part starting at 100,
  // needed starts at 99 and the offset is 0.25 + 99 - 100 = -0.75: piece pixel 0 falls at -0.75
  // and piece pixel 1 at 0.25.
  piece.GetIppInterface().IppResize(piece.GetPixelAddress({0, 0}, true), {pieceSize.width, pieceSize.height},
                                    piece.GetRowStep(), {0, 0, pieceSize.width, pieceSize.height},
                                    moved.GetPixelAddress({0, 0}, true), moved.GetRowStep(),
                                    {0, 0, movedSize.width, movedSize.height}, 1.0, 1.0,
                                    tile.shiftX + needed.left - tileSource.left,
                                    tile.shiftY + needed.top - tileSource.top, 2, nullptr);
  // Then drawn as an unshifted tile would be (the piece already has the
  // request's colours: only the interpolation passes on).
  qixImageOptions scaling;
  if (const qixVariant interpolation = options.Get("interpolation"); !interpolation.IsNull())
    scaling["interpolation"] = interpolation;
  moved.ScaleFromROIToROI(working, moved.GetBounds(), tileTarget, scaling);
}

// Source and target are the same rectangle, so the tiles are drawn at full size into the
// conversion's image. The physical bounds and the wavelength are passed on separately, as drawing
// carries pixels only.
void qixOffsetTileImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  const qixRect bounds = GetBounds();
  auto conversion = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, GetColorProfile(options),
                                                      {m_pixelWidth, m_pixelHeight}, options);
  ScaleFromROIToROI(conversion->GetImage(), bounds, bounds, options);
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
  conversion->Release();
}

// Stretches the whole image over the whole destination; the proportions are not kept.
void qixOffsetTileImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("Resize", true);
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}

// Estimates from a reduced copy of about 128 x 128 pixels at most instead of reading the level at
// full size.
qixColor qixOffsetTileImage::CalculateBackground(const qixImageOptions& options)
{
  CheckOperation("CalculateBackground", true);
  qixSize size = FitSize(GetRawPixelDimensions(), {128, 128});
  // A very flat image may shrink to nothing: 100000 x 100 fitted to a width of 128 would be 0.128
  // pixels high.
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  qixRawBufferImage reduced(size, qixPixelFormatDefault);
  Resize(reduced, options);
  return reduced.CalculateBackground(options);
}

// m_first points into m_placements and must be reset along with it. The tiles' images are borrowed
// and are not closed here.
void qixOffsetTileImage::Close()
{
  m_placements.clear();
  m_table.clear();
  m_rowBands.clear();
  m_columnBands.clear();
  m_first = nullptr;
  qixImage::Close();
}
