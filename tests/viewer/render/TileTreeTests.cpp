// The tile pyramid: levels, which nodes exist, their rectangles, and the
// root tile loaded while the tree is built (no device needed).
#include "TileTestSupport.h"
#include "image/qixLut.h"
#include "image/qixMandelbrotImage.h"
#include "image/qixTiledImage.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <gtest/gtest.h>

namespace {

using tiletest::kBgr8;

// Bytes run blue, green, red, so the last byte at 255 gives red and the first gives blue.
const std::uint8_t kRed[3] = {0, 0, 255};
const std::uint8_t kBlue[3] = {255, 0, 0};

// The expected root span is 512 doubled until it covers the longer side, with one level more than
// the doublings. Width 2000 needs 512, 1024, 2048, so three levels; width 513 already needs 1024
// and two.
struct TreeCase {
  const char* name;
  std::int32_t width, height;
  std::int32_t levels;
  std::int32_t rootSpan;
};

class TileTree : public testing::TestWithParam<TreeCase> {};

TEST_P(TileTree, LevelsSpansAndRoot)
{
  const TreeCase& c = GetParam();
  auto image = tiletest::MakeHalvesSlide(c.width, c.height, kRed, kBlue);
  qixvTileRenderState state;
  // The slide and the state are declared before the loader and handed over by address. Locals are
  // destroyed in reverse order, so the loader goes first; keep that order.
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(image.get());
  loader.SetRenderState(&state);
  // Slide and state have to be set by now, because this call already reads the root's pixels.
  loader.BuildTree();
  ASSERT_EQ(loader.GetLevelCount(), c.levels);
  for (std::int32_t i = 0; i < c.levels; ++i) {
    // Each level halves the span, and downsample is slide pixels per texel of a 512-texel tile:
    // spans 2048, 1024, 512 give 4, 2, 1.
    EXPECT_EQ(loader.GetLevel(i).span, c.rootSpan >> i);
    EXPECT_EQ(loader.GetLevel(i).downsample, (c.rootSpan >> i) / 512);
  }
  qixvTileNode* root = loader.GetRoot();
  ASSERT_NE(root, nullptr);
  // With a single level the root is itself a 512-pixel leaf.
  EXPECT_EQ(root->HasChildren(), c.levels > 1);
  // The root is loaded on the building thread, for the first generation.
  EXPECT_TRUE(root->hasData);
  EXPECT_EQ(root->dataGeneration, 1);
  EXPECT_EQ(loader.GetLoadedCount(), 1u);
  // Rectangles are relative to the node's centre, and the root's centre is the middle of the
  // slide. For 2000 by 300 this gives -1000, -150, 1000, 150.
  const qixvRectF rootRect = loader.GetTileRects()[root->rectIndex];
  EXPECT_EQ(rootRect, (qixvRectF{-c.width / 2.0f, -c.height / 2.0f, c.width / 2.0f, c.height / 2.0f}));
  // Children are not made with the tree; GetChildren makes them when asked.
  EXPECT_EQ(loader.GetNodeCount(), 1u);
}

// The cases are an exact fit, a slide smaller than a tile, one needing two doublings and one a
// single pixel too wide. The names become test name suffixes, so they must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Slides, TileTree,
                         testing::Values(TreeCase{"square512", 512, 512, 1, 512},
                                         TreeCase{"small", 300, 200, 1, 512},
                                         TreeCase{"wide2000x300", 2000, 300, 3, 2048},
                                         TreeCase{"justOver", 513, 10, 2, 1024}),
                         [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(TileTreeShape, OnlyChildrenInsideTheSlideExist)
{
  auto image = tiletest::MakeHalvesSlide(2000, 300, kRed, kBlue);
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(image.get());
  loader.SetRenderState(&state);
  loader.BuildTree();
  // The four slots come in the order top left, top right, bottom left, bottom right, and a slot
  // stays null where the child's square misses the slide.
  qixvTileNode* const* children = loader.GetChildren(loader.GetRoot());
  // The root spans 2048, so its children's centres lie a quarter of that, 512, from the middle.
  // All four reach the slide, as their squares meet at y = 0.
  const std::int32_t expected[4][2] = {{-512, -512}, {512, -512}, {-512, 512}, {512, 512}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(children[i], nullptr) << i;
    EXPECT_EQ(children[i]->centreX, expected[i][0]);
    EXPECT_EQ(children[i]->centreY, expected[i][1]);
    EXPECT_EQ(children[i]->level, 1);
    EXPECT_EQ(children[i]->parent, loader.GetRoot());
  }
  // Of the top-left node's children only the two at y = -256 reach the
  // slide (y from -150 to 150).
  qixvTileNode* const* grandchildren = loader.GetChildren(children[0]);
  // These two have centre y = -768 and span 512, so they end at y = -512, well above the slide's
  // top edge at -150.
  EXPECT_EQ(grandchildren[0], nullptr);
  EXPECT_EQ(grandchildren[1], nullptr);
  ASSERT_NE(grandchildren[2], nullptr);
  ASSERT_NE(grandchildren[3], nullptr);
  EXPECT_EQ(grandchildren[2]->centreX, -768);
  EXPECT_EQ(grandchildren[2]->centreY, -256);
  EXPECT_EQ(grandchildren[3]->centreX, -256);
  EXPECT_FALSE(grandchildren[3]->HasChildren()) << "512-pixel tiles are leaves";
  // Edge tiles keep the part of their square inside the slide.
  EXPECT_EQ(loader.GetTileRects()[grandchildren[2]->rectIndex], (qixvRectF{-232, 106, 256, 256}));
  // Texture coordinates are the same cut measured from the square's corner. The slide's left edge
  // -1000 is -232 from centre -768, and -232 + 256 = 24 texels; the top edge gives 106 + 256 =
  // 362. Both are divided by 512.
  EXPECT_EQ(loader.GetTextureRects()[grandchildren[2]->rectIndex],
            (qixvRectF{24.0f / 512, 362.0f / 512, 1, 1}));
  // Asking twice for children made four nodes and then two, beside the root.
  EXPECT_EQ(loader.GetNodeCount(), 1u + 4u + 2u);
}

TEST(TileTreeShape, RectangleTablesAreCompleteAndShared)
{
  auto image = tiletest::MakeHalvesSlide(2000, 300, kRed, kBlue);
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(image.get());
  loader.SetRenderState(&state);
  loader.BuildTree();
  // Taken before any child exists, so a rectangle added later by GetChildren would show in the
  // comparison at the end.
  const std::size_t before = loader.GetTileRects().size();
  // Making every node adds no rectangle, and every node's entry is its own
  // square cut to the slide.
  std::vector<qixvTileNode*> pending{loader.GetRoot()};
  std::size_t nodes = 0;
  // Depth-first walk in which GetChildren makes the nodes as it goes, so the count here must equal
  // the loader's own.
  while (!pending.empty()) {
    qixvTileNode* node = pending.back();
    pending.pop_back();
    ++nodes;
    const float half = loader.GetLevel(node->level).span / 2.0f;
    const qixvRectF r = loader.GetTileRects()[node->rectIndex];
    // Cut the square at the slide's edge, then move it to the node's centre. For the child at
    // (512, 512) with half 512, left is max(0, -1000) - 512 = -512 and bottom is min(1024, 150) -
    // 512 = -362.
    EXPECT_EQ(r.left, std::max(node->centreX - half, -1000.0f) - node->centreX);
    EXPECT_EQ(r.bottom, std::min(node->centreY + half, 150.0f) - node->centreY);
    // Begin and end come from two calls, so GetChildren must return the same array for a node each
    // time. Leaves are walked too and must also give four slots, all null.
    for (qixvTileNode* child : std::vector<qixvTileNode*>(loader.GetChildren(node), loader.GetChildren(node) + 4))
      if (child)
        pending.push_back(child);
  }
  EXPECT_EQ(nodes, loader.GetNodeCount());
  EXPECT_EQ(loader.GetTileRects().size(), before);
  // Nodes share entries: a square is cut on one side, on the other or not at all, across and down,
  // which makes three times three cases a level.
  EXPECT_LE(before, 9u * loader.GetLevelCount());
}

// The built-in slide's full quadtree would be millions of nodes; only what
// is reached is made.
TEST(TileTreeShape, GigapixelSlideMakesNodesOnDemand)
{
  qixMandelbrotImage image(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(&image);
  loader.SetRenderState(&state);
  loader.BuildTree();
  // Twelve levels mean a root span of 512 << 11 = 1048576 slide pixels.
  EXPECT_EQ(loader.GetLevelCount(), 12);
  EXPECT_EQ(loader.GetNodeCount(), 1u);
  qixvTileNode* node = loader.GetRoot();
  for (int level = 1; level < loader.GetLevelCount(); ++level) {
    qixvTileNode* const* children = loader.GetChildren(node);
    // Slot 3 leads away from the middle of the slide and may lie outside it. Slot 0 is then the
    // child nearest the middle, so it exists if any of the four does.
    node = children[3] ? children[3] : children[0];
    ASSERT_NE(node, nullptr);
  }
  EXPECT_FALSE(node->HasChildren());
  // Eleven steps down make at most four nodes each, 45 with the root, below the limit of 49.
  EXPECT_LT(loader.GetNodeCount(), 4u * 12u + 1u);
  EXPECT_LE(loader.GetTileRects().size(), 9u * 12u);
  EXPECT_TRUE(loader.GetRoot()->hasData);
}

TEST(TileLoaderThreads, CountIsClampedAndReadFromSettings)
{
  // The third argument is the thread count, held between 1 and 32. No slide is set, so a loader
  // must be able to be built and destroyed without one.
  EXPECT_EQ(qixvTileLoader(nullptr, kBgr8, 0, nullptr).GetThreadCount(), 1);
  EXPECT_EQ(qixvTileLoader(nullptr, kBgr8, 100, nullptr).GetThreadCount(), 32);
  EXPECT_EQ(qixvTileLoader(nullptr, kBgr8, 8, nullptr).GetThreadCount(), 8);
  // Without settings the count falls back to 4.
  EXPECT_EQ(qixvTileLoader::ThreadCountFromSettings(nullptr), 4);
}

// Loaded pixels are bytes of the device's order with 0xFF as fourth byte.
const std::uint8_t* Texel(const qixvTileNode& node, int x, int y)
{
  // Rows are 512 texels of four bytes without padding, so texel (100, 256) starts at (256 * 512 +
  // 100) * 4 = 524688. The node must be loaded, as loadedData is followed unchecked.
  return node.loadedData->pixels.GetData() + (static_cast<std::size_t>(y) * 512 + x) * 4;
}

TEST(TileLoading, EdgeTilesShowTheBackgroundOutsideTheSlide)
{
  auto image = tiletest::MakeHalvesSlide(2000, 300, kRed, kBlue, 0x00FF00u);
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(image.get());
  loader.SetRenderState(&state);
  loader.BuildTree();
  const qixvTileNode& root = *loader.GetRoot();
  // Root texel (x, y) covers slide pixels 4x - 24 .. and 4y - 874 ..
  const std::uint8_t* left = Texel(root, 100, 256);
  // Texel (100, 256) lies at slide pixel (376, 150), left of the colour change at x = 1000, so it
  // is red: first byte 0, third 255.
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[2], 255);
  EXPECT_EQ(left[3], 255);
  const std::uint8_t* right = Texel(root, 400, 256);
  // Texel 400 starts at slide x = 1576, in the blue half.
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[2], 0);
  const std::uint8_t* outside = Texel(root, 256, 10);
  // Row 10 starts at slide y = 40 - 874 = -834, above the slide, so the stated background must
  // show.
  EXPECT_EQ(outside[0], 0);
  EXPECT_EQ(outside[1], 255) << "background 0x00FF00 is green";
  EXPECT_EQ(outside[2], 0);
}

// A 16-bit slide is read at 16 bits and mapped to 8 bits through the
// table of the view's adjustments while it loads.
TEST(TileLoading, DeepSlideGoesThroughTheLookUpTable)
{
  const std::uint16_t samples[3] = {12000, 30000, 52000};  // blue, green, red
  auto image = tiletest::MakeDeepSlide(512, 512, samples);
  qixvTileRenderState state;
  // This sets the upper limit to the largest 16-bit value, so it comes before the test's own
  // limits, which it would otherwise overwrite.
  state.SetBitDepth(image->GetBitsPerChannel());
  EXPECT_EQ(state.parameters.high, 65535);
  state.parameters.low = 8000;
  state.parameters.high = 56000;
  state.parameters.gamma = 0.6f;
  state.parameters.green = 0.5f;
  // The fields were written directly, so the revision is raised by hand.
  ++state.revision;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(image.get());
  loader.SetRenderState(&state);
  loader.BuildTree();

  // The expected values come from a table built with the same parameters, so the test follows
  // qixLut rather than fixed numbers.
  qixLut lut;
  lut.Update(state.parameters, 8);
  const std::uint8_t* texel = Texel(*loader.GetRoot(), 200, 300);
  // Table channels run red, green, blue while texel bytes run blue, green, red, hence entry 2 for
  // byte 0.
  EXPECT_EQ(texel[0], lut.GetEntry(2, samples[0]));
  EXPECT_EQ(texel[1], lut.GetEntry(1, samples[1]));
  EXPECT_EQ(texel[2], lut.GetEntry(0, samples[2]));
  // The plain high byte of 30000 is 117; equality would mean the table had been passed by.
  EXPECT_NE(texel[1], samples[1] >> 8) << "the table changed the value";
}

TEST(TileLoading, EightBitTilesKeepTheirPixelsForTheGpu)
{
  auto image = tiletest::MakeHalvesSlide(512, 512, kRed, kBlue);
  qixvTileRenderState state;
  state.parameters.gamma = 0.4f;
  state.MarkChanged();
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(image.get());
  loader.SetRenderState(&state);
  loader.BuildTree();
  // A 512-pixel slide is a single tile at downsample 1, so this texel is slide pixel (10, 10), in
  // the red half.
  const std::uint8_t* texel = Texel(*loader.GetRoot(), 10, 10);
  EXPECT_EQ(texel[0], kRed[0]);
  EXPECT_EQ(texel[2], kRed[2]);
}

// An unreadable slide keeps its tree and an empty view; the failure is
// shown once as the last error.
TEST(TileLoading, UnreadableRootIsReportedNotThrown)
{
  tiletest::SyntheticSlide image(4000, 3000);
  // Has to be set before BuildTree, which does the root's read; the slide then throws from that
  // read.
  image.failing = true;
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(&image);
  loader.SetRenderState(&state);
  ASSERT_NO_THROW(loader.BuildTree());
  EXPECT_FALSE(loader.GetRoot()->hasData);
  // Taking the error also clears it, which the second call below relies on.
  const qixString error = loader.TakeLastError();
  // Position 0 means the text starts with the bracketed key; the reader's own message follows
  // further on.
  EXPECT_EQ(error.find("[ErrorLoadingTile|"), 0u) << error;
  EXPECT_NE(error.find("unreadable test slide"), qixString::npos) << error;
  EXPECT_TRUE(loader.TakeLastError().empty());
}

// A slide with a tile that cannot be decoded: the tile is drawn with that
// part missing and the rest, and the user is told why part of it is missing.
TEST(TileLoading, APartThatCannotBeDecodedIsDrawnMissingAndReported)
{
  qixTiledImage slide;
  // Two rows of two 256-pixel tiles make a 512-pixel slide, so the root is its one node and its
  // read touches all four parts.
  qixTiledImage::TileRows rows(2);
  for (std::size_t row = 0; row < 2; ++row)
    for (std::size_t column = 0; column < 2; ++column) {
      auto tile = std::make_unique<tiletest::SyntheticSlide>(256, 256);
      // Just the bottom left part fails.
      tile->failing = row == 1 && column == 0;
      rows[row].push_back(std::move(tile));
    }
  slide.SetTiles(std::move(rows), {});
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(&slide);
  loader.SetRenderState(&state);
  ASSERT_NO_THROW(loader.BuildTree());
  EXPECT_TRUE(loader.GetRoot()->hasData) << "the rest of the slide is drawn";
  const qixString error = loader.TakeLastError();
  EXPECT_EQ(error.find("[ErrorLoadingTile|"), 0u) << error;
  EXPECT_NE(error.find("unreadable test slide"), qixString::npos) << error;
  EXPECT_TRUE(loader.TakeLastError().empty());
  // The tiled image notes a missing part per thread, and BuildTree loads the root on this thread,
  // so a note left behind would be found here. The loader must take it on the thread that read, or
  // a later read there would be blamed for it.
  EXPECT_FALSE(qixTiledImage::TakeMissingTileOfThisThread()) << "taken by the loader";
}

TEST(TileLoading, SlideWithoutPixelsIsRefused)
{
  qixRawBufferImage empty;
  qixvTileRenderState state;
  qixvTileLoader loader(nullptr, kBgr8, 1, nullptr);
  loader.SetImage(&empty);
  loader.SetRenderState(&state);
  // A slide without size gives no tree at all, so this throws, unlike a failed read, which is just
  // reported.
  EXPECT_THROW(loader.BuildTree(), qixViewException);
}

}  // namespace
