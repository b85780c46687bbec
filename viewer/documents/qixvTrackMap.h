#pragma once
// qixvTrackMap: which areas of a slide the user has looked at, and how
// closely, shown as a veil over the slide and as coloured outlines. Areas
// never seen, or seen only at a very low magnification, stay darkened;
// areas seen at higher magnifications clear up step by step, and the
// borders between areas seen at different magnifications are drawn in a
// colour standing for the higher one.
//
// Cells: the slide is covered by a grid of cells of 512 x 512 full-
// resolution pixels centred on the image centre (GridSizeFor). A cell holds
// the greatest depth at which it was seen: depth 0 is the coarsest tile
// level (and "never seen"), L - 1 the full-resolution level; the
// magnification at depth d is the lens magnification x 0.5^(L - 1 - d).
//
// Drawing: per render device a grid of texture tiles, each covering
// 256 x 256 cells with one texel per cell (black with the veil alpha of the
// cell's depth), and one line-list vertex buffer of the outline. The texel
// blocks are filled by the "Track map texture loader" thread.
//
// Threads: every operation is for the main thread (the one that owns the
// render devices); the loader only fills pixel blocks. The loader holds the
// grid lock while it visits a tile; a tile's pending and filled blocks and
// its dirty flag change only under that tile's lock (grid lock before tile
// lock, never the other way round). Cells are read by the loader without a
// lock through relaxed atomic byte loads: a cell written during a pass shows
// in the next, because writing it marks its tile dirty again.
//
// Devices: the textures and vertex buffers made on a device must go before
// the device. Call ReleaseDevice when a device goes first; otherwise the
// track map must be destroyed before its devices.
#include "foundation/qixBuffer.h"
#include "foundation/qixCriticalSection.h"
#include "foundation/qixEvent.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixPolygon.h"
#include "foundation/qixThread.h"
#include "viewer/render/qixvRenderDevice.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class qixvTrackMap final {
 public:
  // An outline segment in image pixels from the image centre, with its
  // colour 0xAARRGGBB.
  struct Segment {
    qixPointF start;
    qixPointF end;
    std::uint32_t colour = 0;
  };

  // A texture tile as drawn (for inspection).
  struct TileInfo {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t width = 0;   // cells
    std::int32_t height = 0;  // cells
    qixvRectF quad;           // image pixels from the image centre
    qixvRectF texture;        // texture coordinates
    bool hasTexture = false;
  };

  static constexpr std::int32_t kCellSize = 512;     // image pixels
  static constexpr std::int32_t kTileCells = 256;    // cells per tile side
  static constexpr const char* kLoaderName = "Track map texture loader";

  // The grid an image document makes for an image: 2 x ceil(W / 1024) by
  // 2 x ceil(H / 1024) cells, always even and reaching the image edges.
  static qixSize GridSizeFor(std::int32_t imageWidth, std::int32_t imageHeight);

  // Nothing recorded, grid 0 x 0, recording off, no loader yet.
  qixvTrackMap();
  // Stops the loader (waits for it), then frees everything.
  ~qixvTrackMap();
  qixvTrackMap(const qixvTrackMap&) = delete;
  qixvTrackMap& operator=(const qixvTrackMap&) = delete;

  // Sets the grid up and starts the loader. The level count is kept within
  // 1..256 and a lens magnification of 0 counts as 40. Called once, when
  // the image's render data is ready; a second call stops the loader and
  // drops every device's tiles first. A cells buffer that cannot be
  // allocated throws qixException code 2; a thread that cannot start, code 1.
  void Start(const qixSize& grid, const qixSize& imageExtent, std::int32_t levelCount, float lensMagnification);

  // Sets every cell to 0 and marks every outline boundary and every tile of
  // every device for rebuilding.
  void Reset();

  // Records that the cell under the point (image pixels from the image
  // centre) was seen at the depth. Returns false only when the point lies
  // outside the visible area (the view's corners on the image plane); a
  // cell already seen at that depth or deeper returns true at once. A point
  // outside the grid is ignored (true).
  bool RecordVisit(const qixPoint& point, std::uint8_t depth, const qixPolygon& visibleArea);
  // RecordVisit for every cell that the area (image pixels from the image
  // centre, right and bottom exclusive) reaches into: a drawn tile stands
  // for all the cells it covers. True when every one of them was recorded.
  bool RecordArea(const qixRect& area, std::uint8_t depth, const qixPolygon& visibleArea);

  // Draws the veil and the outline with the device's current matrices. With
  // wait, the textures are complete in this frame: the loader's passes are
  // waited for (bounded: the wait ends if the loader is not running).
  void Render(qixvRenderDevice& device, bool wait);

  // Frees the tiles, textures and outline buffer of a device that goes.
  void ReleaseDevice(std::int32_t deviceNumber);

  // While on, the scene renderer reports the tiles it draws.
  bool IsRecording() const { return m_recording; }
  void SetRecording(bool on) { m_recording = on; }

  // Inspection.
  qixSize GetGridSize() const { return {m_gridWidth, m_gridHeight}; }
  // The depth of a cell; 0 outside the grid.
  std::uint8_t GetCell(std::int32_t column, std::int32_t row) const;
  // The veil alpha of a depth.
  std::uint8_t GetAlpha(std::int32_t depth) const;
  // The segments of every boundary built so far, row boundaries first.
  std::vector<Segment> GetSegments() const;
  std::vector<TileInfo> GetTiles(std::int32_t deviceNumber) const;
  bool HasOutlineBuffer(std::int32_t deviceNumber) const { return m_outlineBuffers.count(deviceNumber) != 0; }
  bool IsLoaderRunning() const { return m_loader.IsRunning(); }

  // Fills a 256 x 256 block (row pitch 1024 bytes) for tile (row, column)
  // of width x height cells: texel (m, l) becomes 0, 0, 0, alpha of the
  // cell; texels beyond the tile's cells become 0. Safe on any thread while
  // the grid is not being started.
  void FillBlock(qixvTextureData& block, std::int32_t tileRow, std::int32_t tileColumn, std::int32_t width,
                 std::int32_t height) const;

 private:
  struct Tile {
    qixCriticalSection lock;
    // Under the tile lock:
    bool dirty = true;
    std::unique_ptr<qixvTextureData> pending;
    std::vector<std::unique_ptr<qixvTextureData>> filled;
    // Fixed at creation:
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    qixvRectF quad;
    qixvRectF textureRect;
    // Main thread only:
    std::unique_ptr<qixvTexture> texture;
    std::unique_ptr<qixvVertexBuffer> quadBuffer;
  };

  struct DeviceGrid {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<std::unique_ptr<Tile>> tiles;  // row by row
  };

  struct Boundary {
    std::vector<Segment> segments;
    bool built = false;
  };

  void LoaderMain(const std::atomic<bool>& stopRequested);
  void StopLoader();
  // Asks the loader for a pass and waits until a pass that began after the
  // request has ended (or the loader is gone).
  void WaitForLoaderPass();
  DeviceGrid& CreateGrid(qixvRenderDevice& device);
  void UpdateTextures(qixvRenderDevice& device, DeviceGrid& grid);
  void DrawOutline(qixvRenderDevice& device);
  void BuildBoundary(Boundary& boundary, std::int32_t index, bool rows);
  qixPointF CellPointToImage(std::int32_t x, std::int32_t y) const;
  std::uint32_t ColourOfDepth(std::int32_t depth) const;
  std::uint8_t LoadCell(std::size_t index) const;
  void StoreCell(std::size_t index, std::uint8_t value);

  // In this order: the parts of the track map's state.
  qixThread<qixvTrackMap> m_loader;
  qixBuffer m_cells;  // "track map"
  std::int32_t m_gridWidth = 0;
  std::int32_t m_gridHeight = 0;
  std::int32_t m_imageWidth = 0;
  std::int32_t m_imageHeight = 0;
  std::int32_t m_levelCount = 1;
  float m_lens = 40.0f;
  bool m_recording = false;
  // Written under the grid lock by the main thread; the loader copies it
  // under that lock. Grids stay alive while the loader holds a copy.
  std::map<std::int32_t, std::shared_ptr<DeviceGrid>> m_grids;
  std::array<std::uint8_t, 256> m_alpha{};
  qixEvent m_wake;
  qixCriticalSection m_gridLock;
  std::vector<Boundary> m_rowBoundaries;
  std::vector<Boundary> m_columnBoundaries;
  std::map<std::int32_t, std::unique_ptr<qixvVertexBuffer>> m_outlineBuffers;
  // The loader's passes: requested, begun and ended, under m_passMutex.
  std::mutex m_passMutex;
  std::condition_variable m_passEnded;
  std::uint64_t m_passesRequested = 0;
  std::uint64_t m_passBegun = 0;
  std::uint64_t m_passesEnded = 0;
  bool m_loaderGone = true;
};
