// The overview map in an image pane's corner: its size and turned box, the
// clipping of the view's outline, the points it answers, what its menu
// switches, the picture it draws on the CPU device, and the slide's picture
// it keeps between frames.
#include "ImageDocumentTestSupport.h"
#include "viewer/documents/qixvMap.h"
#include "viewer/render/qixvCachedPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using imagedoctest::ImageDocumentTest;

TEST(OverviewMapGeometry, SizeFollowsThePaneAndTheSlide)
{
  const struct {
    qixSize pane;
    float factor;
    qixSize image;
    qixSize expected;
  } cases[] = {
      {{1200, 900}, 4.0f, {100000, 50000}, {300, 150}},
      {{1200, 900}, 3.0f, {100000, 50000}, {400, 200}},
      {{1200, 900}, 5.0f, {1000, 3000}, {60, 180}},
      {{3, 3}, 5.0f, {100000, 10}, {1, 1}},
  };
  for (const auto& c : cases) {
    const qixSize size = qixvMap::MapSize(c.pane, c.factor, c.image);
    EXPECT_EQ(size.width, c.expected.width) << c.factor;
    EXPECT_EQ(size.height, c.expected.height) << c.factor;
  }
  const qixSize turned = qixvMap::TurnedSize({300, 150}, 90.0f);
  EXPECT_EQ(turned.width, 150);
  EXPECT_EQ(turned.height, 300);
  const qixSize half = qixvMap::TurnedSize({300, 150}, 180.0f);
  EXPECT_EQ(half.width, 300);
  EXPECT_EQ(half.height, 150);
}

TEST(OverviewMapGeometry, OutlineEdgesAreClippedToTheImage)
{
  const qixSize image{1000, 500};  // x in [-500, 500], y in [-250, 250]
  const struct {
    const char* name;
    qixPointF a, b;
    bool visible;
    qixPointF clippedA, clippedB;
  } cases[] = {
      {"inside", {-100, -100}, {100, 100}, true, {-100, -100}, {100, 100}},
      {"across the right edge", {0, 0}, {1000, 0}, true, {0, 0}, {500, 0}},
      {"across the left edge", {-1000, 10}, {0, 10}, true, {-500, 10}, {0, 10}},
      {"across the bottom", {0, 0}, {0, 1000}, true, {0, 0}, {0, 250}},
      {"across both sides", {-1000, 0}, {1000, 0}, true, {-500, 0}, {500, 0}},
      {"corner to corner", {-1000, -500}, {1000, 500}, true, {-500, -250}, {500, 250}},
      {"wholly below", {-100, 300}, {100, 400}, false, {}, {}},
      {"wholly left", {-600, -10}, {-700, 10}, false, {}, {}},
  };
  for (const auto& c : cases) {
    qixPointF a = c.a, b = c.b;
    EXPECT_EQ(qixvMap::ClipSegmentToImage(a, b, image), c.visible) << c.name;
    if (!c.visible) continue;
    EXPECT_NEAR(a.x, c.clippedA.x, 0.01) << c.name;
    EXPECT_NEAR(a.y, c.clippedA.y, 0.01) << c.name;
    EXPECT_NEAR(b.x, c.clippedB.x, 0.01) << c.name;
    EXPECT_NEAR(b.y, c.clippedB.y, 0.01) << c.name;
  }
  EXPECT_EQ(qixvMap::LineTextureIndex(64.0f), 0);
  EXPECT_EQ(qixvMap::LineTextureIndex(33.0f), 7);
  EXPECT_EQ(qixvMap::LineTextureIndex(48.0f), 4);
}

class OverviewMapTest : public ImageDocumentTest {
 protected:
  void SetUp() override
  {
    ImageDocumentTest::SetUp();
    services.settings.stored["map/size"] = qixVariant(4.0);
  }
  // A 1200 x 900 pane over a 100000 x 50000 slide, drawn with its overlays.
  std::unique_ptr<qixvImageDocument> MakeWide()
  {
    auto document = Make(std::make_unique<qixMandelbrotImage>(100000, 50000));
    Draw(*document);
    return document;
  }
  void Draw(qixvImageDocument& document, int frames = 3)
  {
    for (int i = 0; i < frames; ++i) {
      document.Render(big, nullptr);
      document.RenderOverlays(big, nullptr);
      document.RequestTiles(big);
    }
  }
  panetest::RecordingDevice big{{1200, 900}};
};

bool IsRed(std::uint32_t p)
{
  return ((p >> 16) & 0xFF) >= 200 && ((p >> 8) & 0xFF) <= 80 && (p & 0xFF) <= 80;
}

TEST_F(OverviewMapTest, MediumMapSitsSixteenPixelsFromTheCorner)
{
  auto document = MakeWide();
  qixvMap* map = document->Widgets().GetMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetFactor(), 4.0f);
  const qixSize size = map->GetMapSize();
  EXPECT_EQ(size.width, 300);
  EXPECT_EQ(size.height, 150);
  const qixvRect box = map->GetMapRect();
  EXPECT_EQ(box.right, 1200 - 16);
  EXPECT_EQ(box.bottom, 900 - 16);
  EXPECT_EQ(box.Width(), 300);
  EXPECT_EQ(box.Height(), 150);

  // The centre of the box is the slide's centre; points beside the box
  // are no map points.
  qixPointF point;
  EXPECT_TRUE(map->GetImagePointAt({box.left + 150, box.top + 75}, point));
  EXPECT_NEAR(point.x, 0.0f, 400.0f);
  EXPECT_NEAR(point.y, 0.0f, 400.0f);
  EXPECT_TRUE(map->GetImagePointAt({box.left + 3, box.top + 3}, point));
  EXPECT_LT(point.x, -45000.0f);
  EXPECT_FALSE(map->GetImagePointAt({box.left - 20, box.top + 75}, point));

  // The whole slide fits the pane at first: its outline runs along the
  // map's picture in red, clipped to the slide.
  int red = 0;
  for (int x = box.left; x < box.right; ++x)
    for (int y = box.top; y < box.bottom; ++y)
      if (IsRed(big.inner.GetPixel(x, y))) ++red;
  EXPECT_GT(red, 100);
  std::vector<std::uint32_t> shown;
  for (int x = box.left; x < box.right; ++x)
    for (int y = box.top; y < box.bottom; ++y) shown.push_back(big.inner.GetPixel(x, y));

  // "hidemap": no map point anywhere, and the view's own pixels there.
  services.settings.SetSetting(qixvMap::kMapShown, qixVariant(false));
  EXPECT_FALSE(map->GetImagePointAt({box.left + 150, box.top + 75}, point));
  Draw(*document, 1);
  std::size_t i = 0, changed = 0;
  for (int x = box.left; x < box.right; ++x)
    for (int y = box.top; y < box.bottom; ++y) changed += big.inner.GetPixel(x, y) != shown[i++] ? 1 : 0;
  EXPECT_GT(changed, shown.size() / 2);
}

TEST_F(OverviewMapTest, TurnedViewTurnsTheBox)
{
  auto document = MakeWide();
  qixvNavigator& navigator = document->GetNavigator();
  const qixPosition p = navigator.GetPosition();
  navigator.SetPosition({p.x, p.y}, p.scale, 90.0f, 0.0f, false);
  Draw(*document);
  qixvMap* map = document->Widgets().GetMap();
  const qixvRect box = map->GetMapRect();
  EXPECT_EQ(box.Width(), 150);
  EXPECT_EQ(box.Height(), 300);
  EXPECT_EQ(box.right, 1200 - 16);
  EXPECT_EQ(box.bottom, 900 - 16);
  qixPointF point;
  EXPECT_TRUE(map->GetImagePointAt({box.left + 75, box.top + 150}, point));
  // The turned box is filled by the turned picture; beside it nothing.
  EXPECT_FALSE(map->GetImagePointAt({box.left - 10, box.top + 2}, point));
}

// The turned picture leaves the corners of its bounding box empty unless
// it is turned by a quarter: a click there is no map point.
TEST_F(OverviewMapTest, TheTurnedBoxsEmptyCornersAreNoMapPoints)
{
  auto document = MakeWide();
  qixvMap* map = document->Widgets().GetMap();
  const struct {
    float angle;
    bool mirror;
    bool cornersOnMap;
  } cases[] = {{0.0f, false, true}, {90.0f, false, true}, {270.0f, true, true}, {45.0f, false, false},
               {30.0f, false, false}, {315.0f, true, false}};
  for (const auto& c : cases) {
    qixvNavigator& navigator = document->GetNavigator();
    const qixPosition p = navigator.GetPosition();
    navigator.SetPosition({p.x, p.y}, p.scale, c.angle, 0.0f, c.mirror);
    Draw(*document, 1);
    const qixvRect box = map->GetMapRect();
    const qixSize turned = qixvMap::TurnedSize({300, 150}, c.angle);
    EXPECT_EQ(box.Width(), turned.width) << c.angle;
    EXPECT_EQ(box.Height(), turned.height) << c.angle;
    EXPECT_EQ(box.right, 1200 - 16) << c.angle;
    EXPECT_EQ(box.bottom, 900 - 16) << c.angle;
    qixPointF point;
    EXPECT_TRUE(map->GetImagePointAt({(box.left + box.right) / 2, (box.top + box.bottom) / 2}, point)) << c.angle;
    for (const qixPoint corner : {qixPoint{box.left + 3, box.top + 3}, qixPoint{box.right - 4, box.top + 3},
                                  qixPoint{box.right - 4, box.bottom - 4}, qixPoint{box.left + 3, box.bottom - 4}})
      EXPECT_EQ(map->GetImagePointAt(corner, point), c.cornersOnMap) << c.angle << " at " << corner.x << "," << corner.y;
  }
}

// "hidemap" from the menu: no point of the pane is a map point any more.
TEST_F(OverviewMapTest, HiddenMapAnswersNoPointAnywhere)
{
  auto document = MakeWide();
  qixvMap* map = document->Widgets().GetMap();
  const auto mapPoints = [map] {
    int count = 0;
    qixPointF point;
    for (std::int32_t x = 0; x < 1200; x += 10)
      for (std::int32_t y = 0; y < 900; y += 10) count += map->GetImagePointAt({x, y}, point) ? 1 : 0;
    return count;
  };
  EXPECT_EQ(mapPoints(), 30 * 15);
  map->OnMenuItem(nullptr, "hidemap", 0, nullptr, nullptr);
  EXPECT_EQ(mapPoints(), 0);
  Draw(*document, 1);
  EXPECT_EQ(mapPoints(), 0);
}

// The view's outline is clipped at the slide's edges: with the view turned
// by 45 or 30 degrees over the slide's edge, its red edges run over the
// slide's picture and never into the box's empty corners. (Red there that
// the pane shows without the map too is the view's own slide.)
TEST_F(OverviewMapTest, TheOutlineIsClippedToTheSlidesPicture)
{
  auto document = MakeWide();
  qixvMap* map = document->Widgets().GetMap();
  const struct {
    float angle;
    qixPointF centre;
  } cases[] = {{45.0f, {40000.0f, 20000.0f}}, {45.0f, {-45000.0f, -20000.0f}}, {30.0f, {0.0f, 24000.0f}}};
  for (const auto& c : cases) {
    document->GetNavigator().SetPosition(c.centre, 40.0f, c.angle, 0.0f, false);
    services.settings.SetSetting(qixvMap::kMapShown, qixVariant(false));
    Draw(*document, 1);
    std::vector<std::uint32_t> without(1200 * 900);
    for (std::int32_t y = 0; y < 900; ++y)
      for (std::int32_t x = 0; x < 1200; ++x) without[static_cast<std::size_t>(y * 1200 + x)] = big.inner.GetPixel(x, y);
    services.settings.SetSetting(qixvMap::kMapShown, qixVariant(true));
    Draw(*document, 2);
    const qixvRect box = map->GetMapRect();
    const float margin = 4.0f * map->GetNavigator().GetPosition().scale;  // the 3 px line and its rounding
    int red = 0, beside = 0;
    for (std::int32_t x = box.left; x < box.right; ++x)
      for (std::int32_t y = box.top; y < box.bottom; ++y) {
        if (!IsRed(big.inner.GetPixel(x, y)) || IsRed(without[static_cast<std::size_t>(y * 1200 + x)])) continue;
        ++red;
        qixPointF point;
        map->GetImagePointAt({x, y}, point);
        if (std::fabs(point.x) > 50000.0f + margin || std::fabs(point.y) > 25000.0f + margin) ++beside;
      }
    EXPECT_GT(red, 100) << c.centre.x;
    EXPECT_EQ(beside, 0) << c.centre.x;
  }
}

TEST_F(OverviewMapTest, MenuSwitchesSizeTrackingAndVisibility)
{
  auto document = MakeWide();
  qixvMap* map = document->Widgets().GetMap();
  ASSERT_NE(map, nullptr);
  map->OnMenuItem(nullptr, "largemap", 0, nullptr, nullptr);
  EXPECT_EQ(map->GetFactor(), 3.0f);
  EXPECT_EQ(services.settings.stored["map/size"].GetDouble(), 3.0);
  map->OnMenuItem(nullptr, "smallmap", 0, nullptr, nullptr);
  EXPECT_EQ(map->GetFactor(), 5.0f);

  // Tracking on shows the track map too; off leaves the overlay as it is.
  document->TrackMap().SetTracking(false);
  document->TrackMap().SetTrackMapShown(false);
  map->OnMenuItem(nullptr, "enabletracking", 0, nullptr, nullptr);
  EXPECT_TRUE(document->TrackMap().IsTracking());
  EXPECT_TRUE(document->TrackMap().IsTrackMapShown());
  map->OnMenuItem(nullptr, "enabletracking", 0, nullptr, nullptr);
  EXPECT_FALSE(document->TrackMap().IsTracking());
  EXPECT_TRUE(document->TrackMap().IsTrackMapShown());
  map->OnMenuItem(nullptr, "showtrackmap", 0, nullptr, nullptr);
  EXPECT_FALSE(document->TrackMap().IsTrackMapShown());

  map->OnMenuItem(nullptr, "hidemap", 0, nullptr, nullptr);
  EXPECT_FALSE(services.settings.GetSetting(qixvMap::kMapShown).GetBool());
}

// The kept picture of the slide: drawn once the map stands still, not drawn
// again while nothing it shows changes, drawn again after a change, and
// always the picture the map draws when it keeps nothing.
class KeptMapPictureTest : public OverviewMapTest {
 protected:
  void TearDown() override
  {
    qixvCachedPicture::SetKeeping(true);
    OverviewMapTest::TearDown();
  }
  // Frames until the map keeps a complete picture (at most ten seconds).
  bool Settle(qixvImageDocument& document)
  {
    for (int i = 0; i < 2000; ++i) {
      Draw(document, 1);
      if (document.Widgets().GetMap()->GetPicture().IsKept()) return true;
      SleepMs(5);
    }
    return false;
  }
  std::vector<std::uint32_t> Box(qixvImageDocument& document)
  {
    const qixvRect box = document.Widgets().GetMap()->GetMapRect();
    std::vector<std::uint32_t> pixels;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) pixels.push_back(big.inner.GetPixel(x, y));
    return pixels;
  }
  // The map's pixels kept and drawn anew (the same frame once more with
  // nothing kept) differ nowhere by more than two levels a channel.
  void ExpectSameAsDrawnAnew(qixvImageDocument& document, const char* what)
  {
    const std::vector<std::uint32_t> kept = Box(document);
    qixvCachedPicture::SetKeeping(false);
    Draw(document, 1);
    const std::vector<std::uint32_t> fresh = Box(document);
    qixvCachedPicture::SetKeeping(true);
    ASSERT_EQ(kept.size(), fresh.size()) << what;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((kept[i] >> shift) & 0xFF) - static_cast<int>((fresh[i] >> shift) & 0xFF)) > 2) {
          ++differ;
          break;
        }
    EXPECT_EQ(differ, 0u) << what;
  }
};

TEST_F(KeptMapPictureTest, KeptWhileStillAndDrawnAgainAfterEachChange)
{
  auto document = MakeWide();
  ASSERT_TRUE(Settle(*document));
  const qixvCachedPicture& picture = document->Widgets().GetMap()->GetPicture();
  std::int64_t draws = picture.GetDrawCount();
  Draw(*document, 5);
  EXPECT_EQ(picture.GetDrawCount(), draws) << "nothing changed: the kept picture is drawn";
  ExpectSameAsDrawnAnew(*document, "still");

  qixvNavigator& navigator = document->GetNavigator();
  const struct {
    const char* what;
    std::function<void()> change;
    bool redrawn;
  } cases[] = {
      {"pan", [&] { const qixPosition p = navigator.GetPosition(); navigator.SetPosition({p.x + 20000, p.y - 9000}, p.scale, p.angle, 0.0f, false); }, false},
      {"zoom", [&] { const qixPosition p = navigator.GetPosition(); navigator.SetPosition({p.x, p.y}, p.scale / 8, p.angle, 0.0f, false); }, false},
      {"turn", [&] { const qixPosition p = navigator.GetPosition(); navigator.SetPosition({p.x, p.y}, p.scale, 30.0f, 0.0f, false); }, true},
      {"mirror", [&] { const qixPosition p = navigator.GetPosition(); navigator.SetPosition({p.x, p.y}, p.scale, p.angle, 0.0f, true); }, true},
      {"pane", [&] { big.SetViewport({0, 0, 1000, 800}); }, true},
      {"size", [&] { document->Widgets().GetMap()->OnMenuItem(nullptr, "largemap", 0, nullptr, nullptr); }, true},
      {"image controls", [&] {
         qixvTileRenderState& state = document->GetRenderSettings();
         state.parameters.gamma = 0.6f;
         state.MarkChanged();
       }, true},
  };
  for (const auto& c : cases) {
    big.SetViewport({0, 0, 1200, 900});
    c.change();
    ASSERT_TRUE(Settle(*document)) << c.what;
    EXPECT_EQ(picture.GetDrawCount() > draws, c.redrawn) << c.what;
    ExpectSameAsDrawnAnew(*document, c.what);
    draws = picture.GetDrawCount();
  }

  // Another slide in the same pane keeps a picture of its own.
  auto tall = Make(std::make_unique<qixMandelbrotImage>(20000, 60000));
  ASSERT_TRUE(Settle(*tall));
  ExpectSameAsDrawnAnew(*tall, "another slide");
}

TEST_F(OverviewMapTest, FullPaneMapHidesTheSmallOneForAFewFrames)
{
  auto document = MakeWide();
  qixvMap* map = document->Widgets().GetMap();
  const qixvRect box = map->GetMapRect();
  qixPointF point;
  document->TrackMap().SuppressSmallMap(5);
  Draw(*document, 1);
  EXPECT_FALSE(map->GetImagePointAt({box.left + 150, box.top + 75}, point));
  Draw(*document, 5);
  EXPECT_TRUE(map->GetImagePointAt({box.left + 150, box.top + 75}, point));
}

}  // namespace
