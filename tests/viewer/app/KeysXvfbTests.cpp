// Where the keys and the first clicks of the running viewer go, driven as
// a user drives it (xdotool) over a copy of a sample slide at scale 1: the
// pointer tool's keys reach the view again once a window was used and
// closed or the pointer came back to the slide, and the first key and the
// first click after a start are acted on.
#include "annotations/qixAnnotationState.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app/DrawingXvfbSupport.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvTopLevelWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The windows' stored places, clear of the part of the pane whose change
// tells a zoom.
constexpr int kWindowLeft = 40, kWindowTop = 40;
constexpr int kDetailsLeft = 700, kDetailsTop = 60;
constexpr int kRectangleX = 17, kRectangleY = 186;  // the toolbar's rectangle button

bool KeysNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// A window's title bar (#2b3440): the longest run of its colour in one row
// just below the window's top; the row is returned too.
int KeysTitleRun(const qixtest::Picture& p, int left, int top, int* atRow = nullptr)
{
  int best = 0;
  for (int y = std::max(0, top - 2); y < std::min(p.height, top + 40); ++y) {
    int run = 0;
    for (int x = std::max(0, left - 2); x < std::min(p.width, left + 420); ++x) {
      run = KeysNear(p.At(x, y), 0x2b, 0x34, 0x40, 8) ? run + 1 : 0;
      if (run > best) {
        best = run;
        if (atRow != nullptr) *atRow = y;
      }
    }
  }
  return best;
}

// The pane's lower right part, which no window of these tests covers.
qixtest::Picture ClearPart(const qixtest::Picture& p) { return p.Crop(760, 470, 480, 300); }

class KeysXvfb : public ::testing::Test {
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
  }

  void Store(const std::function<void(qixvSettingsManager&)>& write) { qixtest::StoreViewerSettings(*viewer, write); }
  void PlaceWindow(const char* name, int left, int top) { qixtest::PlaceViewerWindow(*viewer, name, left, top); }

  bool Start() { return viewer->Start({slide.string(), "-setscale", "1"}) && !viewer->WaitForWindow().empty(); }
  // Once the stained slide fills the pane: pink or purple over most of the
  // middle row (the loading picture's slide is far smaller).
  static bool Stained(const qixtest::Picture& p)
  {
    int n = 0;
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, p.height / 2);
      n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
    }
    return n > 400;
  }
  bool Open() { return Start() && Stained(viewer->CaptureUntil(Stained)); }

  // "+" (or "-") held a moment (the view zooms while it is down), as the
  // last input: whether the pane's clear part changes. The pointer stays
  // where it is. How far a hold zooms depends on the frames drawn while
  // it is down: on a quiet machine a few "+" in a row reach the greatest
  // scale, where a further one cannot change the view, so callers take
  // turns.
  testing::AssertionResult KeyZooms(bool in, const char* after)
  {
    const qixtest::Picture before = ClearPart(viewer->CaptureAtRest());
    viewer->Key(in ? "--delay 600 KP_Add" : "--delay 600 KP_Subtract");
    const auto zoomed = [&](const qixtest::Picture& p) { return ClearPart(p).CountDifferent(before, 24) > 20000; };
    if (zoomed(viewer->CaptureUntil(zoomed, 20))) return testing::AssertionSuccess();
    return testing::AssertionFailure() << (in ? "+" : "-") << " after " << after << " did not zoom";
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

// The annotation list open; from its row's menu the annotation's details
// closed with OK and the review settings closed again; a click on the row,
// then the settings window shown and closed; the image controls shown and
// hidden with I; a click on the row and the pointer back on the slide: each
// time "+" or "-" (in turns) zooms the view without a click on the slide
// first.
// (The UI library alone gives the keys back to the list, the window used
// before.)
TEST_F(KeysXvfb, ThePointerToolsKeysReachTheViewAfterAWindowWasUsed)
{
  PlaceWindow("annotationdetails", kDetailsLeft, kDetailsTop);
  PlaceWindow("reviewsettings", kDetailsLeft, kDetailsTop);
  PlaceWindow("settings", kDetailsLeft, kDetailsTop);
  PlaceWindow("imagecontrols", kDetailsLeft, kDetailsTop);
  PlaceWindow("annotationlist", kWindowLeft, kWindowTop);
  Store([](qixvSettingsManager& s) { s.SetSettingByName("annotations", "showannodetails", qixVariant(true)); });
  ASSERT_TRUE(Open()) << viewer->Output();
  const auto shown = [](int left, int top) {
    return [=](const qixtest::Picture& p) { return KeysTitleRun(p, left, top) >= 300; };
  };
  const auto details = shown(kDetailsLeft, kDetailsTop);
  const auto gone = [&] {
    return !details(viewer->CaptureUntil([&](const qixtest::Picture& p) { return !details(p); }));
  };

  // A rectangle to list, its details answered at once.
  viewer->Click(kRectangleX, kRectangleY);
  viewer->Drag(300, 300, 500, 420, 12);
  ASSERT_TRUE(details(viewer->CaptureUntil(details))) << "no details for the new rectangle";
  viewer->Key("g Return");
  ASSERT_TRUE(gone());
  viewer->Key("l");
  int title = 0;
  ASSERT_GE(KeysTitleRun(viewer->CaptureUntil(shown(kWindowLeft, kWindowTop)), kWindowLeft, kWindowTop, &title), 300)
      << "no annotation list";
  const int rowX = kWindowLeft + 110, rowY = title + 95;
  // The row's menu opens at the pointer: its items stand 32 px apart below
  // "Go to annotation", with separators before "Save as favourite", "Cut
  // annotation", "Guided review" and "Delete annotation".
  const auto menuItem = [&](int dy) {
    viewer->Click(rowX, rowY, 3);
    viewer->CaptureAtRest();
    viewer->Click(rowX + 80, rowY + dy);
  };

  struct Case {
    const char* name;
    std::function<bool()> use;
  };
  const Case cases[] = {
      {"OK in the details opened from the list's menu",
       [&] {
         menuItem(48);  // "Edit annotation"
         if (!details(viewer->CaptureUntil(details))) return false;
         viewer->Key("Return");
         return gone();
       }},
      {"the review settings opened from the list's menu and closed",
       [&] {
         menuItem(276);  // "Guided review"
         if (!details(viewer->CaptureUntil(details))) return false;
         viewer->Key("Escape");
         return gone();
       }},
      {"a click on the list's row, then the settings window shown and closed",
       [&] {
         viewer->Click(rowX, rowY);
         viewer->CaptureAtRest();
         viewer->Key("p");
         if (!details(viewer->CaptureUntil(details))) return false;
         viewer->Key("p");
         return gone();
       }},
      {"the image controls shown and hidden with their key",
       [&] {
         viewer->Key("i");
         if (!details(viewer->CaptureUntil(details))) return false;
         viewer->Key("i");
         return gone();
       }},
      {"a click on the list's row and the pointer back on the slide",
       [&] {
         viewer->Click(rowX, rowY);
         viewer->CaptureAtRest();
         viewer->PointAt(900, 600);
         return true;
       }},
  };
  bool in = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.use()) << "the window did not come or go";
    EXPECT_TRUE(KeyZooms(in, c.name));
    in = !in;
  }
  EXPECT_EQ(viewer->Stop(), 0);
}

// O given as soon as the window is mapped, while the slide still loads,
// opens the browser: the first key of a start is not lost. The key goes
// where the display's focus is, as a user's key does (the harness's own
// keys give the window the focus first).
TEST_F(KeysXvfb, TheFirstKeyAfterTheWindowIsMappedOpensTheBrowser)
{
  PlaceWindow("browse", kWindowLeft, kWindowTop);
  ASSERT_TRUE(viewer->Start({slide.string(), "-setscale", "1"})) << viewer->Output();
  const std::string mapped = "xdotool search --onlyvisible --classname '^" + ViewerWindowClassName(false) + "$'";
  ASSERT_EQ(std::system(("timeout 120 sh -c \"until " + mapped + " >/dev/null 2>&1; do sleep 0.01; done; xdotool key o\"").c_str()), 0);
  ASSERT_FALSE(viewer->WaitForWindow().empty());
  const auto browser = [](const qixtest::Picture& p) { return KeysTitleRun(p, kWindowLeft, kWindowTop) >= 300; };
  EXPECT_TRUE(browser(viewer->CaptureUntil(browser, 30))) << "O did not open the browser";
  EXPECT_EQ(viewer->Stop(), 0);
}

// The toolbar's rectangle button clicked as the first input once the
// slide has settled, then a drag: the drag draws a rectangle (stored at
// once), it does not pan the slide.
TEST_F(KeysXvfb, TheFirstClickAfterTheSlideSettlesChoosesTheRectangle)
{
  ASSERT_TRUE(Open()) << viewer->Output();
  viewer->CaptureAtRest();
  viewer->Click(kRectangleX, kRectangleY);
  viewer->Drag(300, 300, 500, 420, 12);
  std::size_t shapes = 0;
  qixtest::WaitUntil(
      [&] {
        std::unique_ptr<qixFileImage> image = OpenImage(slide.string());
        shapes = image ? image->LoadAnnotations().size() : 0;
        return shapes > 0;
      },
      std::chrono::seconds(30));
  EXPECT_EQ(shapes, 1u) << "the drag drew nothing";
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
