// Line shapes drawn together from the assets' gathered buffers: the same
// picture as drawn one by one, a few draws for thousands of shapes, nothing
// built again for an unchanged frame, and nothing drawn off the view.
#include "SceneOverlaySupport.h"
#include "viewer/render/qixvAnnotationBatches.h"
#include "viewer/render/qixvSceneRendererAssets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace overlaytest;

namespace {

// Short lines on a grid of the given pitch, `columns` wide, from the corner.
std::vector<std::unique_ptr<FakeItem>> Grid(int count, int columns, float pitch, const qixPointF& corner)
{
  std::vector<std::unique_ptr<FakeItem>> lines;
  for (int i = 0; i < count; ++i) {
    const qixPointF from{corner.x + static_cast<float>(i % columns) * pitch,
                         corner.y + static_cast<float>(i / columns) * pitch};
    lines.push_back(FakeItem::Line(from, from.x + pitch / 2, 0x00FF00));
    lines.back()->batchVersion = static_cast<std::uint64_t>(i) + 1;
  }
  return lines;
}

}  // namespace

TEST_F(OverlayFixture, GatheredLinesLookAsLinesDrawnOneByOne)
{
  // Two crossing colours and a line below, at two scales.
  for (const float scale : {1.0f, 0.5f}) {
    std::vector<std::unique_ptr<FakeItem>> lines;
    lines.push_back(FakeItem::Line({-60, -10}, 40, 0x00FF00));
    lines.push_back(FakeItem::Line({-20, -8}, 70, 0xFF0000));
    lines.push_back(FakeItem::Line({0, 30}, 20, 0x0000FF));
    std::vector<std::vector<std::uint32_t>> pictures;
    for (const bool gathered : {false, true}) {
      for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->batchVersion = gathered ? i + 1 : 0;
      auto renderer = MakeRenderer(qixPosition(0, 0, scale));
      for (auto& line : lines) renderer->annotations.push_back(line.get());
      Draw(*renderer);
      pictures.push_back(Pixels());
    }
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i)
      if (pictures[0][i] != pictures[1][i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "scale " << scale << ", first at " << first % 256 << "," << first / 256;
  }
}

TEST_F(OverlayFixture, TenThousandLinesOfOneColourTakeAFewDrawsAndAnUnchangedFrameBuildsNothing)
{
  // 10,000 lines over the view: three chunks, a shadow and a shape draw
  // each. The draws counted are those beyond the same frame's without them.
  std::vector<std::unique_ptr<FakeItem>> lines = Grid(10000, 100, 2.0f, {-100, -100});
  const auto draws = [&](const qixPosition& position, bool withLines) {
    auto renderer = MakeRenderer(position);
    if (withLines)
      for (auto& line : lines) renderer->annotations.push_back(line.get());
    const std::int32_t before = device.GetDrawCount();
    Draw(*renderer);
    return device.GetDrawCount() - before;
  };
  const auto frame = [&](const qixPosition& position) { return draws(position, true) - draws(position, false); };
  qixvAnnotationBatches& batches = scene->assets.GetAnnotationBatches();
  EXPECT_LE(frame(qixPosition(0, 0, 1)), 6);
  const std::int64_t built = batches.GetBuildCount();
  EXPECT_EQ(built, 3);
  frame(qixPosition(4, 0, 1));
  EXPECT_EQ(batches.GetBuildCount(), built) << "a pan builds nothing";
  // One shape changed: its chunk alone is built again.
  lines[5000]->batchVersion = 20000;
  frame(qixPosition(4, 0, 1));
  EXPECT_EQ(batches.GetBuildCount(), built + 1);
  // Far off the view nothing is drawn.
  EXPECT_EQ(frame(qixPosition(3000, 3000, 1)), 0);
}

TEST(AnnotationBatchesTest, RangesFollowTheItemsAndTheirBoundsAcrossChunks)
{
  qixvSoftwareRenderDevice device{{16, 16}};
  std::vector<std::unique_ptr<FakeItem>> lines = Grid(5000, 50, 10.0f, {0, 0});
  std::vector<qixvSceneAnnotation*> items;
  std::vector<std::uint64_t> versions;
  for (auto& line : lines) {
    items.push_back(line.get());
    versions.push_back(line->batchVersion);
  }
  qixvAnnotationBatches batches;
  const std::vector<qixvAnnotationBatches::Range>& ranges = batches.Update(1.0f, items, versions, device);
  ASSERT_EQ(ranges.size(), items.size());
  for (std::size_t i = 0; i < ranges.size(); i += 997) {
    const qixvAnnotationBatches::Range& r = ranges[i];
    EXPECT_EQ(r.chunk, static_cast<std::int32_t>(i / qixvAnnotationBatches::kChunkItems)) << i;
    EXPECT_EQ(r.count, 4) << i;
    EXPECT_FLOAT_EQ(r.bounds.left, lines[i]->from.x) << i;
    EXPECT_FLOAT_EQ(r.bounds.right, lines[i]->toX) << i;
    EXPECT_FLOAT_EQ(r.bounds.top, lines[i]->from.y - 2.0f) << i;
    EXPECT_NE(batches.GetBuffer(r.chunk), nullptr);
  }
  // Every item of a chunk after the first one joins the one before it.
  EXPECT_EQ(ranges[1].first, ranges[0].first + ranges[0].count + 2);
  // One item fewer: the last chunk alone is built again, the first kept.
  const std::int64_t built = batches.GetBuildCount();
  items.pop_back();
  versions.pop_back();
  EXPECT_EQ(batches.Update(1.0f, items, versions, device).size(), items.size());
  EXPECT_EQ(batches.GetBuildCount(), built + 1);
}

TEST_F(OverlayFixture, IconsFarOffTheViewAreNotDrawnButKeepTheirScreenPlace)
{
  // The 256 x 192 view about (0, 0) at scale 1 spans x -128 to 128 and y -96
  // to 96. An icon is drawn while its point lies within the reach of its
  // quad beyond the edge.
  struct Case {
    qixPointF anchor;
    bool drawn;
  };
  const Case cases[] = {{{0, 0}, true},       {{-140, 0}, true},     {{0, 100}, true},
                        {{250, 0}, true},     {{-300, 0}, false},    {{0, 300}, false},
                        {{5000, 5000}, false}};
  const auto draws = [&](FakeItem* icon) {
    auto renderer = MakeRenderer(qixPosition(0, 0, 1));
    renderer->storeScreenPositions = true;
    if (icon != nullptr) renderer->annotations = {icon};
    const std::int32_t before = device.GetDrawCount();
    Draw(*renderer);
    return device.GetDrawCount() - before;
  };
  const std::int32_t without = draws(nullptr);
  for (const Case& c : cases) {
    auto icon = FakeItem::Icon(c.anchor);
    EXPECT_EQ(draws(icon.get()) - without, c.drawn ? 1 : 0) << c.anchor.x << "," << c.anchor.y;
    // Hit tests read where it would be, drawn or not.
    ASSERT_EQ(icon->stored.size(), 1u);
    EXPECT_EQ(icon->stored[0], (qixPoint{128 + static_cast<int>(c.anchor.x), 96 + static_cast<int>(c.anchor.y)}));
  }
}
