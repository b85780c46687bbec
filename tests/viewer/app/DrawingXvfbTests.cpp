// Drawing on a slide in the running viewer as a user does: the toolbar's
// shape tools chosen and dragged with xdotool over a copy of a sample slide
// at scale 1, the side-car written beside the copy, the shapes and their
// tags in the window's captures, and every shape back after "-exit" and a
// new start.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app/DrawingXvfbSupport.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the slide's pane and the toolbar's shape buttons stand in the
// window the viewer opens on first start (1280 x 800 on a 1920 x 1080
// screen): one pane over the whole window, the toolbar over its left edge.
constexpr int kPaneLeft = 0;
constexpr int kPaneTop = 0;
const std::map<std::string, std::pair<int, int>> kButtons = {
    {"freehand", {17, 88}}, {"circle", {17, 154}}, {"rectangle", {17, 186}}, {"ruler", {17, 218}}, {"pin", {17, 251}}};

// A tag's plate: dark grey, hardly coloured (stained tissue is coloured).
bool IsPlate(const std::uint8_t* c)
{
  const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
  return hi < 95 && hi - lo < 16;
}

// An outline in the default colour, green (the slide has none).
bool DrawingIsGreen(const std::uint8_t* c) { return c[1] > c[0] + 60 && c[1] > c[2] + 60; }
// Bare pane or a menu's face: light and hardly coloured.
bool IsLight(const std::uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 215; }
// The pin's red head.
bool IsPinRed(const std::uint8_t* c) { return c[0] > 170 && c[1] < 90 && c[2] < 90; }

// Pixels of the kind in the rectangle of the picture.
int DrawingCount(const qixtest::Picture& p, int x0, int y0, int x1, int y1, bool (*kind)(const std::uint8_t*))
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += kind(p.At(x, y)) ? 1 : 0;
  return n;
}

int CountPlate(const qixtest::Picture& p, int x0, int y0, int x1, int y1) { return DrawingCount(p, x0, y0, x1, y1, IsPlate); }

// Where each shape of the drawing test stands in the pane at scale 1 (a
// box around it, clear of the others and of the tags' plates) and the
// colour it is drawn in.
struct ShapePlace {
  const char* name;
  int x0, y0, x1, y1;
  bool (*kind)(const std::uint8_t*);
};
// The pin: clicked at (1000, 380), its icon 24 x 24 pixels standing on
// that point, the head in the upper right part.
constexpr int kPinX = 1000, kPinY = 380;
const ShapePlace kShapePlaces[] = {
    {"rectangle", 395, 295, 605, 425, DrawingIsGreen}, {"circle", 180, 130, 320, 270, DrawingIsGreen},
    {"ruler", 140, 440, 360, 510, DrawingIsGreen},     {"freehand", 640, 140, 730, 270, DrawingIsGreen},
    {"polygon", 790, 510, 950, 650, DrawingIsGreen},   {"pin", kPinX + 6, kPinY - 24, kPinX + 24, kPinY - 6, IsPinRed},
};

// How far the slide moved to the right from one picture to the next: the
// shift of the pane's lower rows (clear of the shapes) that matches them
// best, between the two limits.
int RightShift(const qixtest::Picture& before, const qixtest::Picture& after, int least, int most)
{
  int best = least;
  double bestDifference = 1e30;
  for (int shift = least; shift <= most; ++shift) {
    double difference = 0;
    long count = 0;
    for (int y = 560; y < std::min({before.height, after.height, 720}); y += 8)
      for (int x = 0; x + shift < std::min(before.width, after.width); x += 2) {
        const std::uint8_t* a = before.At(x, y);
        const std::uint8_t* b = after.At(x + shift, y);
        difference += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        ++count;
      }
    if (count > 0 && difference / count < bestDifference) {
      bestDifference = difference / count;
      best = shift;
    }
  }
  return best;
}

// The annotations of the copy's side-car, in centred image pixels.
qixAnnotationStateList ReadSideCar(const fs::path& slide)
{
  std::unique_ptr<qixFileImage> image = OpenImage(slide.string());
  return image ? image->LoadAnnotations() : qixAnnotationStateList{};
}

std::vector<const qixAnnotation*> OfKey(const qixAnnotationStateList& states, const char* key)
{
  std::vector<const qixAnnotation*> out;
  for (const auto& state : states)
    if (state && state->GetAnnotation() && state->GetAnnotation()->GetDisplayNameKey() == key)
      out.push_back(state->GetAnnotation());
  return out;
}

// The rectangle's corners make a box aligned with the image axes of the
// size asked for (image pixels, +-2), four distinct corners.
testing::AssertionResult IsAxisBox(const qixAnnotation& rectangle, float width, float height)
{
  const std::vector<qixPointF>& p = rectangle.GetPolygon().GetPoints();
  if (p.size() != 4) return testing::AssertionFailure() << p.size() << " corners";
  float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const qixPointF& c : p) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const qixPointF& c = p[i];
    const bool onX = std::fabs(c.x - minX) <= 2 || std::fabs(c.x - maxX) <= 2;
    const bool onY = std::fabs(c.y - minY) <= 2 || std::fabs(c.y - maxY) <= 2;
    if (!onX || !onY) return testing::AssertionFailure() << "corner " << i << " (" << c.x << ", " << c.y << ") off the box";
    for (std::size_t j = 0; j < i; ++j)
      if (std::hypot(c.x - p[j].x, c.y - p[j].y) < 2) return testing::AssertionFailure() << "corners " << j << " and " << i << " meet";
  }
  const float w = maxX - minX, h = maxY - minY;
  const bool fits = (std::fabs(w - width) <= 2 && std::fabs(h - height) <= 2) ||
                    (std::fabs(w - height) <= 2 && std::fabs(h - width) <= 2);
  if (!fits) return testing::AssertionFailure() << "box " << w << " x " << h;
  return testing::AssertionSuccess();
}

class DrawingXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    // Each shape is stored as soon as it is drawn, in the green the
    // captures look for.
    slide = qixtest::PrepareDrawingRun(testdata_path, folder, *viewer);
  }

  bool Open(const std::vector<std::string>& commands)
  {
    std::vector<std::string> arguments{slide.string()};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    if (!viewer->Start(arguments) || viewer->WaitForWindow().empty()) return false;
    // Drawn once the stained slide fills the pane: pink or purple over
    // most of the middle row (the loading picture's slide is far smaller).
    const auto stained = [](const qixtest::Picture& p) {
      int n = 0;
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* c = p.At(x, p.height / 2);
        n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
      }
      return n > 400;
    };
    return stained(viewer->CaptureUntil(stained));
  }

  void Choose(const std::string& kind)
  {
    const auto [x, y] = kButtons.at(kind);
    viewer->Click(x, y);
  }
  void DragPane(int x0, int y0, int x1, int y1)
  {
    viewer->Drag(kPaneLeft + x0, kPaneTop + y0, kPaneLeft + x1, kPaneTop + y1, 12);
  }
  void ClickPane(int x, int y) { viewer->Click(kPaneLeft + x, kPaneTop + y); }

  std::size_t WaitForSideCar(std::size_t count)
  {
    std::size_t now = 0;
    qixtest::WaitUntil([&] {
      now = ReadSideCar(slide).size();
      return now >= count;
    });
    return now;
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(DrawingXvfb, EveryShapeIsDrawnWrittenAndComesBack)
{
  ASSERT_TRUE(Open({"-setscale", "1"})) << viewer->Output();
  Choose("rectangle");
  DragPane(400, 300, 600, 420);
  ASSERT_EQ(WaitForSideCar(1), 1u) << viewer->Log();
  const qixAnnotationStateList first = ReadSideCar(slide);
  ASSERT_EQ(OfKey(first, "AnnotateRectangle").size(), 1u);
  EXPECT_TRUE(IsAxisBox(*OfKey(first, "AnnotateRectangle")[0], 200, 120));

  // The four edges in the window: the rows and columns of the box differ
  // from the slide just inside it. The file is written before the next
  // frame shows the box, so the captures go on until it does.
  const auto countEdges = [&](const qixtest::Picture& shot) {
    const auto differs = [&](int x, int y, int dx, int dy) {
      const std::uint8_t* a = shot.At(kPaneLeft + x, kPaneTop + y);
      const std::uint8_t* b = shot.At(kPaneLeft + x + dx, kPaneTop + y + dy);
      return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    };
    int edges = 0;
    edges += differs(500, 300, 0, 8) || differs(500, 301, 0, 8);   // top
    edges += differs(500, 420, 0, -8) || differs(500, 419, 0, -8); // bottom
    edges += differs(400, 360, 8, 0) || differs(401, 360, 8, 0);   // left
    edges += differs(600, 360, -8, 0) || differs(599, 360, -8, 0); // right
    return edges;
  };
  EXPECT_EQ(countEdges(viewer->CaptureUntil([&](const qixtest::Picture& p) { return countEdges(p) == 4; })), 4);

  Choose("circle");
  DragPane(250, 200, 300, 240);
  Choose("ruler");
  DragPane(150, 450, 350, 500);
  Choose("freehand");
  viewer->Drag(kPaneLeft + 650, kPaneTop + 150, kPaneLeft + 720, kPaneTop + 260, 16);
  // The pin, clear of the tags (a tag's plate covers what it stands on):
  // its head above and right of the point, its needle's tip on it.
  const qixtest::Picture beforePin = viewer->Capture();
  Choose("pin");
  ClickPane(kPinX, kPinY);
  ASSERT_EQ(WaitForSideCar(5), 5u);
  const auto pinHead = [](const qixtest::Picture& p) {
    return DrawingCount(p, kPaneLeft + kPinX + 6, kPaneTop + kPinY - 24, kPaneLeft + kPinX + 24, kPaneTop + kPinY - 6,
                 IsPinRed);
  };
  const qixtest::Picture withPin = viewer->CaptureUntil([&](const qixtest::Picture& p) { return pinHead(p) > 40; });
  EXPECT_GT(pinHead(withPin), 40);
  EXPECT_LT(pinHead(beforePin), 5);
  int tip = 0;
  for (int dy = 1; dy <= 4; ++dy)
    for (int dx = 0; dx <= 3; ++dx) {
      const std::uint8_t* a = beforePin.At(kPaneLeft + kPinX + dx, kPaneTop + kPinY - dy);
      const std::uint8_t* b = withPin.At(kPaneLeft + kPinX + dx, kPaneTop + kPinY - dy);
      tip += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60 ? 1 : 0;
    }
  EXPECT_GT(tip, 2) << "the needle's tip is not on the clicked point";
  // A polygon: the closed freehand outline drawn click by click, finished
  // by a double click on its last corner.
  Choose("freehand");
  ClickPane(820, 520);
  ClickPane(940, 530);
  ClickPane(900, 640);
  viewer->DoubleClick(kPaneLeft + 800, kPaneTop + 620);
  ASSERT_EQ(WaitForSideCar(6), 6u) << viewer->Log();
  // The outline just drawn is selected and the others fade to a third; a
  // tool chosen anew selects nothing and they fade back, so that every shape
  // shows in full.
  Choose("rectangle");
  const qixtest::Picture drawn = viewer->CaptureUntil([&](const qixtest::Picture& p) {
    return DrawingCount(p, kPaneLeft + 790, kPaneTop + 510, kPaneLeft + 950, kPaneTop + 650, DrawingIsGreen) > 100 &&
           pinHead(p) > 40;
  });
  EXPECT_EQ(viewer->Stop(), 0);

  // A new start on the same copy shows every shape again where it was
  // drawn: most of each shape's pixels before "-exit" are its pixels again.
  const auto shownAgain = [&](const qixtest::Picture& p, const ShapePlace& s, int* before = nullptr) {
    if (p.width != drawn.width || p.height != drawn.height) return false;
    int there = 0, again = 0;
    for (int y = kPaneTop + s.y0; y < kPaneTop + s.y1; ++y)
      for (int x = kPaneLeft + s.x0; x < kPaneLeft + s.x1; ++x)
        if (s.kind(drawn.At(x, y))) {
          ++there;
          // An outline may land a pixel over: its pixel or a neighbour.
          bool found = false;
          for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx) found = s.kind(p.At(x + dx, y + dy));
          again += found ? 1 : 0;
        }
    if (before) *before = there;
    return there > 0 && again * 10 >= there * 9;
  };
  ASSERT_TRUE(Open({"-setscale", "1"})) << viewer->Output();
  const qixtest::Picture reopened = viewer->CaptureUntil([&](const qixtest::Picture& p) {
    return std::all_of(std::begin(kShapePlaces), std::end(kShapePlaces),
                       [&](const ShapePlace& s) { return shownAgain(p, s); });
  });
  for (const ShapePlace& s : kShapePlaces) {
    int before = 0;
    EXPECT_TRUE(shownAgain(reopened, s, &before)) << s.name;
    EXPECT_GT(before, s.kind == IsPinRed ? 40 : 100) << s.name << " was not drawn";
  }
  EXPECT_EQ(viewer->Stop(), 0);

  // Again at view angle 90: still an axis-aligned box of the same size.
  ASSERT_TRUE(Open({"-setscale", "1", "-setangle", "90"}));
  Choose("rectangle");
  DragPane(400, 300, 600, 420);
  ASSERT_EQ(WaitForSideCar(7), 7u);
  const qixAnnotationStateList turned = ReadSideCar(slide);
  const std::vector<const qixAnnotation*> rectangles = OfKey(turned, "AnnotateRectangle");
  ASSERT_EQ(rectangles.size(), 2u);
  for (const qixAnnotation* r : rectangles) EXPECT_TRUE(IsAxisBox(*r, 200, 120));
  EXPECT_EQ(viewer->Stop(), 0);

  const qixAnnotationStateList all = ReadSideCar(slide);
  for (const char* key : {"AnnotateCircle", "AnnotateRuler", "AnnotatePin"})
    EXPECT_EQ(OfKey(all, key).size(), 1u) << key;
  // The dragged outline and the clicked polygon, whose corners are the
  // four clicked points.
  const std::vector<const qixAnnotation*> outlines = OfKey(all, "AnnotateFreehand");
  ASSERT_EQ(outlines.size(), 2u);
  std::size_t fewest = SIZE_MAX;
  for (const qixAnnotation* a : outlines) fewest = std::min(fewest, a->GetPolygon().GetPoints().size());
  EXPECT_EQ(fewest, 4u);
}

// A ruler half drawn in a second tab of the slide, then that tab left
// (Ctrl+Tab) or closed (Ctrl+W): back in the first tab a right click on the
// rectangle's outline opens the annotation's menu, the tall one, not the
// two items of the drawing menu, and nothing was begun. The drawing tool
// once stayed current with the gone tab's shape, so that the right click
// opened no menu and a left click began a new drawing.
TEST_F(DrawingXvfb, AShapeHalfDrawnInATabLeftOrClosedLeavesTheShapeMenuReachable)
{
  for (const char* leave : {"ctrl+Tab", "ctrl+w"}) {
    SCOPED_TRACE(leave);
    ASSERT_TRUE(Open({"-setscale", "1"})) << viewer->Output();
    if (ReadSideCar(slide).empty()) {
      Choose("rectangle");
      DragPane(400, 300, 600, 420);
      ASSERT_EQ(WaitForSideCar(1), 1u) << viewer->Log();
    }
    ASSERT_EQ(viewer->HandOver({slide.string()}), 0);
    viewer->CaptureAtRest();
    Choose("ruler");
    ClickPane(700, 600);
    viewer->PointAt(kPaneLeft + 800, kPaneTop + 650);
    viewer->Key(leave);

    // The annotation menu's lower items, below where the drawing menu ends.
    const qixtest::PictureRect lower{kPaneLeft + 405, kPaneTop + 480, 130, 150};
    // The picture the menu is told from shows the tissue there: a busy
    // machine can give two equal pictures while the tab's tiles are still
    // missing, and the bare pane is as light as the menu.
    const auto tissue = [&](const qixtest::Picture& p) {
      return DrawingCount(p, lower.x, lower.y, lower.x + lower.width, lower.y + lower.height, IsLight) <
             lower.width * lower.height / 2;
    };
    viewer->CaptureUntil(tissue);
    const qixtest::Picture rest = viewer->CaptureAtRest();
    qixtest::WritePicture(rest, folder / (std::string(leave) + "-rest.png"));
    viewer->Click(kPaneLeft + 400, kPaneTop + 360, 3);
    const auto shown = [&](const qixtest::Picture& p) {
      return p.Crop(lower.x, lower.y, lower.width, lower.height)
                 .CountDifferent(rest.Crop(lower.x, lower.y, lower.width, lower.height), 16) >
             lower.width * lower.height / 4;
    };
    const qixtest::Picture menu = viewer->CaptureUntil(shown, 20);
    qixtest::WritePicture(menu, folder / (std::string(leave) + ".png"));
    EXPECT_TRUE(shown(menu)) << "no annotation menu";
    EXPECT_EQ(viewer->Stop(), 0);
    EXPECT_EQ(ReadSideCar(slide).size(), 1u) << "a drawing was begun and stored";
  }
}

TEST_F(DrawingXvfb, TagsOfACircleAndARulerStandBesideThemBeforeAndAfterAPan)
{
  // The view stops with the pointer: a busy machine delivers the drag's
  // last moves in a burst, and the coasting after it once carried the
  // slide 1200 px, the shapes out of the pane.
  platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    settings.SetSettingByName("navigation", "inertia", qixVariant(0));
  }
  platform::registry::SetStoreFolder({});
  ASSERT_TRUE(Open({"-setscale", "1"})) << viewer->Output();
  Choose("circle");
  DragPane(250, 200, 300, 240);  // radius 64
  Choose("ruler");
  DragPane(150, 450, 350, 500);
  ASSERT_EQ(WaitForSideCar(2), 2u);
  const auto circleTag = [](const qixtest::Picture& p, int dx) {
    return CountPlate(p, kPaneLeft + 250 + dx, kPaneTop + 200, kPaneLeft + 250 + dx + 64 + 40, kPaneTop + 304);
  };
  const auto rulerTag = [](const qixtest::Picture& p, int dx) {
    return CountPlate(p, kPaneLeft + 210 + dx, kPaneTop + 435, kPaneLeft + 330 + dx, kPaneTop + 515);
  };
  const auto check = [&](const qixtest::Picture& shot, int dx) {
    SCOPED_TRACE(::testing::Message() << "slide moved " << dx << " px");
    // The circle's tag: below and right of its outline, within 40 pixels.
    EXPECT_GT(circleTag(shot, dx), 150);
    // The ruler's tag: beside the middle of the line, (250, 475).
    EXPECT_GT(rulerTag(shot, dx), 150);
    // Nothing at the pane's top left, where unplaced tags used to pile up.
    EXPECT_LT(CountPlate(shot, kPaneLeft + 40, kPaneTop, kPaneLeft + 200, kPaneTop + 40), 20);
  };
  const qixtest::Picture before =
      // Both tags: the second shape's may come a frame after the first's.
      viewer->CaptureUntil([&](const qixtest::Picture& p) { return circleTag(p, 0) > 150 && rulerTag(p, 0) > 150; });
  check(before, 0);
  // A pan of 300 pixels to the right with the pointer tool: the tags follow
  // the slide wherever it came to rest (a busy machine may deliver the drag's
  // last moves late).
  viewer->Drag(kPaneLeft + 600, kPaneTop + 650, kPaneLeft + 900, kPaneTop + 650, 15);
  int moved = 0;
  const qixtest::Picture after = viewer->CaptureUntil([&](const qixtest::Picture& p) {
    moved = RightShift(before, p, 150, 600);
    return circleTag(p, moved) > 150 && rulerTag(p, moved) > 150;
  });
  moved = RightShift(before, after, 150, 600);
  qixtest::WritePicture(before, folder / "before-pan.png");
  qixtest::WritePicture(after, folder / "after-pan.png");
  // The pan's own length is not what this test is about: on a busy machine
  // the 300 px drag has moved the slide only 160-200 px (seen in about one
  // run in eight); the tags must follow
  // wherever the slide came to rest.
  EXPECT_GT(moved, 100);
  check(after, moved);
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
