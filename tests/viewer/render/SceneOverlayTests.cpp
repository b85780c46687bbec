// The overlays the scene renderer draws over the slide: line profiles by
// scale, the scale bar's round lengths, shapes with their shadows, icons
// in screen space, the selection fade and the edit handles, on the CPU
// device.
#include "SceneOverlaySupport.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/render/qixvSceneRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace overlaytest;

TEST(SceneOverlayScaleTest, ProfileAndLevelScaleFollowTheViewScale)
{
  struct Case {
    float scale;
    float levelScale;
    std::int32_t profile;
  };
  const Case cases[] = {{1.5f, 2.0f, 4}, {2.0f, 2.0f, 0}, {1.01f, 2.0f, 7}, {1.0f, 1.0f, 0},
                        {0.25f, 1.0f, 7}, {3.0f, 4.0f, 4}, {0.5f, 1.0f, 7}};
  for (const Case& c : cases) {
    float levelScale = 0.0f;
    EXPECT_EQ(qixvSceneRenderer::ProfileIndex(c.scale, levelScale), c.profile) << c.scale;
    EXPECT_EQ(levelScale, c.levelScale) << c.scale;
  }
}

TEST(SceneOverlayScaleTest, ScaleBarTakesTheSmallestRoundLengthThatFits)
{
  struct Case {
    double distance;
    std::int32_t length;
    std::int32_t maxWidth;
    std::int32_t expected;
  };
  const Case cases[] = {
      {20.0, 200, 1000, 20},           // below every round length but the smallest: the distance itself
      {30.0, 200, 1000, 50},           // 50 / 30 x 200 = 333 pixels fit
      {30.0, 200, 300, 30},            // 333 pixels do not, and only the smallest is left
      {300.0, 200, 300, 250},          // 500 would take 333 pixels: 250 takes 166
      {1000.0, 200, 1000, 1000},       // exactly a round length
      {1001.0, 200, 1000, 2500},       // 2500 / 1001 x 200 = 499 pixels
      {2e9, 200, 1000, 1000000000},    // beyond the largest
  };
  for (const Case& c : cases)
    EXPECT_EQ(qixvSceneRenderer::ChooseScaleBarLength(c.distance, c.length, c.maxWidth), c.expected)
        << c.distance << " " << c.maxWidth;
}

TEST_F(OverlayFixture, LineIsDrawnInItsColourWithItsShadowDownAndRight)
{
  // At scale 1 a horizontal line through y = 0 lies on screen row 96; the
  // shadow is shifted by about 1.4 pixels right and down.
  auto line = FakeItem::Line({-50, 0}, 50, 0x00FF00);
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {line.get()};
  Draw(*renderer);
  const std::uint32_t centre = At(128, 96);
  EXPECT_GT(Channel(centre, 8), 200);
  EXPECT_LT(Channel(centre, 16), 100);
  // Below the line the shadow darkens the slide; above it nothing does.
  EXPECT_LT(Channel(At(128, 98), 16), 110);
  EXPECT_EQ(At(128, 92), kBackground);
  // Beyond its end only the shadow: on the right but not on the left.
  EXPECT_EQ(At(77, 96), kBackground);
  EXPECT_LT(Channel(At(178, 97), 16), 100);
}

TEST_F(OverlayFixture, IconsKeepTheirSizeAndFollowTheViewOffset)
{
  // The pin's red head lies 4 pixels above its point.
  auto pin = FakeItem::Icon({100, 0});
  auto redAbove = [&](int x, int y) {
    const std::uint32_t p = At(x, y - 4);
    return Channel(p, 16) > 160 && Channel(p, 8) < 100;
  };
  for (const float scale : {1.0f, 4.0f}) {
    auto renderer = MakeRenderer(qixPosition(0, 0, scale));
    renderer->annotations = {pin.get()};
    renderer->storeScreenPositions = true;
    Draw(*renderer);
    const int x = 128 + static_cast<int>(100 / scale);
    EXPECT_TRUE(redAbove(x, 96)) << scale;
    // 24 pixels wide at any zoom: clear of the slide 13 pixels to each side.
    EXPECT_EQ(At(x - 13, 92), kBackground) << scale;
    EXPECT_EQ(At(x + 13, 92), kBackground) << scale;
  }
  ASSERT_EQ(pin->stored.size(), 2u);
  EXPECT_EQ(pin->stored[0], (qixPoint{228, 96}));

  // An export tile 400 pixels into a wider view: the pin at x 450 of the
  // whole view shows at 50 of the tile.
  auto far = FakeItem::Icon({122, 0});
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {far.get()};
  renderer->viewSize = {656, 192};
  renderer->viewOffsetX = 400;
  Draw(*renderer);
  EXPECT_TRUE(redAbove(50, 96));
  EXPECT_EQ(At(50 - 13, 92), kBackground);
}

TEST_F(OverlayFixture, OthersFadeLinearlyToThirtyFivePercentOverThirtyFrames)
{
  auto selected = FakeItem::Line({-50, -20}, 50, 0xFF0000);
  auto other = FakeItem::Line({-50, 20}, 50, 0x0000FF);
  auto icon = FakeItem::Icon({0, 40});
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {selected.get(), other.get(), icon.get()};
  renderer->selectedAnnotation = selected.get();
  for (std::int32_t frame = 0; frame <= 30; ++frame) {
    renderer->fadeFrame = frame;
    Draw(*renderer);
    if (frame == 14) {
      EXPECT_NEAR(other->opacity, 1.0f - 0.65f * 0.5f, 1e-4f);
      EXPECT_NEAR(icon->opacity, 1.0f - 0.65f * 0.5f, 1e-4f);
      EXPECT_NEAR(other->tagVisibility, 0.5f, 1e-4f);
    }
  }
  EXPECT_EQ(selected->opacity, 1.0f);
  EXPECT_EQ(selected->tagVisibility, 1.0f);
  for (const FakeItem* item : {other.get(), icon.get()}) {
    EXPECT_FLOAT_EQ(item->opacity, 0.35f);
    EXPECT_EQ(item->tagVisibility, 0.0f);
  }
  // Steady (-1): nothing moves; deselecting fades back.
  renderer->fadeFrame = -1;
  Draw(*renderer);
  EXPECT_FLOAT_EQ(other->opacity, 0.35f);
  renderer->selectedAnnotation = nullptr;
  renderer->fadeFrame = 30;
  Draw(*renderer);
  EXPECT_EQ(other->opacity, 1.0f);
  EXPECT_EQ(other->tagVisibility, 1.0f);
}

TEST_F(OverlayFixture, HandlesOfTheEditedShapeAreDrawnHighlightedOneInItsColour)
{
  auto line = FakeItem::Line({-50, 0}, 50, 0x00FF00);
  line->handles = {{-50, 40}, {50, 40}, {0, -40}};
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {line.get()};
  renderer->editedAnnotation = line.get();
  renderer->editHandles = {0, 1, 7};  // 7 is no handle
  renderer->highlightedHandle = 1;
  Draw(*renderer);
  EXPECT_EQ(At(78, 136), 0xFFFFFFFFu);
  EXPECT_EQ(At(178, 136), 0xFF43538Fu);
  EXPECT_EQ(At(128, 56), kBackground);  // not listed, not highlighted
  // 10 pixels wide.
  EXPECT_EQ(At(78 - 6, 136), kBackground);
  EXPECT_EQ(At(78 + 6, 136), kBackground);

  // A highlighted handle that is not listed is still drawn, in its own
  // colour.
  renderer->editHandles = {0};
  renderer->highlightedHandle = 2;
  Draw(*renderer);
  EXPECT_EQ(At(128, 56), 0xFF7686C2u);
}

TEST_F(OverlayFixture, TagsArePlacedOnlyWithATagElementAndOnlyInTheShapeRound)
{
  auto line = FakeItem::Line({-50, 0}, 50, 0x00FF00);
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {line.get()};
  Draw(*renderer);
  EXPECT_EQ(line->tagUpdates, 0);
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));  // never dereferenced by the renderer
  EXPECT_EQ(line->tagUpdates, 1);
}

class RecordingScaleBar final : public qixvSceneScaleBar {
 public:
  void SetLength(std::int32_t w, const qixString& t) override
  {
    width = w;
    text = t;
  }
  void SetPosition(std::int32_t x, std::int32_t y) override { placed.push_back({x, y}); }
  std::int32_t width = -1;
  qixString text;
  std::vector<qixPoint> placed;
};

TEST_F(OverlayFixture, ScaleBarMeasuresItsLengthInNanometresAndMovesOnlyWithAnOverlay)
{
  RecordingScaleBar bar;
  auto makeRenderer = [&](float scale) {
    auto renderer = MakeRenderer(qixPosition(0, 0, scale));
    renderer->physicalTransform = {0, 0, 250.0f, 250.0f};  // 250 nm a pixel
    renderer->scaleBar = &bar;
    renderer->scaleBarLength = 200;
    renderer->scaleBarMaxWidth = 256;
    return renderer;
  };
  // 200 pixels of 250 nm: exactly 50 µm.
  auto renderer = makeRenderer(1.0f);
  Draw(*renderer);
  EXPECT_EQ(bar.width, -1) << "no GUI element, no scale bar";
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  EXPECT_EQ(bar.width, 200);
  EXPECT_EQ(bar.text, "50 µm");
  EXPECT_TRUE(bar.placed.empty());

  // At scale 1.5 the 200 pixels span 75 µm: the bar shows 100 µm in 266
  // pixels, too wide, so 50 µm in 133.
  renderer = makeRenderer(1.5f);
  renderer->overlayRect = {10, 20, 110, 120};
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  EXPECT_EQ(bar.width, 133);
  EXPECT_EQ(bar.text, "50 µm");
  ASSERT_EQ(bar.placed.size(), 1u);
  EXPECT_EQ(bar.placed[0], (qixPoint{10, 20}));
}

// A stored scale-bar length out of range (setting 2, as the document reads
// it for the renderer) draws the bar of the default length: 200 pixels of
// 250 nm, 50 µm.
TEST_F(OverlayFixture, ScaleBarLengthsOutOfRangeDrawTheDefaultBar)
{
  platform::registry::SetStoreFolder(qixtest::TempDir("ScaleBarLengthSetting"));
  for (const long long stored : {-2147483648LL, 2147483647LL, 2147483648LL, 149LL, 1001LL, 0LL}) {
    SCOPED_TRACE(stored);
    qixvSettingsManager(qixvSettingsManager::CurrentUser).SetSetting(2, qixVariant(stored));
    qixvSettingsManager settings;
    RecordingScaleBar bar;
    auto renderer = MakeRenderer(qixPosition(0, 0, 1.0f));
    renderer->physicalTransform = {0, 0, 250.0f, 250.0f};
    renderer->scaleBar = &bar;
    renderer->scaleBarLength = static_cast<std::int32_t>(settings.GetSetting(2).GetInt64());
    renderer->scaleBarMaxWidth = 256;
    Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
    EXPECT_EQ(bar.width, 200);
    EXPECT_EQ(bar.text, "50 µm");
  }
  platform::registry::SetStoreFolder({});
}

TEST_F(OverlayFixture, GridLinesLieAtTheCellSizeOfTheSpacing)
{
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  // 1000 nm a pixel and 100 µm cells: a line every 100 pixels from
  // -499.75 (a quarter pixel off the pixel edges, so no line lies exactly
  // between two pixel centres).
  renderer->physicalTransform = {0, 0, 1000.0f, 1000.0f};
  renderer->grid.width = 1000.0f;
  renderer->grid.height = 1000.0f;
  renderer->grid.spacing = 100000;
  renderer->grid.originX = -499.75f;
  renderer->grid.originY = -499.75f;
  renderer->grid.colour = 0xFF0000FFu;  // red, opaque
  Draw(*renderer);
  auto isRed = [&](int x, int y) { return At(x, y) == 0xFFFF0000u; };
  // World x = 0.25 and 100.25 lie in screen columns 128 and 228, y = 0.25
  // in row 96.
  EXPECT_TRUE(isRed(128, 40));
  EXPECT_TRUE(isRed(228, 40));
  EXPECT_TRUE(isRed(60, 96));
  EXPECT_EQ(At(127, 40), kBackground);
  EXPECT_EQ(At(60, 95), kBackground);
  EXPECT_EQ(At(178, 40), kBackground);
  EXPECT_EQ(At(60, 140), kBackground);

  // A grid of no size draws nothing.
  renderer->grid.width = 0.0f;
  Draw(*renderer);
  EXPECT_EQ(At(128, 40), kBackground);
}

TEST_F(OverlayFixture, SyncPointsAAndBWithTheActiveOneLarge)
{
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->syncPoints = {{-60, 0}, {60, 0}, {0, 60}};  // a third one is never drawn
  renderer->activeSyncPoint = 0;
  auto pink = [&](int x, int y) { return Channel(At(x, y), 16) > 220 && Channel(At(x, y), 8) < 160; };
  auto cyan = [&](int x, int y) { return Channel(At(x, y), 16) < 160 && Channel(At(x, y), 0) > 220; };
  // Transparent texels of the atlas leave the colour (the alpha byte follows the draw).
  auto clear = [&](int x, int y) { return (At(x, y) & 0xFFFFFFu) == (kBackground & 0xFFFFFFu); };
  Draw(*renderer);
  EXPECT_EQ(At(68, 96), kBackground) << "no GUI element, no sync points";
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  // Marker A around (68, 96), 48 pixels: its disc reaches 17 pixels out;
  // marker B around (188, 96), 36 pixels: it does not.
  EXPECT_TRUE(pink(68 - 17, 96));
  EXPECT_TRUE(cyan(188 + 10, 96));
  EXPECT_TRUE(clear(188 + 17, 96));
  EXPECT_TRUE(clear(128, 156));

  renderer->activeSyncPoint = 1;
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  EXPECT_TRUE(clear(68 - 17, 96));
  EXPECT_TRUE(cyan(188 + 17, 96));
}

TEST_F(OverlayFixture, WhileAnotherShapeIsEditedTheRestIsDimmed)
{
  auto line = FakeItem::Line({-50, 0}, 50, 0x00FF00);
  auto edited = FakeItem::Line({-50, 40}, 50, 0x00FF00);
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->annotations = {line.get(), edited.get()};
  Draw(*renderer);
  const int full = Channel(At(128, 96), 8);
  renderer->editedAnnotation = edited.get();
  Draw(*renderer);
  const int dimmed = Channel(At(128, 96), 8);
  // Alpha 70 instead of 224 over grey 128: about a third of the way.
  EXPECT_GT(full, 220);
  EXPECT_LT(dimmed, 170);
  EXPECT_GT(dimmed, 135);
  EXPECT_EQ(Channel(At(128, 136), 8), full) << "the edited shape itself is not dimmed";
}

// A mitred strip around a closed polygon, remembering the points it was
// given.
std::vector<qixPointF> g_builtFrom;
std::vector<qixvVertex> MitredStrip(const std::vector<qixPointF>& points, float width, bool, std::int32_t& count)
{
  g_builtFrom = points;
  std::vector<qixvVertex> strip;
  const std::size_t n = points.size();
  auto normal = [](const qixPointF& a, const qixPointF& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    return qixPointF{-dy / length, dx / length};
  };
  for (std::size_t k = 0; k <= n; ++k) {
    const qixPointF& p = points[k % n];
    const qixPointF n1 = normal(points[(k + n - 1) % n], p);
    const qixPointF n2 = normal(p, points[(k + 1) % n]);
    qixPointF m{n1.x + n2.x, n1.y + n2.y};
    const float ml = std::hypot(m.x, m.y);
    m = {m.x / ml, m.y / ml};
    const float reach = width / 2 / (m.x * n1.x + m.y * n1.y);
    qixvVertex left, right;
    left.x = p.x - m.x * reach, left.y = p.y - m.y * reach, left.u = 0;
    right.x = p.x + m.x * reach, right.y = p.y + m.y * reach, right.u = 1;
    left.z = right.z = 1.0f;
    left.colour = right.colour = 0xFFFFFFFFu;
    strip.push_back(left);
    strip.push_back(right);
  }
  count = static_cast<std::int32_t>(strip.size());
  return strip;
}

TEST_F(OverlayFixture, ToolOutlineIsRedAndClippedToTheViewWithAMargin)
{
  auto renderer = MakeRenderer(qixPosition(0, 0, 1));
  renderer->stripBuilder = &MitredStrip;
  renderer->toolOutline = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
  renderer->toolOutlineOpacity = 1.0f;
  auto red = [&](int x, int y) { return Channel(At(x, y), 16) > 200 && Channel(At(x, y), 8) < 80; };
  Draw(*renderer);
  EXPECT_FALSE(red(178, 96)) << "no GUI element, no outline";
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  EXPECT_TRUE(red(178, 96));
  EXPECT_TRUE(red(128, 46));
  EXPECT_EQ(At(128, 96), kBackground);

  renderer->toolOutlineOpacity = 0.0f;
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  EXPECT_FALSE(red(178, 96));

  // An outline far beyond the view reaches the builder cut to the visible
  // area (128 x 96 pixels each way) plus twice the line's width of 6.
  renderer->toolOutline = {{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
  renderer->toolOutlineOpacity = 1.0f;
  Draw(*renderer, reinterpret_cast<Rocket::Core::Element*>(this));
  ASSERT_FALSE(g_builtFrom.empty());
  for (const qixPointF& p : g_builtFrom) {
    EXPECT_LE(std::abs(p.x), 128.0f + 12.0f);
    EXPECT_LE(std::abs(p.y), 96.0f + 12.0f);
  }
  EXPECT_EQ(At(2, 96), kBackground) << "the cut edges stay off screen";
  EXPECT_EQ(At(128, 2), kBackground);
}

}  // namespace
