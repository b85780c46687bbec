// Tiles on the screen: level choice, stand-ins without gaps, render modes,
// display generations, upload pacing, the loaded-tile limit and failures,
// drawn by the CPU device.
#include "TileSceneSupport.h"
#include "TileTestSupport.h"
#include "tests/viewer/support/ForwardingRenderDevice.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <gtest/gtest.h>

#include "image/qixLut.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using tiletest::SyntheticSlide;
using tiletest::TileScene;

// Opaque black is the cleared background of the synthetic slides: a pixel
// of it inside the slide is a gap.
int CountGaps(const qixvSoftwareRenderDevice& device)
{
  int gaps = 0;
  const qixvSoftwareSurface& surface = device.GetBackBuffer();
  for (std::int32_t y = 0; y < surface.height; ++y)
    for (std::int32_t x = 0; x < surface.width; ++x)
      gaps += (device.GetPixel(x, y) & 0x00FFFFFF) == 0;
  return gaps;
}

std::uint32_t Packed(const qixColor& c)
{
  return 0xFF000000u | (c.GetRed8() << 16) | (c.GetGreen8() << 8) | c.GetBlue8();
}

bool Near(std::uint32_t a, std::uint32_t b)
{
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -1 || d > 1)
      return false;
  }
  return true;
}

std::uint64_t TextureCount(TileScene& scene)
{
  return scene.loader->GetPrivateCache().GetCount() + scene.SharedCache().GetCount();
}

// 20000 x 12000 pixels: 7 levels, root span 32768.
struct SceneFixture : testing::Test {
  qixvSoftwareRenderDevice device{{256, 192}};
  SyntheticSlide slide{20000, 12000};
};

TEST_F(SceneFixture, OnlyTheRootLoadedStandsInEverywhere)
{
  TileScene scene(device, slide, 1);
  // The root uploads during the first frame; the next one draws it.
  EXPECT_TRUE(scene.Frame(qixPosition(1000, -500, 1), false));
  EXPECT_TRUE(scene.renderer->drawList.empty());
  EXPECT_TRUE(scene.Frame(qixPosition(1000, -500, 1), false));
  EXPECT_FALSE(scene.complete);
  EXPECT_GT(scene.nowCount, 0u);
  ASSERT_FALSE(scene.renderer->drawList.empty());
  for (qixvTileNode* node : scene.renderer->drawList)
    EXPECT_EQ(node, scene.loader->GetRoot());
  const std::uint32_t root = Packed(SyntheticSlide::ColourOf({-6384, -10384, 26384, 22384}));
  EXPECT_EQ(CountGaps(device), 0);
  EXPECT_TRUE(Near(device.GetPixel(128, 96), root)) << std::hex << device.GetPixel(128, 96) << " " << root;
}

TEST_F(SceneFixture, LevelIsTheCoarsestWithinTenPercentOfTheScale)
{
  TileScene scene(device, slide, 1);
  for (const float scale : {0.5f, 1.0f, 1.05f, 1.2f, 2.3f, 7.0f, 40.0f, 1000.0f}) {
    SCOPED_TRACE(scale);
    scene.Frame(qixPosition(300, 200, scale), false, qixvSceneRenderer::kRequestsOnly);
    ASSERT_FALSE(scene.renderer->selection.empty());
    for (qixvTileNode* node : scene.renderer->selection) {
      const std::int32_t downsample = scene.loader->GetLevel(node->level).downsample;
      if (node->level + 1 < scene.loader->GetLevelCount()) {
        EXPECT_LE(downsample, 1.1f * scale);
      }
      if (node->level > 0) {
        EXPECT_GT(scene.loader->GetLevel(node->level - 1).downsample, 1.1f * scale);
      }
    }
  }
}

TEST_F(SceneFixture, CompleteSceneShowsFullResolutionTiles)
{
  TileScene scene(device, slide, 4);
  scene.loader->Start();
  const qixPosition position(-700, 333, 1);
  ASSERT_TRUE(scene.RunUntilComplete(position));
  for (qixvTileNode* node : scene.renderer->selection)
    EXPECT_EQ(node->level, scene.loader->GetLevelCount() - 1);
  EXPECT_EQ(CountGaps(device), 0);
  // The centre of the view is world x -700, in the leaf whose left edge is
  // at world x -1024 (leaves start at -16384), slide x 8976.
  const std::int32_t left = 10000 - 1024;
  const std::uint32_t leaf = Packed(SyntheticSlide::ColourOf({left, 0, left + 512, 512}));
  EXPECT_TRUE(Near(device.GetPixel(128, 96), leaf)) << std::hex << device.GetPixel(128, 96) << " " << leaf;
  EXPECT_TRUE(scene.loader->TakeLastError().empty());
}

TEST_F(SceneFixture, RequestsOnlyDrawsNothing)
{
  TileScene scene(device, slide, 1);
  scene.Frame(qixPosition(0, 0, 1), true);
  device.SetViewport({0, 0, 256, 192});
  device.Clear(qixColor(1.0f, 0.0f, 1.0f));
  const std::int32_t draws = device.GetDrawCount();
  EXPECT_TRUE(scene.Frame(qixPosition(0, 0, 1), true, qixvSceneRenderer::kRequestsOnly));
  EXPECT_EQ(device.GetDrawCount(), draws);
  EXPECT_EQ(device.GetPixel(10, 10), 0xFFFF00FFu);
  EXPECT_FALSE(scene.loader->GetRoot()->hasData);
  EXPECT_FALSE(scene.renderer->drawList.empty()) << "requests and draw list are still worked out";
}

TEST_F(SceneFixture, CompleteModeWaitsForEveryTile)
{
  TileScene scene(device, slide, 2);
  const qixPosition position(2500, -1500, 2);
  const std::int32_t draws = device.GetDrawCount();
  EXPECT_FALSE(scene.Frame(position, true, qixvSceneRenderer::kDrawComplete));
  EXPECT_EQ(device.GetDrawCount(), draws);
  scene.loader->Start();
  ASSERT_TRUE(scene.RunUntilComplete(position));
  EXPECT_TRUE(scene.Frame(position, true, qixvSceneRenderer::kDrawComplete));
  EXPECT_GT(device.GetDrawCount(), draws);
}

// A display change reloads every tile while the old textures stay on
// screen; going back to the earlier settings gives the earlier generation.
TEST_F(SceneFixture, GenerationsOneTwoOneWithoutGaps)
{
  TileScene scene(device, slide, 3);
  scene.loader->Start();
  const qixPosition position(4000, 2000, 1.5f);
  ASSERT_TRUE(scene.RunUntilComplete(position));
  EXPECT_EQ(scene.state.GetGeneration(), 1);
  const int readsAtOne = slide.reads;

  for (const bool sharpen : {true, false}) {
    {
      qixScopedLock lock(scene.state.GetLock());
      scene.state.SetSharpen(sharpen);
    }
    EXPECT_EQ(scene.state.GetGeneration(), sharpen ? 2 : 1);
    bool done = false;
    for (int frame = 0; frame < 4000 && !done; ++frame) {
      scene.Frame(position, false);
      done = scene.complete;
      ASSERT_FALSE(scene.renderer->drawList.empty());
      scene.Frame(position, false);
      ASSERT_EQ(CountGaps(device), 0) << "frame " << frame;
      SleepMs(1);
    }
    ASSERT_TRUE(done);
  }
  EXPECT_GT(slide.reads, readsAtOne);

  // On and off again before any frame: the textures are current again.
  const int reads = slide.reads;
  {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.SetSharpen(true);
  }
  EXPECT_EQ(scene.state.GetGeneration(), 2);
  {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.SetSharpen(false);
  }
  scene.Frame(position, false);
  EXPECT_TRUE(scene.complete);
  EXPECT_EQ(slide.reads, reads);
}

TEST_F(SceneFixture, OneUploadPerFrameWhileMovingAllAtRest)
{
  TileScene scene(device, slide, 1);
  // A corner of four leaf tiles in the middle of the view.
  const qixPosition position(-3 * 512, 2 * 512, 1);
  scene.Frame(position, false);
  EXPECT_EQ(TextureCount(scene), 1u) << "the root";
  // The second frame asks for the leaves before the worker starts: started
  // first, it could load one before the frame looks, which then asks for
  // fewer.
  scene.Frame(position, false);
  ASSERT_GE(scene.nowCount, 4u);
  scene.loader->Start();
  // Wait until the worker has loaded the four tiles.
  for (int i = 0; i < 20000 && scene.loader->GetLoadedCount() < 4; ++i)
    SleepMs(1);
  ASSERT_GE(scene.loader->GetLoadedCount(), 4u);
  const std::uint64_t before = TextureCount(scene);
  scene.Frame(position, false);
  EXPECT_EQ(TextureCount(scene), before + 1);
  scene.Frame(position, false);
  EXPECT_EQ(TextureCount(scene), before + 2);
  const std::size_t waiting = scene.loader->GetLoadedCount();
  ASSERT_GE(waiting, 2u);
  scene.Frame(position, true);
  EXPECT_GE(TextureCount(scene), before + 2 + waiting);
}

// At rest with an upload budget, the loaded tiles go up at most that many
// a frame, in as few frames as the budget allows, and none is left loaded
// but not uploaded once the view is complete; no budget uploads them all.
TEST_F(SceneFixture, AnUploadBudgetSpreadsTheTilesOfARestingViewOverFrames)
{
  for (const std::size_t budget : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(testing::Message() << "budget " << budget);
    TileScene scene(device, slide, 2);
    const qixPosition position(-3 * 512, 2 * 512, 1);
    scene.loader->SetUploadBudget(budget);
    scene.Frame(position, false);
    scene.Frame(position, false);
    const std::size_t wanted = scene.nowCount;
    ASSERT_GE(wanted, 4u);
    scene.loader->Start();
    for (int i = 0; i < 20000 && scene.loader->GetLoadedCount() < wanted; ++i)
      SleepMs(1);
    const std::size_t loaded = scene.loader->GetLoadedCount();
    ASSERT_EQ(loaded, wanted);
    const std::size_t expectedFrames = budget == 0 ? 1 : (loaded + budget - 1) / budget;
    std::size_t frames = 0;
    while (frames < 2 * loaded && scene.loader->GetLoadedCount() > 0) {
      const std::uint64_t before = TextureCount(scene);
      scene.Frame(position, true);
      ++frames;
      if (budget > 0) {
        EXPECT_LE(TextureCount(scene), before + budget) << "frame " << frames;
      }
    }
    EXPECT_EQ(frames, expectedFrames);
    EXPECT_EQ(scene.loader->GetLoadedCount(), 0u) << "nothing waits for an upload";
    scene.Frame(position, true);
    EXPECT_TRUE(scene.complete);
  }
}

TEST_F(SceneFixture, MoreThanAHundredWaitingTilesAreTrimmedOldestFirst)
{
  TileScene scene(device, slide, 1);
  scene.viewport = {0, 0, 6000, 6000};
  const qixPosition position(0, 0, 1);
  scene.renderer = std::make_unique<qixvSceneRenderer>(scene.loader.get(), &scene.assets);
  scene.Frame(position, false, qixvSceneRenderer::kRequestsOnly);
  std::vector<qixvTileNode*> requested = scene.renderer->selection;
  ASSERT_GT(requested.size(), 120u);
  scene.loader->Start();
  auto allLoaded = [&] {
    return std::all_of(requested.begin(), requested.end(), [](qixvTileNode* n) { return n->hasData.load(); });
  };
  for (int i = 0; i < 60000 && !allLoaded(); ++i)
    SleepMs(1);
  ASSERT_TRUE(allLoaded());
  EXPECT_EQ(scene.loader->GetLoadedCount(), requested.size());

  // No new requests: the queue empties and the loaded list is cut to 100.
  std::vector<qixvTileNode*> none;
  std::vector<qixvTileNode*> none2;
  scene.loader->SetRequests(none, none2);
  scene.loader->ProcessRequests(device, position.x, position.y, false);
  EXPECT_EQ(scene.loader->GetLoadedCount(), 100u);
  float farthestDropped = 0;
  float nearestKept = 1e30f;
  std::size_t dropped = 0;
  for (qixvTileNode* node : requested) {
    const float d = float(node->centreX) * node->centreX + float(node->centreY) * node->centreY;
    if (node->hasData) {
      nearestKept = std::min(nearestKept, d);
    } else {
      ++dropped;
      EXPECT_EQ(node->dataGeneration, -1);
      farthestDropped = std::max(farthestDropped, d);
    }
  }
  EXPECT_EQ(dropped, requested.size() - 100);
  EXPECT_LE(farthestDropped, nearestKept) << "the nearest were loaded first and dropped first";
  SleepMs(20);
  EXPECT_EQ(scene.loader->GetLoadedCount(), 100u) << "dropped tiles are not loaded again unasked";
}

TEST_F(SceneFixture, FailingTilesAreRetriedAndRecover)
{
  slide.failing = true;
  TileScene scene(device, slide, 2);
  EXPECT_FALSE(scene.loader->TakeLastError().empty());
  scene.loader->Start();
  const qixPosition position(0, 0, 64);
  for (int i = 0; i < 50; ++i) {
    scene.Frame(position, true);
    SleepMs(1);
  }
  EXPECT_FALSE(scene.complete);
  EXPECT_EQ(CountGaps(device), device.GetBackBuffer().width * device.GetBackBuffer().height)
      << "nothing to show: the view stays empty";
  slide.failing = false;
  (void)scene.loader->TakeLastError();
  ASSERT_TRUE(scene.RunUntilComplete(position, 20000));
  EXPECT_TRUE(scene.loader->TakeLastError().empty());
}

// 8-bit slides get the view's adjustments on the GPU through the look-up
// texture: a gamma change redraws without reloading a tile. Deeper slides
// were mapped while loading and draw through an identity table.
TEST(TileSceneLut, AdjustmentsOfEightBitSlidesApplyWhenDrawing)
{
  qixvSoftwareRenderDevice device({64, 48});
  const std::uint8_t colour[3] = {40, 120, 200};  // blue, green, red
  auto slide = tiletest::MakeHalvesSlide(512, 512, colour, colour);
  TileScene scene(device, *slide, 1);
  const qixPosition position(0, 0, 1);
  ASSERT_TRUE(scene.RunUntilComplete(position));
  EXPECT_TRUE(Near(device.GetPixel(32, 24), 0xFFC87828u));
  {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.parameters.gamma = 0.5f;
    scene.state.parameters.red = 0.8f;
    scene.state.MarkChanged();
  }
  scene.Frame(position, true);
  EXPECT_TRUE(scene.complete) << "nothing to reload";
  qixLut lut;
  lut.Update(scene.state.parameters, 8);
  const std::uint32_t expected =
      0xFF000000u | (lut.GetEntry(0, 200) << 16) | (lut.GetEntry(1, 120) << 8) | lut.GetEntry(2, 40);
  EXPECT_TRUE(Near(device.GetPixel(32, 24), expected)) << std::hex << device.GetPixel(32, 24) << " " << expected;
}

// Tiles drawn while the table is the identity show their own pixels; a
// levels change leaves the identity and is applied on the very next frame
// (no reload), and going back shows the pixels unchanged again.
TEST(TileSceneLut, LeavingAndReturningToTheIdentityTableRedrawsAtOnce)
{
  qixvSoftwareRenderDevice device({64, 48});
  const std::uint8_t colour[3] = {40, 120, 200};  // blue, green, red
  auto slide = tiletest::MakeHalvesSlide(512, 512, colour, colour);
  TileScene scene(device, *slide, 1);
  const qixPosition position(0, 0, 1);
  ASSERT_TRUE(scene.RunUntilComplete(position));
  EXPECT_TRUE(Near(device.GetPixel(32, 24), 0xFFC87828u));
  const auto adjust = [&](std::int32_t low, std::int32_t high, float gamma) {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.parameters.low = low;
    scene.state.parameters.high = high;
    scene.state.parameters.gamma = gamma;
    scene.state.MarkChanged();
  };
  adjust(30, 220, 1.0f);
  scene.Frame(position, true);
  EXPECT_TRUE(scene.complete) << "nothing to reload";
  qixLut lut;
  lut.Update(scene.state.parameters, 8);
  const std::uint32_t levelled =
      0xFF000000u | (lut.GetEntry(0, 200) << 16) | (lut.GetEntry(1, 120) << 8) | lut.GetEntry(2, 40);
  ASSERT_FALSE(Near(levelled, 0xFFC87828u)) << "the levels change must show";
  EXPECT_TRUE(Near(device.GetPixel(32, 24), levelled)) << std::hex << device.GetPixel(32, 24) << " " << levelled;
  adjust(0, 255, 1.0f);
  scene.Frame(position, true);
  EXPECT_TRUE(Near(device.GetPixel(32, 24), 0xFFC87828u)) << std::hex << device.GetPixel(32, 24);
}

TEST(TileSceneLut, DeepSlidesDrawTheirMappedPixels)
{
  qixvSoftwareRenderDevice device({64, 48});
  const std::uint16_t samples[3] = {10000, 30000, 50000};
  auto slide = tiletest::MakeDeepSlide(512, 512, samples);
  TileScene scene(device, *slide, 1);
  {
    qixScopedLock lock(scene.state.GetLock());
    scene.state.parameters.inputBits = 16;
    scene.state.parameters.high = 65535;
    scene.state.parameters.gamma = 0.7f;
    scene.state.MarkChanged();
    ++scene.state.revision;
  }
  // The root was read before the depth was set, and failed; now it loads.
  EXPECT_FALSE(scene.loader->TakeLastError().empty());
  scene.loader->Start();
  ASSERT_TRUE(scene.RunUntilComplete(qixPosition(0, 0, 1)));
  qixLut lut;
  lut.Update(scene.state.parameters, 8);
  const std::uint32_t expected =
      0xFF000000u | (lut.GetEntry(0, 50000) << 16) | (lut.GetEntry(1, 30000) << 8) | lut.GetEntry(2, 10000);
  EXPECT_TRUE(Near(device.GetPixel(32, 24), expected)) << std::hex << device.GetPixel(32, 24) << " " << expected;
}

// Stand-ins of one level meet along an edge that falls exactly on a row of
// pixel centres: each tile is placed by its own translation, and the row
// belongs to one of them, never to neither.
TEST(TileSceneEdges, NeighboursMeetWithoutACrack)
{
  qixvSoftwareRenderDevice device({160, 120});
  SyntheticSlide slide(200000, 150000);
  TileScene scene(device, slide, 2);
  scene.loader->Start();
  // Tiles of span 2048 meet at world y 6144, 2.5 screen pixels below the
  // centre row at scale 3.2: on the centres of row 62.
  struct EdgeCase {
    float x, y;
  };
  for (const EdgeCase c : {EdgeCase{-13784, 6136}, EdgeCase{40000, 6136}, EdgeCase{5000, -2056}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    ASSERT_TRUE(scene.RunUntilComplete(qixPosition(c.x, c.y, 6.4f)));
    // Finer tiles are not loaded yet: the first frame draws the span-2048
    // tiles in their place.
    scene.Frame(qixPosition(c.x, c.y, 3.2f), false);
    ASSERT_FALSE(scene.complete);
    EXPECT_EQ(CountGaps(device), 0);
  }
}

TEST(TileSceneSubtract, RectanglesLessAHoleAreDisjointAndCoverTheRest)
{
  const qixvRect whole{0, 0, 100, 80};
  const struct {
    qixvRect hole;
    std::size_t parts;
  } cases[] = {{{20, 10, 40, 30}, 4}, {{80, 0, 120, 30}, 2}, {{-5, -5, 200, 200}, 0}, {{100, 0, 120, 80}, 1},
               {{0, 50, 100, 80}, 1}};
  for (const auto& c : cases) {
    const std::vector<qixvRect> parts = qixvSceneRenderer::SubtractRect({whole}, c.hole);
    EXPECT_EQ(parts.size(), c.parts) << c.hole.left << "," << c.hole.top;
    // Every pixel of the whole lies in exactly one part or in the hole.
    for (std::int32_t y = whole.top; y < whole.bottom; ++y)
      for (std::int32_t x = whole.left; x < whole.right; ++x) {
        int in = 0;
        for (const qixvRect& r : parts) in += x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        const bool hole = x >= c.hole.left && x < c.hole.right && y >= c.hole.top && y < c.hole.bottom;
        ASSERT_EQ(in, hole ? 0 : 1) << x << "," << y;
      }
  }
}

// While a pan waits for its new tiles, coarser tiles stand in beside the
// finer ones: each pixel shows the finest tile drawn over it (a coarse tile
// is drawn only where no finer one is), and the rectangles the caller says
// an opaque picture will cover keep the background.
TEST_F(SceneFixture, StandInsAreDrawnOnlyBesideFinerTilesAndNotUnderCoveredRects)
{
  TileScene scene(device, slide, 4);
  scene.loader->Start();
  int mixed = 0;  // frames with finer tiles and stand-ins both
  for (const qixPosition& position : {qixPosition(400, 333, 1), qixPosition(-700, 1300, 1), qixPosition(3000, -1000, 1)}) {
    SCOPED_TRACE(testing::Message() << position.x << ", " << position.y);
    // The coarser level complete, then a few of the finer tiles (one
    // upload a frame while the view is taken to be moving).
    qixPosition coarse = position;
    coarse.scale = 2;
    ASSERT_TRUE(scene.RunUntilComplete(coarse));
    for (int i = 0; i < 3; ++i) {
      scene.Frame(position, false);
      SleepMs(20);
    }
    const std::vector<qixvRect> covered{{200, 20, 250, 60}, {10, 150, 90, 190}};
    scene.renderer = std::make_unique<qixvSceneRenderer>(scene.loader.get(), &scene.assets);
    scene.renderer->position = position;
    scene.renderer->viewport = scene.viewport;
    scene.renderer->coveredRects = covered;
    device.BeginFrame();
    scene.renderer->Render(device, nullptr, qixvSceneRenderer::kDraw);
    device.EndFrame();
    const std::vector<qixvTileNode*>& drawn = scene.renderer->drawList;
    std::set<std::int32_t> levels;
    for (const qixvTileNode* node : drawn) levels.insert(node->level);
    mixed += levels.size() > 1 ? 1 : 0;
    const qixvSceneView camera(position, {256, 192});
    int checked = 0;
    for (std::int32_t y = 0; y < 192; y += 3)
      for (std::int32_t x = 0; x < 256; x += 3) {
        const std::uint32_t pixel = device.GetPixel(x, y);
        bool inCovered = false;
        for (const qixvRect& r : covered) inCovered |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        if (inCovered) {
          EXPECT_EQ(pixel & 0x00FFFFFFu, 0u) << x << "," << y;
          continue;
        }
        // The finest drawn tile whose square holds the pixel's centre, a
        // pixel away from its edges.
        const qixPointF world = camera.ScreenToImage({x, y});
        const qixvTileNode* finest = nullptr;
        bool nearEdge = false;
        for (const qixvTileNode* node : drawn) {
          const float half = static_cast<float>(scene.loader->GetLevel(node->level).span / 2);
          const float dx = std::fabs(world.x + 0.5f - node->centreX), dy = std::fabs(world.y + 0.5f - node->centreY);
          if (dx < half + 2 && dy < half + 2 && (dx > half - 2 || dy > half - 2)) nearEdge = true;
          if (dx < half && dy < half) finest = node;
        }
        if (finest == nullptr || nearEdge) continue;
        const std::int32_t span = scene.loader->GetLevel(finest->level).span;
        const qixRect source{finest->centreX - span / 2 + 10000, finest->centreY - span / 2 + 6000,
                             finest->centreX + span / 2 + 10000, finest->centreY + span / 2 + 6000};
        EXPECT_TRUE(Near(pixel, Packed(SyntheticSlide::ColourOf(source))))
            << x << "," << y << " " << std::hex << pixel << " level " << std::dec << finest->level;
        ++checked;
      }
    EXPECT_GT(checked, 500);
  }
  EXPECT_GE(mixed, 1);
}

// Which quads may take the nearest texel: a 512-texel tile under a pixel
// projection of the viewport, moved, scaled and turned.
TEST(TileSceneTexelForPixel, OnlyQuadsLandingTexelForPixelOnThePixelGrid)
{
  const qixvRect viewport{0, 0, 1280, 800};
  const qixvRectF tile{-256, -256, 256, 256};
  const qixvRectF whole{0, 0, 1, 1};
  struct Case {
    const char* name;
    qixvMatrix place;  // world to viewport pixels, before the projection
    qixvRectF rect, texture;
    qixvSize textureSize;
    qixvRect viewport;
    bool nearest;
  } cases[] = {
      {"whole pixels", qixvMatrix::Translation(640, 400), tile, whole, {512, 512}, viewport, true},
      {"bottom-up texture", qixvMatrix::Translation(640, 400), tile, {0, 1, 1, 0}, {512, 512}, viewport, true},
      {"a quarter turn", qixvMatrix::RotationZ(1.5707964f) * qixvMatrix::Translation(640, 400), tile, whole,
       {512, 512}, viewport, true},
      {"a viewport off the origin", qixvMatrix::Translation(640, 400), tile, whole, {512, 512},
       {300, 100, 1580, 900}, true},
      {"part of a texture", qixvMatrix::Translation(640, 400), {-256, -256, 44, 256}, {0, 0, 300.0f / 512, 1},
       {512, 512}, viewport, true},
      {"half a pixel across", qixvMatrix::Translation(640.5f, 400), tile, whole, {512, 512}, viewport, false},
      {"half a pixel down", qixvMatrix::Translation(640, 400.5f), tile, whole, {512, 512}, viewport, false},
      {"a tenth of a pixel", qixvMatrix::Translation(640.1f, 400), tile, whole, {512, 512}, viewport, false},
      {"magnified", qixvMatrix::Scaling(2, 2) * qixvMatrix::Translation(640, 400), tile, whole, {512, 512},
       viewport, false},
      {"reduced", qixvMatrix::Scaling(0.5f, 0.5f) * qixvMatrix::Translation(640, 400), tile, whole, {512, 512},
       viewport, false},
      {"turned by 30 degrees", qixvMatrix::RotationZ(0.5235988f) * qixvMatrix::Translation(640, 400), tile, whole,
       {512, 512}, viewport, false},
      {"texture edge inside a texel", qixvMatrix::Translation(640, 400), tile, {0.5f / 512, 0, 1, 1}, {512, 512},
       viewport, false},
      {"a texture twice the quad", qixvMatrix::Translation(640, 400), tile, whole, {1024, 1024}, viewport, false},
      {"no texture", qixvMatrix::Translation(640, 400), tile, whole, {0, 0}, viewport, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qixvMatrix projection =
        qixvMatrix::PixelProjection(static_cast<float>(c.viewport.Width()), static_cast<float>(c.viewport.Height()));
    EXPECT_EQ(qixvSceneRenderer::IsTexelForPixel(c.place * projection, c.rect, c.texture, c.textureSize, c.viewport),
              c.nearest);
  }
}

// The CPU device, recording for each draw whether it takes the nearest
// texel.
class SamplingDevice final : public qixvtest::ForwardingRenderDevice {
 public:
  using ForwardingRenderDevice::ForwardingRenderDevice;
  void BeginFrame() override
  {
    nearest = false;
    ForwardingRenderDevice::BeginFrame();
  }
  void SetNearestSampling(bool on) override { nearest = on; }
  void Draw(qixvPrimitiveType type, std::int32_t first, std::int32_t count) override
  {
    (nearest ? nearestDraws : filteredDraws) += 1;
    ForwardingRenderDevice::Draw(type, first, count);
  }

  bool nearest = false;
  int nearestDraws = 0;
  int filteredDraws = 0;
};

// A complete view's tiles take the nearest texel where each texel falls on
// one pixel (scale 1 on the full-resolution level, scale 2 on the level made
// at half size, turned by quarters), and are filtered otherwise; the
// device is left filtering after the tiles.
TEST(TileSceneTexelForPixel, TilesShownTexelForPixelTakeTheNearestTexel)
{
  SyntheticSlide slide{20000, 12000};
  SamplingDevice device({256, 192});
  TileScene scene(device, slide, 4);
  scene.loader->Start();
  struct Case {
    qixPosition position;
    bool nearest;
  } cases[] = {
      {qixPosition(400, 333, 1), true},      {qixPosition(-700, 1300, 2), true},
      {qixPosition(400, 333, 1, 90), true},  {qixPosition(400, 333, 1.5f), false},
      {qixPosition(400, 333, 1, 30), false}, {qixPosition(400, 333, 0.5f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.position.scale << ", angle " << c.position.angle);
    ASSERT_TRUE(scene.RunUntilComplete(c.position));
    device.nearestDraws = device.filteredDraws = 0;
    scene.Frame(c.position, true);
    EXPECT_GT(device.nearestDraws + device.filteredDraws, 0);
    EXPECT_EQ(device.nearestDraws > 0, c.nearest);
    EXPECT_EQ(device.filteredDraws == 0, c.nearest);
    EXPECT_FALSE(device.nearest);
  }
}

// Many workers while the view pans, zooms and changes its display: run
// under ThreadSanitizer (preset tsan) this shows the locking is sound.
TEST(TileScenePan, TwoHundredFramesWithEightWorkers)
{
  qixvSoftwareRenderDevice device({160, 120});
  SyntheticSlide slide(200000, 150000);
  TileScene scene(device, slide, 8);
  scene.loader->Start();
  qixPosition position(-20000, 10000, 1.5f);
  scene.Frame(position, true);  // the root arrives
  for (int frame = 0; frame < 200; ++frame) {
    position.x += 37.0f;
    position.y -= 23.0f;
    position.scale = 1.5f + (frame % 50) * 0.1f;
    if (frame == 100) {
      qixScopedLock lock(scene.state.GetLock());
      scene.state.SetSharpen(true);
    }
    if (frame == 150)
      scene.state.SetZIndex(1);
    scene.Frame(position, frame % 10 == 9);
    ASSERT_EQ(CountGaps(device), 0) << "frame " << frame;
  }
  ASSERT_TRUE(scene.RunUntilComplete(position));
  EXPECT_TRUE(scene.loader->TakeLastError().empty());
}

}  // namespace
