// Graphs over shapes in the running viewer, driven with xdotool over a copy
// of a sample slide at scale 1: a green rectangle that shows its histogram
// and a ruler that shows its line profile, read from the slide's side-car
// file. The pointer resting on a shape brings its tooltip with the graph;
// the annotation list shows the same graphs under the rows.
#include "annotations/qixAnnotationState.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app/DrawingXvfbSupport.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qixtest::Picture;

// The window is 1280 x 800 on first start; at scale 1 the slide's centre
// stands in the middle of the pane, one image pixel per view pixel.
constexpr int kCentreX = 640, kCentreY = 400;
// The rectangle, in image pixels from the slide's centre, and the ruler.
constexpr int kBoxLeft = -100, kBoxTop = -60, kBoxRight = 100, kBoxBottom = 60;
constexpr int kRulerY = 150, kRulerLeft = -150, kRulerRight = 150;
// Off every shape and clear of the on-view widgets (the pointer resting on
// the magnifier leaves the image point where it was).
constexpr int kOffX = kCentreX + 360, kOffY = kCentreY;
// A titled circle without a graph.
constexpr int kCircleX = -300, kCircleY = -150, kCircleRadius = 40;

bool GraphsNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

int GraphsCount(const Picture& p, int x0, int y0, int x1, int y1, int r, int g, int b, int levels)
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += GraphsNear(p.At(x, y), r, g, b, levels) ? 1 : 0;
  return n;
}

// The longest run of the colour in one row of the rectangle.
int GraphsLongestRun(const Picture& p, int x0, int y0, int x1, int y1, int r, int g, int b, int levels)
{
  int best = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0), run = 0; x < std::min(p.width, x1); ++x) {
      run = GraphsNear(p.At(x, y), r, g, b, levels) ? run + 1 : 0;
      best = std::max(best, run);
    }
  return best;
}

// A graph picture: its background (70, 70, 70) in long runs, the width of
// the picture (256 px at UI scale 1) less its grid lines every 32 px.
int PlotRun(const Picture& p, int x0, int y0, int x1, int y1)
{
  return GraphsLongestRun(p, x0, y0, x1, y1, 70, 70, 70, 2);
}

class GraphsXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    slide = qixtest::PrepareDrawingRun(testdata_path, folder, *viewer);
    WriteShapes();
  }

  // The rectangle with its histogram and the ruler with its profile, in
  // the slide's side-car file.
  void WriteShapes()
  {
    std::unique_ptr<qixFileImage> image = OpenImage(slide.string(), 0, qixEmptyOptions);
    ASSERT_TRUE(image);
    const qixDefaultView view = image->GetDefaultView();
    const qixAnnotationTransform t{view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification};
    qixXmlDocument document("annotations");
    qixXmlNode* root = FindXmlElement(&document, "annotations");
    auto box = std::make_unique<qixRectangleAnnotation>(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, 0, t, 0.0f);
    box->SetColour(qixColor(0.0f, 1.0f, 0.0f));
    qixAnnotationState boxState(t, {0, 0}, 1.0f, std::move(box));
    boxState.SetShowHistogram(true);
    boxState.WriteXml(root, &document, false, 0.0f);
    auto ruler = std::make_unique<qixRulerAnnotation>(t, 1);
    ruler->SetEnds({static_cast<float>(kRulerLeft), static_cast<float>(kRulerY)},
                   {static_cast<float>(kRulerRight), static_cast<float>(kRulerY)});
    ruler->SetColour(qixColor(0.0f, 1.0f, 0.0f));
    qixAnnotationState rulerState(t, {0, static_cast<float>(kRulerY)}, 1.0f, std::move(ruler));
    rulerState.SetShowLineProfile(true);
    rulerState.WriteXml(root, &document, false, 0.0f);
    auto circle = std::make_unique<qixCircleAnnotation>(t, 0);
    circle->SetCircle({static_cast<float>(kCircleX), static_cast<float>(kCircleY)}, kCircleRadius);
    circle->SetColour(qixColor(0.0f, 1.0f, 0.0f));
    qixAnnotationState circleState(t, {static_cast<float>(kCircleX), static_cast<float>(kCircleY)}, 1.0f,
                                   std::move(circle));
    circleState.SetTitle("gland");
    circleState.WriteXml(root, &document, false, 0.0f);
    std::ofstream(slide.string() + ".qixa", std::ios::binary) << PrintXmlNode(&document);
  }

  // Starts at scale 1; the first capture that shows the rectangle's green.
  Picture Open()
  {
    if (!viewer->Start({slide.string(), "-setscale", "1"}) || viewer->WaitForWindow().empty()) return {};
    // Off the shapes, so that no tooltip is due yet.
    viewer->PointAt(kOffX, kOffY);
    return viewer->CaptureUntil([](const Picture& p) {
      return GraphsCount(p, kCentreX + kBoxLeft - 4, kCentreY + kBoxTop - 4, kCentreX + kBoxRight + 4,
                         kCentreY + kBoxTop + 4, 0, 255, 0, 60) > 100;
    });
  }

  // The pointer rests at (x, y): the capture once a tooltip box with a
  // graph picture stands beside it (the box's colour of tooltip.rcss,
  // #20262e, and the plot's grey), or the last capture after the deadline.
  // seconds: how long it took.
  Picture RestFor(int x, int y, double& seconds)
  {
    viewer->PointAt(x, y);
    const auto start = std::chrono::steady_clock::now();
    const Picture shown = viewer->CaptureUntil([&](const Picture& p) { return TooltipGraph(p, x, y); }, 90);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return shown;
  }
  static bool TooltipGraph(const Picture& p, int x, int y)
  {
    return GraphsCount(p, x + 6, y + 6, x + 40, y + 40, 0x20, 0x26, 0x2e, 6) > 200 &&
           PlotRun(p, x + 6, y + 6, x + 400, y + 400) >= 25;
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(GraphsXvfb, ThePointerRestingOnAShapeShowsItsTooltipWithTheGraph)
{
  const Picture opened = Open();
  ASSERT_FALSE(opened.Empty()) << viewer->Output();
  qixtest::WritePicture(opened, folder / "opened.png");
  ASSERT_GT(GraphsCount(opened, kCentreX + kBoxLeft - 4, kCentreY + kBoxTop - 4, kCentreX + kBoxRight + 4,
                        kCentreY + kBoxTop + 4, 0, 255, 0, 60),
            100)
      << "no green rectangle at its place";
  // Nothing beside the pointer while it stands off the shapes.
  EXPECT_FALSE(TooltipGraph(opened, kOffX, kOffY));

  // On the rectangle's left side, on its upper right corner, on the
  // ruler. (Inside a shape is not on it: outlines are hit within a few
  // pixels of an edge.)
  const struct {
    const char* where;
    int x, y;
  } places[] = {
      {"outline", kCentreX + kBoxLeft, kCentreY},
      {"corner", kCentreX + kBoxRight, kCentreY + kBoxTop},
      {"ruler", kCentreX, kCentreY + kRulerY},
  };
  for (const auto& place : places) {
    double seconds = 0;
    const Picture shown = RestFor(place.x, place.y, seconds);
    qixtest::WritePicture(shown, folder / (std::string(place.where) + ".png"));
    EXPECT_TRUE(TooltipGraph(shown, place.x, place.y)) << "no tooltip with a graph on the " << place.where;
    std::printf("the %s: %.1f s until the capture showed a tooltip with a graph\n", place.where, seconds);
    // Off the shapes again: the tooltip goes.
    viewer->PointAt(kOffX, kOffY);
    const Picture gone = viewer->CaptureUntil([&](const Picture& p) { return !TooltipGraph(p, place.x, place.y); });
    EXPECT_FALSE(TooltipGraph(gone, place.x, place.y)) << "the tooltip stayed after the " << place.where;
  }

  // The titled circle without a graph: its plain tooltip, the title on
  // the box and no plot.
  const int x = kCentreX + kCircleX + kCircleRadius, y = kCentreY + kCircleY;
  viewer->PointAt(x, y);
  const auto box = [&](const Picture& p) { return GraphsCount(p, x + 6, y + 6, x + 40, y + 30, 0x20, 0x26, 0x2e, 6) > 150; };
  const Picture plain = viewer->CaptureUntil(box, 90);
  qixtest::WritePicture(plain, folder / "titled.png");
  EXPECT_TRUE(box(plain)) << "no tooltip on the titled circle";
  // The title's light letters on the box.
  EXPECT_GT(GraphsCount(plain, x + 6, y + 6, x + 80, y + 30, 0xf0, 0xf3, 0xf6, 40), 10);
  EXPECT_LT(PlotRun(plain, x + 6, y + 6, x + 400, y + 400), 25);
  EXPECT_EQ(viewer->Stop(), 0);
}

// The list shows the graphs under their rows once the loader's thread
// made them, with no input after the key that opened it: the pointer rests
// off the shapes, and the program asks for the frames itself.
TEST_F(GraphsXvfb, TheAnnotationListShowsTheGraphsWithoutFurtherInput)
{
  constexpr int kListLeft = 760, kListTop = 40;
  qixtest::PlaceViewerWindow(*viewer, "annotationlist", kListLeft, kListTop);
  const Picture opened = Open();
  ASSERT_FALSE(opened.Empty()) << viewer->Output();
  const auto graphShown = [&](const Picture& p) { return PlotRun(p, kListLeft, kListTop, p.width, p.height) >= 25; };
  ASSERT_FALSE(graphShown(opened));
  // The slide's tiles are in and the frames have stopped.
  viewer->CaptureAtRest();
  viewer->Key("l");
  const Picture shown = viewer->CaptureUntil(graphShown, 30);
  qixtest::WritePicture(shown, folder / "list.png");
  EXPECT_TRUE(graphShown(shown)) << "the list's graph waited for input";
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
