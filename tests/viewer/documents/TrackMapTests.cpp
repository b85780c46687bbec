// The track map: recording, the veil texels drawn on the CPU device, the
// outline, per-device state and the loader thread.
#include "viewer/documents/qixvTrackMap.h"

#include "viewer/render/qixvSceneView.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

// Records visits in a qixvTrackMap, renders it on a software device and checks the cells, the
// pixels and the outline segments that come out. CellCentre turns a cell into a point to visit,
// and this polygon serves as a visible area that excludes none of the points used. Start must come
// before the other calls, as it sets the grid and starts the loader thread; Render with true waits
// until the veil is complete, which makes pixel checks repeatable. Tiles and outline buffers are
// looked up by device number, while the cells belong to the map.
const qixPolygon& Everywhere()
{
  static const qixPolygon everywhere(qixRect{-10000000, -10000000, 10000000, 10000000});
  return everywhere;
}

// The centre of a cell in image pixels from the image centre.
qixPoint CellCentre(const qixvTrackMap& map, std::int32_t column, std::int32_t row)
{
  // Cell coordinates count from the top left and pixels from the image centre, which lies on a
  // cell border because the grid size is even. In a grid 4 wide, column 0 gives (0 - 2) * 512 +
  // 256 = -768.
  return {(column - map.GetGridSize().width / 2) * 512 + 256, (row - map.GetGridSize().height / 2) * 512 + 256};
}

// Threads of this process whose name starts like the loader's.
int CountLoaderThreads()
{
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir)
    return -1;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    // A thread may end between the listing and this open; the name then stays empty and is not
    // counted.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    // Linux keeps at most 15 characters of a thread name, so only its start is compared.
    count += name.rfind("Track map", 0) == 0 ? 1 : 0;
  }
  closedir(dir);
  return count;
}

void SetCamera(qixvRenderDevice& device, const qixPosition& position, const qixvSize& size)
{
  qixvSceneView view(position, size);
  device.SetMatrix(0, view.GetProjectionMatrix());
  device.SetMatrix(2, view.GetViewMatrix(false));
  // The identity in slot 1 leaves the map's coordinates as they are, in image pixels from the
  // centre, for the view matrix to place.
  device.SetMatrix(1, qixvMatrix::Identity());
}

struct AlphaCase {
  std::int32_t levels;
  float lens;
  std::vector<int> alphas;
};

TEST(TrackMap, VeilAlphaFadesFromTheLastLowMagnificationDepth)
{
  // In the second case the fade starts at depth 2 and takes five steps, each subtracting 128 * k /
  // 5 rounded down: 25, 51, 76, 102 and 128 leave 103, 77, 52, 26 and 0. In the last case even the
  // deepest level keeps the full 128.
  for (const AlphaCase& c : {AlphaCase{1, 40.0f, {128}}, AlphaCase{8, 40.0f, {128, 128, 128, 103, 77, 52, 26, 0}},
                             AlphaCase{3, 0.0f, {128, 64, 0}}, AlphaCase{4, 1.0f, {128, 128, 128, 128}}}) {
    qixvTrackMap map;
    map.Start({2, 2}, {1000, 1000}, c.levels, c.lens);
    for (std::size_t j = 0; j < c.alphas.size(); ++j)
      EXPECT_EQ(map.GetAlpha(static_cast<std::int32_t>(j)), c.alphas[j]) << c.levels << " levels at " << c.lens;
  }
}

TEST(TrackMap, GridCoversTheImageWithAnEvenSize)
{
  // 1500 / 512 needs 3 columns, raised to 4 to stay even, and 1000 / 512 needs 2 rows. An empty
  // image gives an empty grid, not the smallest even one.
  EXPECT_EQ(qixvTrackMap::GridSizeFor(1500, 1000), (qixSize{4, 2}));
  EXPECT_EQ(qixvTrackMap::GridSizeFor(1024, 1), (qixSize{2, 2}));
  EXPECT_EQ(qixvTrackMap::GridSizeFor(0, 0), (qixSize{0, 0}));
}

TEST(TrackMap, RecordVisitKeepsTheDeepestVisibleVisit)
{
  qixvTrackMap map;
  map.Start({4, 4}, {2048, 2048}, 6, 40.0f);
  EXPECT_TRUE(map.RecordVisit(CellCentre(map, 1, 2), 3, Everywhere()));
  EXPECT_EQ(map.GetCell(1, 2), 3);
  // True although nothing changes: the result says that the visit is dealt with, not that a cell
  // was written.
  EXPECT_TRUE(map.RecordVisit(CellCentre(map, 1, 2), 2, Everywhere()));
  EXPECT_EQ(map.GetCell(1, 2), 3) << "never lowered";

  // This visible area covers exactly cell (0, 0), so cell (3, 3) is refused and stays at 0.
  const qixPolygon corner(qixRect{-1024, -1024, -512, -512});
  EXPECT_FALSE(map.RecordVisit(CellCentre(map, 3, 3), 4, corner)) << "outside the visible area";
  EXPECT_EQ(map.GetCell(3, 3), 0);
  EXPECT_TRUE(map.RecordVisit(CellCentre(map, 0, 0), 4, corner));
  EXPECT_EQ(map.GetCell(0, 0), 4);

  // Beyond the right edge of row 1: the cell of row 2's first column must
  // stay untouched, and nothing fails.
  EXPECT_TRUE(map.RecordVisit({CellCentre(map, 3, 1).x + 512, CellCentre(map, 3, 1).y}, 5, Everywhere()));
  // Depth 5 is used only for the two points off the grid, so any 5 found below would be a stray
  // write.
  EXPECT_TRUE(map.RecordVisit({CellCentre(map, 0, 1).x, -100000}, 5, Everywhere()));
  for (std::int32_t row = 0; row < 4; ++row)
    for (std::int32_t column = 0; column < 4; ++column)
      EXPECT_NE(map.GetCell(column, row), 5) << column << ", " << row;
}

TEST(TrackMap, RecordAreaMarksEveryCellTheAreaReaches)
{
  qixvTrackMap map;
  map.Start({4, 4}, {2048, 2048}, 6, 40.0f);
  // From the middle of cell (0, 1) to the first pixel of cell (2, 2).
  EXPECT_TRUE(map.RecordArea({-800, -300, 1, 513}, 3, Everywhere()));
  // The right and bottom edges are exclusive: the last pixel at x = 0 is the first of column 2,
  // and the one at y = 512 is the first of row 3. At the other end -800 lies in column 0 and -300
  // in row 1.
  for (std::int32_t row = 0; row < 4; ++row)
    for (std::int32_t column = 0; column < 4; ++column)
      EXPECT_EQ(map.GetCell(column, row), (column <= 2 && row >= 1 && row <= 3) ? 3 : 0) << column << ", " << row;
  // A part outside the visible area is left for later: false, the rest kept.
  const qixPolygon left(qixRect{-1024, -1024, 0, 1024});
  // The area spans all of row 0, but only columns 0 and 1 are visible: those two are recorded at
  // once, and false tells the caller to try again for the others.
  EXPECT_FALSE(map.RecordArea({-1024, -1024, 1024, -512}, 4, left));
  EXPECT_EQ(map.GetCell(1, 0), 4);
  EXPECT_EQ(map.GetCell(2, 0), 0);
  // Beyond the grid: nothing to record.
  EXPECT_TRUE(map.RecordArea({5000, 5000, 6000, 6000}, 5, Everywhere()));
}

TEST(TrackMap, RenderWaitShowsTheVeilTexelsOfEachCell)
{
  qixvSoftwareRenderDevice device({64, 32});
  // Nearest filtering keeps neighbouring texels from blending, so a pixel shows exactly one cell's
  // alpha.
  device.SetNearestFiltering(true);
  qixvTrackMap map;
  // 2048 x 1024 pixels: 4 x 2 cells, each 16 x 16 screen pixels at scale 32.
  map.Start(qixvTrackMap::GridSizeFor(2048, 1024), {2048, 1024}, 8, 40.0f);
  map.RecordVisit(CellCentre(map, 0, 0), 7, Everywhere());
  map.RecordVisit(CellCentre(map, 1, 0), 2, Everywhere());
  map.RecordVisit(CellCentre(map, 2, 1), 5, Everywhere());
  map.RecordVisit(CellCentre(map, 3, 1), 3, Everywhere());

  device.BeginFrame();
  SetCamera(device, qixPosition(0.0f, 0.0f, 32.0f), {64, 32});
  map.Render(device, true);
  // The veil is black with its alpha in the top byte. Depth 7 clears it, depth 5 leaves 52 and
  // depth 3 leaves 103; depth 2 looks the same as a cell never visited.
  const std::uint32_t expected[2][4] = {{0x00000000, 0x80000000, 0x80000000, 0x80000000},
                                        {0x80000000, 0x80000000, 52u << 24, 103u << 24}};
  for (std::int32_t row = 0; row < 2; ++row)
    for (std::int32_t column = 0; column < 4; ++column)
      EXPECT_EQ(device.GetPixel(column * 16 + 8, row * 16 + 8), expected[row][column]) << column << ", " << row;

  ASSERT_TRUE(map.HasOutlineBuffer(device.GetDeviceNumber()));
  const std::vector<qixvTrackMap::Segment> segments = map.GetSegments();
  ASSERT_FALSE(segments.empty());
  // The border of the full-resolution cell takes the colour of 40x.
  bool found40 = false;
  // Cell (0, 0) lies at the left edge of the image, x = -1024, so its border must have a segment
  // starting there.
  for (const qixvTrackMap::Segment& s : segments)
    found40 = found40 || (s.colour == 0xFFA1E6FF && s.start.x == -1024.0f);
  EXPECT_TRUE(found40);
}

TEST(TrackMap, WideImageClampsQuadsAndOutlinesToTheImage)
{
  qixvSoftwareRenderDevice device({32, 32});
  qixvTrackMap map;
  // The grid of 4 x 2 cells spans 2048 x 1024 pixels, more than the image, so the outer cells
  // stick out beyond its edges.
  map.Start(qixvTrackMap::GridSizeFor(1500, 1000), {1500, 1000}, 3, 40.0f);
  ASSERT_EQ(map.GetGridSize(), (qixSize{4, 2}));
  map.RecordVisit(CellCentre(map, 0, 0), 2, Everywhere());
  map.RecordVisit(CellCentre(map, 3, 1), 1, Everywhere());
  map.Render(device, true);

  const std::vector<qixvTrackMap::TileInfo> tiles = map.GetTiles(device.GetDeviceNumber());
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].width, 4) << "the last tile column is 4 cells wide";
  EXPECT_EQ(tiles[0].height, 2);
  EXPECT_EQ(tiles[0].quad, (qixvRectF{-750.0f, -500.0f, 750.0f, 500.0f}));
  // A tile texture spans 256 cells of 512 pixels, 131072 in all. The grid starts at x = -1024 and
  // the image at -750, so the first 274 pixels of the texture are skipped.
  EXPECT_FLOAT_EQ(tiles[0].texture.left, 274.0f / 131072.0f);
  // Works out to 1774 / 131072: the 274 skipped pixels plus the image width of 1500.
  EXPECT_FLOAT_EQ(tiles[0].texture.right, 1.0f - (131072.0f - 1024.0f - 750.0f) / 131072.0f);
  EXPECT_TRUE(tiles[0].hasTexture);

  float minX = 0.0f;
  float maxX = 0.0f;
  for (const qixvTrackMap::Segment& s : map.GetSegments()) {
    for (const qixPointF& p : {s.start, s.end}) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      EXPECT_LE(std::abs(p.y), 500.0f);
    }
  }
  // The recorded cells reach x = -1024 and x = 1024; equality shows that their borders are moved
  // onto the image edge and not dropped.
  EXPECT_EQ(minX, -750.0f);
  EXPECT_EQ(maxX, 750.0f);
}

TEST(TrackMap, LowMagnificationDepthKeepsTheVeilButGetsAnOutline)
{
  qixvSoftwareRenderDevice device({16, 16});
  qixvTrackMap map;
  map.Start({4, 4}, {2048, 2048}, 4, 1.0f);
  map.RecordVisit(CellCentre(map, 1, 1), 3, Everywhere());
  EXPECT_EQ(map.GetAlpha(3), 128);
  map.Render(device, true);
  EXPECT_EQ(map.GetSegments().size(), 4u) << "one segment on each side of the cell";
  for (const qixvTrackMap::Segment& s : map.GetSegments())
    EXPECT_EQ(s.colour, 0xFF717171u);
}

TEST(TrackMap, NoRecordedCellDrawsNoOutline)
{
  qixvSoftwareRenderDevice device({16, 16});
  qixvTrackMap map;
  map.Start({600, 4}, {300000, 2048}, 5, 20.0f);
  map.Render(device, true);
  const std::vector<qixvTrackMap::TileInfo> tiles = map.GetTiles(device.GetDeviceNumber());
  // 600 columns in tiles of at most 256 make 256 + 256 + 88, and the 4 rows fit in one row of
  // tiles.
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[2].width, 600 % 256);
  EXPECT_EQ(device.GetDrawCount(), 3) << "the three veil tiles and no outline";
  EXPECT_TRUE(map.GetSegments().empty());
  EXPECT_FALSE(map.HasOutlineBuffer(device.GetDeviceNumber()));
}

TEST(TrackMap, DevicesKeepTheirOwnTilesAndOutlines)
{
  qixvSoftwareRenderDevice first({16, 16});
  qixvSoftwareRenderDevice second({16, 16});
  qixvTrackMap map;
  map.Start({4, 4}, {2048, 2048}, 4, 40.0f);
  map.RecordVisit(CellCentre(map, 1, 1), 3, Everywhere());
  map.Render(first, true);
  map.Render(second, true);
  EXPECT_EQ(map.GetTiles(first.GetDeviceNumber()).size(), 1u);
  EXPECT_EQ(map.GetTiles(second.GetDeviceNumber()).size(), 1u);
  EXPECT_TRUE(map.HasOutlineBuffer(first.GetDeviceNumber()));
  EXPECT_TRUE(map.HasOutlineBuffer(second.GetDeviceNumber()));

  map.RecordVisit(CellCentre(map, 2, 2), 3, Everywhere());
  // Rendering on one device after a change drops the outline of the other as well, since both were
  // built from the old cells. The second gets its own back at its next Render, even without
  // waiting.
  map.Render(first, false);
  EXPECT_FALSE(map.HasOutlineBuffer(second.GetDeviceNumber())) << "a change rebuilds every device's outline";
  map.Render(second, false);
  EXPECT_TRUE(map.HasOutlineBuffer(second.GetDeviceNumber()));

  map.ReleaseDevice(second.GetDeviceNumber());
  // Asking for a released device gives an empty list, and the first device keeps its tile.
  EXPECT_TRUE(map.GetTiles(second.GetDeviceNumber()).empty());
  EXPECT_FALSE(map.HasOutlineBuffer(second.GetDeviceNumber()));
  EXPECT_EQ(map.GetTiles(first.GetDeviceNumber()).size(), 1u);
}

TEST(TrackMap, ResetClearsCellsVeilAndOutline)
{
  qixvSoftwareRenderDevice device({8, 8});
  device.SetNearestFiltering(true);
  qixvTrackMap map;
  map.Start({2, 2}, {1024, 1024}, 4, 40.0f);
  map.RecordVisit(CellCentre(map, 0, 0), 3, Everywhere());
  device.BeginFrame();
  SetCamera(device, qixPosition(0.0f, 0.0f, 128.0f), {8, 8});
  map.Render(device, true);
  // At scale 128 the image fills the 8 x 8 screen and a cell takes 4 x 4 pixels, so pixel (1, 1)
  // belongs to the visited cell (0, 0).
  EXPECT_EQ(device.GetPixel(1, 1) >> 24, 0u);
  map.Reset();
  EXPECT_EQ(map.GetCell(0, 0), 0);
  map.Render(device, true);
  EXPECT_TRUE(map.GetSegments().empty());
  EXPECT_FALSE(map.HasOutlineBuffer(device.GetDeviceNumber()));
  // No new frame was begun, so this veil goes over the earlier picture; the pixel had alpha 0
  // there, so 128 comes from the new veil alone.
  EXPECT_EQ(device.GetPixel(1, 1) >> 24, 128u) << "the veil is back";
}

TEST(TrackMap, DestructionJoinsTheLoader)
{
  // Compared with a count taken beforehand, so that loader threads already present do not matter.
  const int before = CountLoaderThreads();
  {
    qixvTrackMap map;
    EXPECT_FALSE(map.IsLoaderRunning());
    // The loader starts here and not in the constructor. Its name shows up a little later, so the
    // test waits for it for up to about five seconds.
    map.Start({2, 2}, {1024, 1024}, 2, 40.0f);
    EXPECT_TRUE(map.IsLoaderRunning());
    // The thread names itself as it begins.
    for (int i = 0; i < 5000 && CountLoaderThreads() != before + 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CountLoaderThreads(), before + 1);
  }
  // The map has just gone out of scope. There is no waiting here: its destructor must not return
  // before the thread has ended.
  EXPECT_EQ(CountLoaderThreads(), before);
}

// Random visits every frame with the loader filling blocks, complete and
// incomplete renders, and a reset halfway: run under ThreadSanitizer too
// (label tsan).
TEST(TrackMap, ManyFramesOfRandomVisitsWithTheLoaderRunning)
{
  qixvSoftwareRenderDevice device({16, 16});
  device.BeginFrame();
  SetCamera(device, qixPosition(0.0f, 0.0f, 2500.0f), {16, 16});
  qixvTrackMap map;
  const qixSize grid = qixvTrackMap::GridSizeFor(40000, 20000);
  map.Start(grid, {40000, 20000}, 10, 40.0f);
  // The fixed seed repeats the same visits from run to run, so a failure can be reproduced.
  std::mt19937 random(36);
  std::uniform_int_distribution<std::int32_t> x(-20000, 20000);
  std::uniform_int_distribution<std::int32_t> y(-10000, 10000);
  std::uniform_int_distribution<int> depth(1, 9);
  // Renders happen at multiples of 8, and those that wait at frames that are also multiples of
  // 100: 0, 200, 400 and so on. In between, visits and renders overlap with the loader's work.
  for (int frame = 0; frame < 2000; ++frame) {
    for (int i = 0; i < 20; ++i)
      map.RecordVisit({x(random), y(random)}, static_cast<std::uint8_t>(depth(random)), Everywhere());
    // Each render makes a 256 x 256 texture on the CPU: draw every eighth
    // frame, complete every hundredth, record every frame.
    if (frame % 8 == 0)
      map.Render(device, frame % 100 == 0);
    // Frame 1000 has just had a waiting render, so the reset meets finished textures that it must
    // replace.
    if (frame == 1000)
      map.Reset();
  }
  // The last render in the loop, at frame 1992, did not wait, so a tile could still lack its
  // texture; this one makes the check below certain.
  map.Render(device, true);
  for (const qixvTrackMap::TileInfo& tile : map.GetTiles(device.GetDeviceNumber()))
    EXPECT_TRUE(tile.hasTexture);
}

}  // namespace
