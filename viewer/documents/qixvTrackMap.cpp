// The track map: recording, the per-device texture tiles with their loader
// thread, and the outline.
#include "viewer/documents/qixvTrackMap.h"
#include "foundation/qixRounding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// 131072 / 512 = 256 cells to a side. CreateGrid places the quads by this span while RecordVisit
// finds a cell's tile by kTileCells, so the two must agree.
constexpr float kTileSpan = 131072.0f;  // image pixels per texture tile side
constexpr std::int32_t kBlockPitch = qixvTrackMap::kTileCells * 4;

// Rounds up, so 1025 over 1024 gives 2. b must be positive and a + b - 1 must fit in 32 bits.
std::int32_t CeilDiv(std::int32_t a, std::int32_t b)
{
  return a <= 0 ? 0 : (a + b - 1) / b;
}

// The first match wins and each bound belongs to its own band: 20 takes the colour of the 20 band,
// 19.9 that of the 10 band.
std::uint32_t ColourOfMagnification(double m)
{
  if (m >= 160.0)
    return 0xFFFFFFFF;
  if (m >= 80.0)
    return 0xFF7575FF;
  if (m >= 40.0)
    return 0xFFA1E6FF;
  if (m >= 20.0)
    return 0xFF71FF9E;
  if (m >= 10.0)
    return 0xFFFFFF88;
  if (m >= 5.0)
    return 0xFFFF7171;
  if (m >= 2.5)
    return 0xFFFFC071;
  return 0xFF717171;
}

}  // namespace

qixSize qixvTrackMap::GridSizeFor(std::int32_t imageWidth, std::int32_t imageHeight)
{
  // The count is always even, so the image centre falls on a cell border and half the grid is a
  // whole number of cells. A width of 100000 gives 2 x 98 = 196 cells, or 100352 pixels, which
  // overhangs the image by 176 on each side.
  return {2 * CeilDiv(imageWidth, 1024), 2 * CeilDiv(imageHeight, 1024)};
}

qixvTrackMap::qixvTrackMap() : m_loader(this, &qixvTrackMap::LoaderMain, kLoaderName)
{
  m_wake.Create();
}

qixvTrackMap::~qixvTrackMap()
{
  // Comes first because the loader uses this object's cells, grids and tiles until it has ended.
  StopLoader();
  // Device resources go on this (the main) thread, before the grids.
  m_outlineBuffers.clear();
  for (auto& [id, grid] : m_grids) {
    for (auto& tile : grid->tiles) {
      tile->texture.reset();
      tile->quadBuffer.reset();
    }
  }
  m_grids.clear();
}

std::uint8_t qixvTrackMap::LoadCell(std::size_t index) const
{
  // atomic_ref needs a non-const object, though the cell is only read. The loader reads cells
  // while the main thread writes them; relaxed order is enough because a writer marks the tile
  // dirty under its lock after the store, and the block requested for that mark is filled later.
  auto* cell = const_cast<std::uint8_t*>(m_cells.GetData() + index);
  return std::atomic_ref<std::uint8_t>(*cell).load(std::memory_order_relaxed);
}

void qixvTrackMap::StoreCell(std::size_t index, std::uint8_t value)
{
  std::atomic_ref<std::uint8_t>(m_cells.GetData()[index]).store(value, std::memory_order_relaxed);
}

std::uint8_t qixvTrackMap::GetCell(std::int32_t column, std::int32_t row) const
{
  if (column < 0 || row < 0 || column >= m_gridWidth || row >= m_gridHeight)
    return 0;
  return LoadCell(static_cast<std::size_t>(row) * m_gridWidth + column);
}

std::uint8_t qixvTrackMap::GetAlpha(std::int32_t depth) const
{
  return depth >= 0 && depth < 256 ? m_alpha[static_cast<std::size_t>(depth)] : 0;
}

void qixvTrackMap::StopLoader()
{
  // The request must precede the wake: the loader sleeps in m_wake.Wait and tests the flag after
  // waking, so a wake sent first could find no request and let it wait again.
  m_loader.RequestStop();
  m_wake.Set();
  m_loader.Stop();
}

void qixvTrackMap::Start(const qixSize& grid, const qixSize& imageExtent, std::int32_t levelCount,
                         float lensMagnification)
{
  // FillBlock reads the grid width, the cells and the alpha table without a lock of their own, so
  // the loader must not run while they are replaced below.
  StopLoader();
  m_outlineBuffers.clear();
  for (auto& [id, deviceGrid] : m_grids) {
    for (auto& tile : deviceGrid->tiles) {
      tile->texture.reset();
      tile->quadBuffer.reset();
    }
  }
  {
    qixScopedLock lock(m_gridLock);
    m_grids.clear();
  }

  m_gridWidth = std::max(grid.width, 0);
  m_gridHeight = std::max(grid.height, 0);
  m_imageWidth = imageExtent.width;
  m_imageHeight = imageExtent.height;
  // Keeps each depth below the level count inside the 256 entries of m_alpha.
  m_levelCount = std::clamp(levelCount, 1, 256);
  m_lens = lensMagnification == 0.0f ? 40.0f : lensMagnification;

  const std::uint64_t cells = static_cast<std::uint64_t>(m_gridWidth) * static_cast<std::uint64_t>(m_gridHeight);
  m_cells = qixBuffer(cells, "track map");
  if (cells)
    std::memset(m_cells.GetData(), 0, cells);
  // n rows have n + 1 boundaries, both outer edges included; boundary i lies between rows i - 1
  // and i. A grid with a single row or none gets no row boundaries, and the columns follow the
  // same rule.
  m_rowBoundaries.assign(m_gridHeight > 1 ? static_cast<std::size_t>(m_gridHeight) + 1 : 0, Boundary{});
  m_columnBoundaries.assign(m_gridWidth > 1 ? static_cast<std::size_t>(m_gridWidth) + 1 : 0, Boundary{});

  // The veil is half opaque (128) up to depth i, the finest depth whose
  // magnification is at most 1.25 (or 0), and fades to 0 at full resolution.
  const std::int32_t levels = m_levelCount;
  // With lens 40 and 10 levels, x halves from 40 to 1.25 in five steps and i falls from 9 to 4.
  // Then n is 5, and depths 0 to 4 get 128, followed by 103, 77, 52, 26 and, at depth 9, 0.
  std::int32_t i = levels - 1;
  double x = m_lens;
  while (x > 1.25 && i > 0) {
    x *= 0.5;
    --i;
  }
  const std::int32_t n = std::max(levels - i - 1, 1);
  m_alpha.fill(0);
  for (std::int32_t j = 0; j < levels; ++j)
    m_alpha[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(j < i ? 128 : 128 - (128 * (j - i)) / n);

  {
    std::lock_guard<std::mutex> lock(m_passMutex);
    // A loader that ended has set m_loaderGone; unless it is cleared before the new start,
    // WaitForLoaderPass would return without waiting.
    m_passesRequested = m_passBegun = m_passesEnded = 0;
    m_loaderGone = false;
  }
  m_loader.Start();
  Reset();
}

// Keeps the grids and their textures and only marks them out of date. The cells are cleared before
// the tiles are marked, so a block requested for the mark is filled from cleared cells.
void qixvTrackMap::Reset()
{
  const std::size_t cells = static_cast<std::size_t>(m_gridWidth) * static_cast<std::size_t>(m_gridHeight);
  for (std::size_t i = 0; i < cells; ++i)
    StoreCell(i, 0);
  for (Boundary& b : m_rowBoundaries)
    b.built = false;
  for (Boundary& b : m_columnBoundaries)
    b.built = false;
  for (auto& [id, grid] : m_grids) {
    for (auto& tile : grid->tiles) {
      qixScopedLock lock(tile->lock);
      tile->dirty = true;
    }
  }
}

bool qixvTrackMap::RecordArea(const qixRect& area, std::uint8_t depth, const qixPolygon& visibleArea)
{
  // Cell c spans x from (c - round(width / 2)) x 512 on, as RecordVisit
  // finds it; its centre lies 256 further.
  const std::int32_t ox = qixRounding::RoundToInt32(m_gridWidth * 0.5);
  const std::int32_t oy = qixRounding::RoundToInt32(m_gridHeight * 0.5);
  // floor, not integer division, because coordinates left of or above the centre are negative:
  // pixel -1 belongs to cell -1, while -1 / 512 would give 0.
  const auto cell = [](std::int32_t pixel) { return static_cast<std::int32_t>(std::floor(pixel / 512.0)); };
  const std::int32_t c0 = std::max(0, cell(area.left) + ox);
  // The right edge is exclusive, hence the - 1. In a grid 4 wide, an area from -600 to 100 covers
  // cells 0 to 2, whose centres are -768, -256 and 256. An area wholly outside the grid leaves the
  // loops empty and returns true.
  const std::int32_t c1 = std::min(m_gridWidth - 1, cell(area.right - 1) + ox);
  const std::int32_t r0 = std::max(0, cell(area.top) + oy);
  const std::int32_t r1 = std::min(m_gridHeight - 1, cell(area.bottom - 1) + oy);
  // RecordVisit stands first in the && below, so the remaining cells are still recorded after one
  // has failed.
  bool all = true;
  for (std::int32_t r = r0; r <= r1; ++r)
    for (std::int32_t c = c0; c <= c1; ++c)
      all = RecordVisit({(c - ox) * 512 + 256, (r - oy) * 512 + 256}, depth, visibleArea) && all;
  return all;
}

// Returns true when nothing is left to do for the point: it is off the grid, its cell is already
// as deep, or the depth was stored. False means the cell still wants this depth but the point lies
// outside visibleArea. Cells only ever get deeper here, and depth 0 equals an unvisited cell, so
// recording it changes nothing.
bool qixvTrackMap::RecordVisit(const qixPoint& point, std::uint8_t depth, const qixPolygon& visibleArea)
{
  const std::int32_t cx = qixRounding::RoundToInt32(m_gridWidth * 0.5) + qixRounding::RoundToInt32((point.x - 256.0) / 512.0);
  const std::int32_t cy = qixRounding::RoundToInt32(m_gridHeight * 0.5) + qixRounding::RoundToInt32((point.y - 256.0) / 512.0);
  // Column and row are checked apart: a point beyond the grid's width must
  // not land in a cell of the next row.
  if (cx < 0 || cy < 0 || cx >= m_gridWidth || cy >= m_gridHeight)
    return true;
  const std::size_t index = static_cast<std::size_t>(cy) * m_gridWidth + cx;
  if (LoadCell(index) >= depth)
    return true;
  if (!visibleArea.Contains({static_cast<float>(point.x), static_cast<float>(point.y)}))
    return false;
  StoreCell(index, depth);

  const std::int32_t tx = cx / kTileCells;
  const std::int32_t ty = cy / kTileCells;
  // The map is walked without m_gridLock because only the main thread alters it; the loader just
  // copies from it. The tiles lie row by row, in the order CreateGrid appends them.
  for (auto& [id, grid] : m_grids) {
    Tile& tile = *grid->tiles[static_cast<std::size_t>(ty) * grid->columns + tx];
    qixScopedLock lock(tile.lock);
    tile.dirty = true;
  }
  // The cell touches the boundary before it and the one after it. The size test also covers grids
  // that have no boundaries in this direction.
  for (std::int32_t row : {cy, cy + 1}) {
    if (static_cast<std::size_t>(row) < m_rowBoundaries.size())
      m_rowBoundaries[static_cast<std::size_t>(row)].built = false;
  }
  for (std::int32_t column : {cx, cx + 1}) {
    if (static_cast<std::size_t>(column) < m_columnBoundaries.size())
      m_columnBoundaries[static_cast<std::size_t>(column)].built = false;
  }
  return true;
}

qixvTrackMap::DeviceGrid& qixvTrackMap::CreateGrid(qixvRenderDevice& device)
{
  // Shared, because the loader keeps its own references during a pass and a grid may be released
  // meanwhile.
  auto grid = std::make_shared<DeviceGrid>();
  grid->rows = CeilDiv(m_gridHeight, kTileCells);
  grid->columns = CeilDiv(m_gridWidth, kTileCells);
  const double gridLeft = qixRounding::RoundHalfAway(m_gridWidth * 512.0 * 0.5);
  const double gridTop = qixRounding::RoundHalfAway(m_gridHeight * 512.0 * 0.5);
  const float imageLeft = static_cast<float>(m_imageWidth) * -0.5f;
  const float imageTop = static_cast<float>(m_imageHeight) * -0.5f;
  for (std::int32_t r = 0; r < grid->rows; ++r) {
    for (std::int32_t c = 0; c < grid->columns; ++c) {
      auto tile = std::make_unique<Tile>();
      tile->row = r;
      tile->column = c;
      // The last column takes the remainder: a grid of kTileCells + 44 columns ends in a tile 44
      // cells wide. A remainder of 0 means a full tile. Rows work alike.
      tile->width = c == grid->columns - 1 && m_gridWidth % kTileCells ? m_gridWidth % kTileCells : kTileCells;
      tile->height = r == grid->rows - 1 && m_gridHeight % kTileCells ? m_gridHeight % kTileCells : kTileCells;
      qixvRectF q;
      q.left = static_cast<float>(c * static_cast<double>(kTileSpan) - gridLeft);
      q.right = q.left + kTileSpan;
      q.top = static_cast<float>(r * static_cast<double>(kTileSpan) - gridTop);
      q.bottom = q.top + kTileSpan;
      qixvRectF t{0.0f, 0.0f, 1.0f, 1.0f};
      // The outer tiles end at the image edges, their textures cut to match.
      if (c == 0) {
        t.left = (imageLeft - q.left) / kTileSpan;
        q.left = imageLeft;
      }
      if (r == 0) {
        t.top = (imageTop - q.top) / kTileSpan;
        q.top = imageTop;
      }
      // A lone column passes through both cuts. In the same example q.right is 80896, so t.right
      // is 1 - 30896 / 131072, about 0.764, and the quad ends at 50000.
      if (c == grid->columns - 1) {
        t.right = 1.0f - (q.right + imageLeft) / kTileSpan;
        q.right = -imageLeft;
      }
      if (r == grid->rows - 1) {
        t.bottom = 1.0f - (q.bottom + imageTop) / kTileSpan;
        q.bottom = -imageTop;
      }
      tile->quad = q;
      tile->textureRect = t;
      const std::array<qixvVertex, 4> vertices = qixvRenderDevice::MakeQuadVertices(q, t);
      tile->quadBuffer = device.CreateVertexBuffer(vertices.data(), 4);
      grid->tiles.push_back(std::move(tile));
    }
  }
  DeviceGrid* created = grid.get();
  {
    // The grid is published only once it is complete, so the loader cannot meet a half-built tile
    // list.
    qixScopedLock lock(m_gridLock);
    m_grids[device.GetDeviceNumber()] = std::move(grid);
  }
  m_wake.Set();
  return *created;
}

void qixvTrackMap::ReleaseDevice(std::int32_t deviceNumber)
{
  std::shared_ptr<DeviceGrid> grid;
  {
    qixScopedLock lock(m_gridLock);
    auto it = m_grids.find(deviceNumber);
    if (it != m_grids.end()) {
      grid = std::move(it->second);
      m_grids.erase(it);
    }
  }
  // The loader may still hold the grid for its blocks; the device
  // resources go here, on the main thread.
  if (grid) {
    for (auto& tile : grid->tiles) {
      tile->texture.reset();
      tile->quadBuffer.reset();
    }
  }
  m_outlineBuffers.erase(deviceNumber);
}

// Runs one step of each tile's cycle: a dirty tile gets an empty pending block, the loader fills
// it and moves it to filled, and a later call makes the texture from it.
void qixvTrackMap::UpdateTextures(qixvRenderDevice& device, DeviceGrid& grid)
{
  for (auto& tile : grid.tiles) {
    std::vector<std::unique_ptr<qixvTextureData>> filled;
    {
      qixScopedLock lock(tile->lock);
      if (tile->dirty) {
        // A block still pending has not been read into yet and will pick up the latest cells, so
        // no second one is needed. Once the loader has taken it, pending is null and a new change
        // asks for another block.
        if (!tile->pending) {
          tile->pending = std::make_unique<qixvTextureData>(kTileCells, kTileCells, 1);
          m_wake.Set();
        }
        tile->dirty = false;
      }
      // Swapped out under the lock so that the texture can be created without holding up the
      // loader.
      filled.swap(tile->filled);
    }
    if (filled.empty())
      continue;
    // The newest block was filled last and holds the latest cells.
    tile->texture.reset();
    tile->texture = device.CreateTexture(*filled.back(), 0, "qixvTrackMap");
  }
}

void qixvTrackMap::Render(qixvRenderDevice& device, bool wait)
{
  auto it = m_grids.find(device.GetDeviceNumber());
  DeviceGrid& grid = it != m_grids.end() ? *it->second : CreateGrid(device);
  // The first pass fills blocks requested earlier. UpdateTextures then requests blocks for tiles
  // still dirty, and the second pass fills those for the upload below. Without wait, new blocks
  // show up in a later frame and tiles without a texture are skipped.
  if (wait) {
    WaitForLoaderPass();
    UpdateTextures(device, grid);
    WaitForLoaderPass();
  }
  UpdateTextures(device, grid);

  device.SetDrawMode(qixvDrawTexture, 0);
  for (auto& tile : grid.tiles) {
    if (!tile->texture)
      continue;
    device.SetTexture(tile->texture.get());
    device.SetVertexBuffer(tile->quadBuffer.get());
    device.Draw(qixvTriangleStrip, 0, 4);
  }
  DrawOutline(device);
}

// Turns a grid corner into image pixels measured from the image centre. The clamp pulls in the
// grid's overhang: with 512-pixel cells, corner 0 of 196 lies at -50176 and becomes -50000 for an
// image 100000 wide.
qixPointF qixvTrackMap::CellPointToImage(std::int32_t x, std::int32_t y) const
{
  const double px = (static_cast<double>(x) - qixRounding::RoundHalfAway(m_gridWidth * 0.5)) * kCellSize;
  const double py = (static_cast<double>(y) - qixRounding::RoundHalfAway(m_gridHeight * 0.5)) * kCellSize;
  const double ux = qixRounding::RoundHalfAway(m_imageWidth * 0.5);
  const double lx = qixRounding::RoundHalfAway(m_imageWidth * -0.5);
  const double uy = qixRounding::RoundHalfAway(m_imageHeight * 0.5);
  const double ly = qixRounding::RoundHalfAway(m_imageHeight * -0.5);
  return {static_cast<float>(std::clamp(qixRounding::RoundHalfAway(px), lx, ux)), static_cast<float>(std::clamp(qixRounding::RoundHalfAway(py), ly, uy))};
}

std::uint32_t qixvTrackMap::ColourOfDepth(std::int32_t depth) const
{
  // The finest depth has the lens magnification and each coarser one half of the next: with lens
  // 40 and 10 levels, depth 9 is 40 and depth 7 is 10.
  return ColourOfMagnification(m_lens * std::pow(0.5, m_levelCount - 1 - depth));
}

void qixvTrackMap::BuildBoundary(Boundary& boundary, std::int32_t index, bool rows)
{
  boundary.segments.clear();
  const std::int32_t length = rows ? m_gridWidth : m_gridHeight;
  const std::int32_t across = rows ? m_gridHeight : m_gridWidth;
  // Outside the grid counts as unvisited, so a visited cell on the rim gets an outline there too.
  auto cellAt = [&](std::int32_t along, std::int32_t side) -> std::int32_t {
    if (side < 0 || side >= across)
      return 0;
    return rows ? GetCell(along, side) : GetCell(side, along);
  };
  auto point = [&](std::int32_t along) { return rows ? CellPointToImage(along, index) : CellPointToImage(index, along); };
  std::int32_t previous = -1;
  Segment open;
  for (std::int32_t j = 0; j < length; ++j) {
    const std::int32_t before = cellAt(j, index - 1);
    const std::int32_t after = cellAt(j, index);
    // -1 stands for no edge, as both sides are equally deep; otherwise the deeper side decides the
    // colour. Depths 0 5 5 7 beside a row of zeros give -1 5 5 7, hence one segment from 1 to 3
    // and another from 3 to 4.
    const std::int32_t value = before == after ? -1 : std::max(before, after);
    if (value == previous)
      continue;
    if (previous != -1) {
      open.end = point(j);
      boundary.segments.push_back(open);
    }
    if (value != -1) {
      open.start = point(j);
      open.colour = ColourOfDepth(value);
    }
    previous = value;
  }
  // A run that reaches the last cell has no later change to close it.
  if (previous != -1) {
    open.end = point(length);
    boundary.segments.push_back(open);
  }
  boundary.built = true;
}

void qixvTrackMap::DrawOutline(qixvRenderDevice& device)
{
  bool changed = false;
  for (std::size_t i = 0; i < m_rowBoundaries.size(); ++i) {
    if (!m_rowBoundaries[i].built) {
      changed = true;
      BuildBoundary(m_rowBoundaries[i], static_cast<std::int32_t>(i), true);
    }
  }
  for (std::size_t i = 0; i < m_columnBoundaries.size(); ++i) {
    if (!m_columnBoundaries[i].built) {
      changed = true;
      BuildBoundary(m_columnBoundaries[i], static_cast<std::int32_t>(i), false);
    }
  }
  std::size_t count = 0;
  for (const auto* list : {&m_rowBoundaries, &m_columnBoundaries})
    for (const Boundary& b : *list)
      count += b.segments.size();
  // The buffers of all devices hold the same segments, so one change drops them all, and each
  // device makes its own again when it next draws.
  if (changed || count == 0)
    m_outlineBuffers.clear();
  if (count == 0)
    return;

  auto& buffer = m_outlineBuffers[device.GetDeviceNumber()];
  if (!buffer) {
    std::vector<qixvVertex> vertices;
    vertices.reserve(count * 2);
    // GetSegments walks the same lists as the count above, so the buffer holds exactly the count *
    // 2 vertices drawn below.
    for (const Segment& s : GetSegments()) {
      vertices.push_back({s.start.x, s.start.y, 1.0f, s.colour, 0.0f, 0.0f});
      vertices.push_back({s.end.x, s.end.y, 1.0f, s.colour, 0.0f, 0.0f});
    }
    buffer = device.CreateVertexBuffer(vertices);
  }
  device.SetDrawMode(qixvDrawDiffuse, 0);
  device.SetTexture(nullptr);
  device.SetVertexBuffer(buffer.get());
  device.Draw(qixvLineList, 0, static_cast<std::int32_t>(count * 2));
}

// Gives the segments as last built: a boundary marked by RecordVisit or Reset keeps its old ones
// until DrawOutline rebuilds it.
std::vector<qixvTrackMap::Segment> qixvTrackMap::GetSegments() const
{
  std::vector<Segment> all;
  for (const auto* list : {&m_rowBoundaries, &m_columnBoundaries})
    for (const Boundary& b : *list)
      all.insert(all.end(), b.segments.begin(), b.segments.end());
  return all;
}

std::vector<qixvTrackMap::TileInfo> qixvTrackMap::GetTiles(std::int32_t deviceNumber) const
{
  std::vector<TileInfo> out;
  auto it = m_grids.find(deviceNumber);
  if (it == m_grids.end())
    return out;
  for (const auto& tile : it->second->tiles)
    out.push_back({tile->row, tile->column, tile->width, tile->height, tile->quad, tile->textureRect,
                   tile->texture != nullptr});
  return out;
}

void qixvTrackMap::FillBlock(qixvTextureData& block, std::int32_t tileRow, std::int32_t tileColumn,
                             std::int32_t width, std::int32_t height) const
{
  std::uint8_t* pixels = block.pixels.GetData();
  // Clears the whole block, since an outer tile fills only width by height of it. The colour bytes
  // stay 0 and only the alpha is written, which makes the veil black.
  std::memset(pixels, 0, static_cast<std::size_t>(kBlockPitch) * kTileCells);
  for (std::int32_t l = 0; l < height; ++l) {
    const std::size_t rowStart =
        static_cast<std::size_t>(tileRow * kTileCells + l) * m_gridWidth + static_cast<std::size_t>(tileColumn) * kTileCells;
    std::uint8_t* texel = pixels + static_cast<std::size_t>(l) * kBlockPitch;
    for (std::int32_t m = 0; m < width; ++m, texel += 4)
      texel[3] = m_alpha[LoadCell(rowStart + static_cast<std::size_t>(m))];
  }
}

void qixvTrackMap::LoaderMain(const std::atomic<bool>& stopRequested)
{
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_passMutex);
      // Reports the pass just finished, with the request number noted when it began; on the first
      // round both are 0.
      m_passesEnded = m_passBegun;
    }
    m_passEnded.notify_all();
    m_wake.Wait();
    if (stopRequested)
      break;
    {
      std::lock_guard<std::mutex> lock(m_passMutex);
      // Noted before the loader looks for blocks, so a pass answers only requests made before it
      // started; one that arrives during the pass waits for a later one.
      m_passBegun = m_passesRequested;
    }
    std::vector<std::shared_ptr<DeviceGrid>> grids;
    {
      qixScopedLock lock(m_gridLock);
      for (auto& [id, grid] : m_grids)
        grids.push_back(grid);
    }
    for (const auto& grid : grids) {
      for (auto& tile : grid->tiles) {
        if (stopRequested)
          break;
        // Taken afresh for each tile, so the main thread can add or remove a grid between blocks.
        // The order is m_gridLock and then the tile's lock; the main thread never holds both.
        qixScopedLock gridLock(m_gridLock);
        std::unique_ptr<qixvTextureData> block;
        {
          qixScopedLock tileLock(tile->lock);
          // The tile's lock is released during the fill, so RecordVisit can mark the tile
          // meanwhile and cause a further block.
          block = std::move(tile->pending);
        }
        if (!block)
          continue;
        FillBlock(*block, tile->row, tile->column, tile->width, tile->height);
        qixScopedLock tileLock(tile->lock);
        tile->filled.push_back(std::move(block));
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_passMutex);
    m_loaderGone = true;
  }
  m_passEnded.notify_all();
}

void qixvTrackMap::WaitForLoaderPass()
{
  std::unique_lock<std::mutex> lock(m_passMutex);
  if (m_loaderGone)
    return;
  // If the loader is busy with request 4, this ticket is 5: the end of that pass reports 4 and the
  // wait goes on until a pass that began after the ticket reports 5.
  const std::uint64_t ticket = ++m_passesRequested;
  lock.unlock();
  m_wake.Set();
  lock.lock();
  // Bounded slices, so that a loader that ended without a word (it never
  // does) cannot hold the frame for ever.
  while (m_passesEnded < ticket && !m_loaderGone) {
    if (!m_loader.IsRunning())
      return;
    m_passEnded.wait_for(lock, std::chrono::milliseconds(1));
  }
}
