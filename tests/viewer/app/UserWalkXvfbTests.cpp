// The built viewer walked as a user walks it (xvfb-run, xdotool, import),
// on a copy of a sample slide in a folder of the test's own: the tab strip
// ends its slide fully shown or fully hidden, a saved layout of two windows
// shows the slide asked for in the front window, and a side-car file and a
// script open from the command line.
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "platform/registry/Registry.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using qixtest::Picture;
using qixtest::RunningViewer;

// Pixels of stained tissue: clearly redder and bluer than green, as the
// sample slide's pink and purple are; the viewer's own chrome and an empty
// pane are grey.
long TissuePixels(const Picture& picture)
{
  long count = 0;
  for (int y = 0; y < picture.height; y += 2)
    for (int x = 0; x < picture.width; x += 2) {
      const std::uint8_t* p = picture.At(x, y);
      if (p[0] > p[1] + 25 && p[2] > p[1] + 15) ++count;
    }
  return count;
}

bool ShowsTissue(const Picture& picture)
{
  return !picture.Empty() && TissuePixels(picture) > static_cast<long>(picture.width) * picture.height / 4 / 20;
}

class UserWalk : public testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder / "slides");
  }
  // A copy of the sample slide in the test's folder.
  fs::path CopySlide(const fs::path& sample)
  {
    const fs::path slide = folder / "slides" / "CMU-1-Small-Region.svs";
    fs::copy_file(sample, slide, fs::copy_options::overwrite_existing);
    return slide;
  }

  fs::path folder;
};

// ---------------------------------------------------------------------------
// The tab strip's auto-hide

// The strip's height in the capture: 40 dp at scale 1 and the line below.
constexpr int kStripRows = 41;

// Pixels of the strip's rows that are none of the slide's: the strip is
// drawn in dark greys, the slide's glass and tissue are light. The main
// toolbar's column at the left (its dark icons) is left out.
constexpr int kToolbarColumns = 48;

long DarkPixelsInRows(const Picture& picture, int top, int rows)
{
  long count = 0;
  for (int y = top; y < top + rows && y < picture.height; ++y)
    for (int x = kToolbarColumns; x < picture.width; ++x) {
      const std::uint8_t* p = picture.At(x, y);
      if (p[0] < 90 && p[1] < 90 && p[2] < 90) ++count;
    }
  return count;
}

TEST_F(UserWalk, TheTabStripEndsItsSlideFullyShownOrFullyHidden)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path slide = CopySlide(testdata_path);
  RunningViewer viewer(folder / "run");
  // The widget column, the magnifier and the label and title tags stand in
  // the strip's rows: left out.
  platform::registry::SetStoreFolder(viewer.ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    settings.SetSettingByName("widgets", "show", qixVariant(false));
    settings.SetSettingByName("magnifier", "show", qixVariant(false));
    settings.SetSettingByName("label", "show", qixVariant(0));
    settings.SetSettingByName("titetag", "show", qixVariant(0));
  }
  platform::registry::SetStoreFolder({});
  ASSERT_TRUE(viewer.Start({slide.string()}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  const qixtest::PictureRect size = viewer.Geometry();
  const int middleX = size.width / 2, middleY = size.height / 2;
  viewer.PointAt(middleX, middleY);
  ASSERT_TRUE(ShowsTissue(viewer.CaptureUntil(ShowsTissue))) << "the slide is not shown";

  // Hidden: no row of the strip's band holds the strip's dark pixels.
  const auto hidden = [&](const Picture& p) { return DarkPixelsInRows(p, 0, kStripRows) < p.width / 20; };
  // Waits until the strip's rows stay as they are over two captures, on the
  // expected side (shown: some strip pixels; hidden: none), then compares
  // them with the stored picture of the whole strip, or checks that no
  // strip pixel is left. A strip stopped half way fails either way.
  const auto expectEnd = [&](const char* step, const char* stored) {
    SCOPED_TRACE(step);
    Picture last;
    const Picture end = viewer.CaptureUntil(
        [&](const Picture& p) {
          const bool settled = !last.Empty() && p.Crop(0, 0, p.width, kStripRows)
                                                        .CountDifferent(last.Crop(0, 0, last.width, kStripRows)) == 0;
          last = p;
          return settled && (stored != nullptr) != hidden(p);
        },
        30);
    WritePicture(end, folder / (std::string(step) + ".png"));
    if (stored != nullptr && hidden(end))
      ADD_FAILURE() << "the strip did not come in";
    else if (stored != nullptr)
      EXPECT_TRUE(qixtest::MatchesStoredPicture(end, {0, 0, end.width, kStripRows}, qixtest::StoredPicture(stored)));
    else
      EXPECT_TRUE(hidden(end)) << DarkPixelsInRows(end, 0, kStripRows) << " dark pixels in the strip's rows";
  };

  // The slide's tab with the pointer in the middle: the strip is away.
  expectEnd("slide", nullptr);
  // A new empty tab shows the strip; switching back to the slide hides it.
  viewer.Key("ctrl+t");
  expectEnd("new-tab", "strip-new-tab.png");
  viewer.Key("ctrl+Tab");
  expectEnd("switched-back", nullptr);
  // The pointer at the top edge brings the strip in, a right-click menu
  // below leaves it out again; a click beside the menu closes it (while
  // the modal menu is open, the top edge brings nothing in).
  viewer.PointAt(middleX, 2);
  expectEnd("top-edge", "strip-slide-tab.png");
  viewer.Click(middleX, middleY, 3);
  expectEnd("right-click-menu", nullptr);
  viewer.Click(middleX / 2, middleY + 150);
  viewer.PointAt(middleX, 2);
  expectEnd("top-edge-again", "strip-slide-tab.png");
  viewer.Key("ctrl+Tab");
  expectEnd("ctrl-tab-at-top", "strip-new-tab.png");

  EXPECT_EQ(viewer.Stop(), 0);
}

// ---------------------------------------------------------------------------
// Start-up with a saved layout of two windows

TEST_F(UserWalk, ASavedLayoutOfTwoWindowsShowsTheSlideInTheFrontWindow)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path slide = CopySlide(testdata_path);
  RunningViewer viewer(folder / "run");
  // A first run: Ctrl+N opens a second window, "exit" saves both.
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  viewer.Key("ctrl+n");
  ASSERT_FALSE(viewer.WaitForWindow(2).empty()) << "Ctrl+N made no second window";
  ASSERT_EQ(viewer.Stop(), 0);

  ASSERT_TRUE(viewer.Start({slide.string()}));
  ASSERT_FALSE(viewer.WaitForWindow(2).empty()) << "the saved layout's two windows are not shown";
  // The window in front (the last in the stacking order) shows the slide.
  Picture front;
  const bool shown = qixtest::WaitUntil(
      [&] {
        viewer.UseWindow(viewer.Windows().back());
        front = viewer.Capture();
        return ShowsTissue(front);
      },
      std::chrono::seconds(60));
  WritePicture(front, folder / "front.png");
  EXPECT_TRUE(shown) << "the front window does not show the slide (" << TissuePixels(front) << " tissue pixels)";
  EXPECT_EQ(viewer.Stop(), 0);
}

// ---------------------------------------------------------------------------
// Opening side-car files and scripts from the command line

// A side-car file with one closed green outline around most of the slide
// (2220 x 2967 pixels).
void WriteSideCar(const fs::path& file)
{
  std::ofstream out(file, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<annotations>\n"
         "<qixviewstate id=\"1\"><title>Outline</title><details/><coordformat>pixels</coordformat>"
         "<scale>1.000000</scale><x>1110</x><y>1483</y><z>0</z><showtitle>0</showtitle>"
         "<showhistogram>0</showhistogram><showlineprofile>0</showlineprofile>"
         "<annotation type=\"freehand\" displayname=\"AnnotateFreehand\" color=\"#00ff00\">"
         "<measuretype>0</measuretype><closed>1</closed><pointlist>";
  for (const auto& [x, y] : {std::pair{300, 300}, std::pair{1900, 300}, std::pair{1900, 2600}, std::pair{300, 2600}})
    out << "<point><x>" << x << "</x><y>" << y << "</y></point>";
  out << "</pointlist></annotation></qixviewstate>\n</annotations>\n";
}

long GreenPixels(const Picture& picture)
{
  long count = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.At(x, y);
      if (p[1] > 180 && p[0] < 100 && p[2] < 100) ++count;
    }
  return count;
}

TEST_F(UserWalk, TheSideCarFileOnTheCommandLineOpensTheSlideWithItsAnnotations)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path slide = CopySlide(testdata_path);
  WriteSideCar(slide.string() + ".qixa");
  {
    // ("-open" with a side-car file goes the same way: the URL-kinds table
    // of the placing tests.)
    RunningViewer viewer(folder / "bare");
    // Started in the slide's folder with the relative name, as a user types it.
    const fs::path previous = fs::current_path();
    fs::current_path(slide.parent_path());
    const bool started = viewer.Start({"CMU-1-Small-Region.svs.qixa"});
    fs::current_path(previous);
    ASSERT_TRUE(started);
    ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
    viewer.PointAt(5, viewer.Geometry().height / 2);
    const Picture shot = viewer.CaptureUntil([](const Picture& p) { return ShowsTissue(p) && GreenPixels(p) > 1000; });
    WritePicture(shot, viewer.Folder() / "shown.png");
    EXPECT_TRUE(ShowsTissue(shot)) << "the slide is not shown";
    // The outline's four sides at the fitted scale: well over a thousand
    // pixels of its colour.
    EXPECT_GT(GreenPixels(shot), 1000) << "the annotations are not shown";
    EXPECT_EQ(viewer.Log().find("not supported"), std::string::npos) << viewer.Log();
    EXPECT_EQ(viewer.Stop(), 0);
  }
}

TEST_F(UserWalk, AScriptOpenedWithTheOpenWordSetsTheScaleAndExportsTheScreen)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path slide = CopySlide(testdata_path);
  const fs::path fitted = folder / "fitted.png", scaled = folder / "scaled.png";
  const fs::path script = folder / "slides" / "s.qixvs";
  std::ofstream(script) << "-open CMU-1-Small-Region.svs\n-exportscreen \"" << fitted.string()
                        << "\"\n-setscale 1 -go 0\n-exportscreen \"" << scaled.string() << "\"\n";
  RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({"-open", script.string()}));
  ASSERT_TRUE(qixtest::WaitUntil([&] { return fs::exists(scaled) && fs::file_size(scaled) > 0; },
                                 std::chrono::seconds(120)))
      << viewer.Log();
  EXPECT_EQ(viewer.Stop(), 0);
  const Picture a = qixtest::ReadPicture(fitted), b = qixtest::ReadPicture(scaled);
  ASSERT_FALSE(a.Empty());
  ASSERT_FALSE(b.Empty());
  EXPECT_TRUE(ShowsTissue(a));
  EXPECT_TRUE(ShowsTissue(b));
  // At scale 1 the view shows a part of the slide magnified: most pixels
  // differ from the fitted view.
  EXPECT_GT(b.CountDifferent(a, 24), static_cast<long>(b.width) * b.height / 3);
}

}  // namespace
