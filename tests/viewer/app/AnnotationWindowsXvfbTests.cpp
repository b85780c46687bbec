// The view's windows in the running viewer, driven as a user drives them
// (xdotool) over a copy of a sample slide: F2 and the about window, V and
// the review settings, the tooltip of a toolbar button, the zoom
// rectangle of a right drag. The windows stand where their stored "left"
// and "top" put them.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "annotations/qixAnnotationState.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWindowLeft = 40;
constexpr int kWindowTop = 40;

bool AnnotationWindowsNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// The longest run of pixels of the colour in one row of the rectangle; the
// row is returned too.
int AnnotationWindowsLongestRun(const qixtest::Picture& p, int x0, int y0, int x1, int y1, int r, int g, int b, int levels,
               int* atRow = nullptr)
{
  int best = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y) {
    int run = 0;
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
      run = AnnotationWindowsNear(p.At(x, y), r, g, b, levels) ? run + 1 : 0;
      if (run > best) {
        best = run;
        if (atRow != nullptr) *atRow = y;
      }
    }
  }
  return best;
}

// A window's title bar (#2b3440) of at least 300 px just below its stored
// top, starting at its stored left.
int AnnotationWindowsTitleRun(const qixtest::Picture& p, int* row = nullptr, int left = kWindowLeft, int top = kWindowTop)
{
  return AnnotationWindowsLongestRun(p, left - 2, top - 2, left + 420, top + 40, 0x2b, 0x34, 0x40, 8, row);
}

int AnnotationWindowsCount(const qixtest::Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const std::uint8_t*)>& is)
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += is(p.At(x, y)) ? 1 : 0;
  return n;
}

class AnnotationWindowsXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    // Settings of an earlier run (windows left open) would change the start.
    fs::remove_all(folder);
    fs::create_directories(folder / "slides");
    slide = folder / "slides" / "CMU-1-Small-Region.svs";
    fs::copy_file(testdata_path, slide, fs::copy_options::overwrite_existing);
    fs::permissions(slide, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(slide.string() + ".qixa");
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
  }

  // Settings written before the start, as the program reads them.
  void Store(const std::function<void(qixvSettingsManager&)>& write)
  {
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      write(settings);
    }
    platform::registry::SetStoreFolder({});
  }
  void PlaceWindow(const char* name, int left, int top)
  {
    Store([&](qixvSettingsManager& s) {
      s.SetSettingByName(std::string("windows\\") + name, "left", qixVariant(left));
      s.SetSettingByName(std::string("windows\\") + name, "top", qixVariant(top));
    });
  }

  bool Open(const std::vector<std::string>& commands = {"-setscale", "1"})
  {
    std::vector<std::string> arguments{slide.string()};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    if (!viewer->Start(arguments) || viewer->WaitForWindow().empty()) return false;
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

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(AnnotationWindowsXvfb, F2ShowsTheAboutWindowAndVTheReviewSettingsAtTheirPlaces)
{
  PlaceWindow("about", kWindowLeft, kWindowTop);
  PlaceWindow("reviewsettings", kWindowLeft, kWindowTop);
  ASSERT_TRUE(Open()) << viewer->Output();
  ASSERT_LT(AnnotationWindowsTitleRun(viewer->Capture()), 300);

  viewer->Key("F2");
  int row = 0;
  const qixtest::Picture about = viewer->CaptureUntil([&](const qixtest::Picture& p) { return AnnotationWindowsTitleRun(p, &row) >= 300; });
  ASSERT_GE(AnnotationWindowsTitleRun(about, &row), 300) << "no about window at " << kWindowLeft << ", " << kWindowTop;
  // The version line: text pixels unlike the window body below the title.
  const std::uint8_t* body = about.At(kWindowLeft + 150, row + 120);
  const int text = AnnotationWindowsCount(about, kWindowLeft + 4, row + 16, kWindowLeft + 300, row + 200, [&](const std::uint8_t* c) {
    return std::abs(c[0] - body[0]) + std::abs(c[1] - body[1]) + std::abs(c[2] - body[2]) > 120;
  });
  EXPECT_GT(text, 100);
  viewer->Key("F2");
  EXPECT_LT(AnnotationWindowsTitleRun(viewer->CaptureUntil([](const qixtest::Picture& p) { return AnnotationWindowsTitleRun(p) < 300; })), 300);

  viewer->Key("v");
  EXPECT_GE(AnnotationWindowsTitleRun(viewer->CaptureUntil([](const qixtest::Picture& p) { return AnnotationWindowsTitleRun(p) >= 300; })), 300)
      << "no review settings window";
  EXPECT_EQ(viewer->Stop(), 0);
}

// Without a stored place the about window stands in the middle of the
// view, not over the list at the windows' common place.
TEST_F(AnnotationWindowsXvfb, WithoutAStoredPlaceTheAboutWindowStandsInTheMiddle)
{
  ASSERT_TRUE(Open()) << viewer->Output();
  viewer->Key("l");
  const auto list = [](const qixtest::Picture& p) { return AnnotationWindowsTitleRun(p) >= 300; };
  ASSERT_TRUE(list(viewer->CaptureUntil(list))) << "no annotation list";
  viewer->Key("F2");
  // The about window's title bar: a run of at least 300 px whose row lies
  // in the middle third of the screen.
  const auto middle = [](const qixtest::Picture& p) {
    int row = 0;
    const int run = AnnotationWindowsLongestRun(p, p.width / 4, p.height / 3, p.width * 3 / 4, p.height * 2 / 3, 0x2b, 0x34, 0x40, 8, &row);
    return run >= 300;
  };
  const qixtest::Picture shown = viewer->CaptureUntil(middle);
  EXPECT_TRUE(middle(shown)) << "no about window in the middle";
  // The list's title bar is still whole: nothing covers it.
  EXPECT_GE(AnnotationWindowsTitleRun(shown), 300);
  EXPECT_EQ(viewer->Stop(), 0);
}

TEST_F(AnnotationWindowsXvfb, ADrawnRectangleOpensItsDetailsAndKeepsTheTypedTitle)
{
  constexpr int kDetailsLeft = 700, kDetailsTop = 60;
  PlaceWindow("annotationdetails", kDetailsLeft, kDetailsTop);
  PlaceWindow("annotationlist", kWindowLeft, kWindowTop);
  Store([](qixvSettingsManager& s) {
    s.SetSettingByName("annotations", "showannodetails", qixVariant(true));
    s.SetSettingByName("windows\\annotationdetails", "color", qixVariant("red"));
  });
  ASSERT_TRUE(Open()) << viewer->Output();
  const auto details = [&](const qixtest::Picture& p) {
    return AnnotationWindowsTitleRun(p, nullptr, kDetailsLeft, kDetailsTop) >= 300;
  };
  ASSERT_FALSE(details(viewer->Capture()));
  viewer->Click(17, 186);  // the rectangle button
  viewer->Drag(300, 300, 500, 420, 12);
  ASSERT_TRUE(details(viewer->CaptureUntil(details))) << "no details window at its place";
  // Nothing is stored before the window answers.
  EXPECT_FALSE(fs::exists(slide.string() + ".qixa"));
  viewer->Key("g l a n d Return");
  EXPECT_FALSE(details(viewer->CaptureUntil([&](const qixtest::Picture& p) { return !details(p); })));

  // L shows the list with one row: its text stands in the row below the
  // header (the title bar from the row found, the toolbar 22 px below it,
  // the header 61 px below it, the first row 85 px below it, each about
  // 20 px high), and the row's type cell has a swatch of the shape's red.
  viewer->Key("l");
  const auto list = [&](const qixtest::Picture& p) { return AnnotationWindowsTitleRun(p, nullptr, kWindowLeft, kWindowTop) >= 300; };
  int row = 0;
  const qixtest::Picture listed = viewer->CaptureUntil(list);
  ASSERT_GE(AnnotationWindowsTitleRun(listed, &row, kWindowLeft, kWindowTop), 300) << "no annotation list";
  const auto dark = [](const std::uint8_t* c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; };
  EXPECT_GT(AnnotationWindowsCount(listed, kWindowLeft + 60, row + 85, kWindowLeft + 300, row + 104, dark), 20) << "no row text";
  EXPECT_EQ(AnnotationWindowsCount(listed, kWindowLeft + 4, row + 108, kWindowLeft + 300, row + 140, dark), 0) << "a second row";
  const auto red = [](const std::uint8_t* c) { return AnnotationWindowsNear(c, 255, 0, 0, 16); };
  EXPECT_GE(AnnotationWindowsCount(listed, kWindowLeft + 4, row + 85, kWindowLeft + 60, row + 104, red), 40) << "no red swatch";
  EXPECT_EQ(viewer->Stop(), 0);
  std::unique_ptr<qixFileImage> image = OpenImage(slide.string());
  ASSERT_TRUE(image);
  const qixAnnotationStateList states = image->LoadAnnotations();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]->GetTitle(), "gland");
}

TEST_F(AnnotationWindowsXvfb, AToolbarButtonsTooltipAppearsBesideThePointer)
{
  ASSERT_TRUE(Open()) << viewer->Output();
  constexpr int kX = 17, kY = 154;  // the circle button
  viewer->PointAt(kX, kY);
  // The box colour of tooltip.rcss (#20262e) near the pointer + (6, 6).
  const auto box = [&](const qixtest::Picture& p) {
    return AnnotationWindowsCount(p, kX + 2, kY + 2, kX + 26, kY + 26, [](const std::uint8_t* c) { return AnnotationWindowsNear(c, 0x20, 0x26, 0x2e, 6); });
  };
  const qixtest::Picture shown = viewer->CaptureUntil([&](const qixtest::Picture& p) { return box(p) > 100; });
  EXPECT_GT(box(shown), 100) << "no tooltip within 20 px of the pointer";
  EXPECT_EQ(viewer->Stop(), 0);
}

TEST_F(AnnotationWindowsXvfb, ARightDragShowsTheRedZoomRectangleThatFadesAfterwards)
{
  ASSERT_TRUE(Open()) << viewer->Output();
  const int x0 = 400, y0 = 250, x1 = 700, y1 = 480;
  viewer->PointAt(x0, y0);
  viewer->ButtonDown(3);
  for (int i = 1; i <= 8; ++i) viewer->PointAt(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
  const auto red = [](const std::uint8_t* c) { return c[0] >= 200 && c[1] <= 80 && c[2] <= 80; };
  // The share of the perimeter's points with red within 3 px across it.
  const auto outlined = [&](const qixtest::Picture& p) {
    int hits = 0, points = 0;
    const auto probe = [&](int x, int y, bool horizontal) {
      ++points;
      for (int d = -3; d <= 3; ++d) {
        const int px = horizontal ? x : x + d, py = horizontal ? y + d : y;
        if (px >= 0 && py >= 0 && px < p.width && py < p.height && red(p.At(px, py))) {
          ++hits;
          return;
        }
      }
    };
    for (int x = x0 + 10; x < x1 - 10; x += 4) probe(x, y0, true), probe(x, y1, true);
    for (int y = y0 + 10; y < y1 - 10; y += 4) probe(x0, y, false), probe(x1, y, false);
    return points > 0 ? hits * 100 / points : 0;
  };
  const qixtest::Picture held = viewer->CaptureUntil([&](const qixtest::Picture& p) { return outlined(p) >= 80; });
  EXPECT_GE(outlined(held), 80);
  viewer->ButtonUp(3);
  const qixtest::Picture after = viewer->CaptureUntil([&](const qixtest::Picture& p) { return outlined(p) < 10; });
  EXPECT_LT(outlined(after), 10) << "the zoom rectangle did not fade";
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
