// The TMA window in the running viewer as a user works with it: Shift+T
// opens it over the slide, a new layout is named in its popup, the core
// size typed, a 5 x 5 grid asked for in the add-grid popup and set down
// with a click, the layout saved through the input box, the grids locked,
// the first core reached with "next" and three cores scored with F7. The
// window shows its scoring panel (as stored), the view the scored cores in
// the scored colour and the unscored ones in theirs, and the layout file
// under the temporary XDG_DATA_HOME holds the grid and passes xmllint.
#include "tests/common/TestData.h"
#include "tests/viewer/app/RunningViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The window where it opens first (window pixels at scale 1) and its
// controls.
const qixtest::PictureRect kWindow{60, 90, 330, 150};
constexpr int kNewLayoutX = 127, kNewLayoutY = 188;
constexpr int kAddGridX = 117, kAddGridY = 216;
constexpr int kSaveX = 283, kSaveY = 188;
constexpr int kSizeX = 204, kSizeY = 243;
constexpr int kLockX = 156, kLockY = 273;
constexpr int kNextX = 135, kNextY = 127;

bool IsTitleBar(const std::uint8_t* c) { return c[0] == 43 && c[1] == 52 && c[2] == 64; }
bool IsScored(const std::uint8_t* c) { return c[1] > 150 && c[0] < 80 && c[2] < 80; }
bool IsUnscored(const std::uint8_t* c) { return c[0] > 150 && c[1] < 60 && c[2] < 60; }
bool IsCaption(const std::uint8_t* c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; }
// The window's light toolbar strip under the popup's half-black blocker.
bool IsBlocker(const std::uint8_t* c) { return c[0] > 85 && c[0] < 140 && c[1] > 85 && c[1] < 140 && c[2] > 85 && c[2] < 140; }

int Count(const qixtest::Picture& p, int x0, int y0, int x1, int y1, bool (*kind)(const std::uint8_t*))
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += kind(p.At(x, y)) ? 1 : 0;
  return n;
}

std::string ReadText(const fs::path& file)
{
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Off until it holds on a loaded machine: with eight tests beside it the
// capture after the three F7 presses once showed the score-setup panel.
TEST(TmaXvfb, DISABLED_ALayoutIsMadeAndThreeCoresAreScoredWithF7)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  // A fresh home: a window left open or a view remembered by an earlier
  // run would change what the keys do.
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({testdata_path.string(), "-setscale", "1"})) << viewer.Output();
  ASSERT_FALSE(viewer.WaitForWindow().empty());
  const qixtest::PictureRect size = viewer.Geometry();
  const auto stained = [](const qixtest::Picture& p) {
    int n = 0;
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, p.height / 2);
      n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
    }
    return n > 200;
  };
  ASSERT_TRUE(stained(viewer.CaptureUntil(stained)));

  // Shift+T: the window's title bar.
  viewer.PointAt(size.width / 2, size.height / 2);
  viewer.Key("shift+t");
  // The title bar, and the grid panel once the slide's document reached
  // the window (the caption of "new layout").
  const auto opened = [](const qixtest::Picture& p) {
    return Count(p, 62, 92, 380, 108, IsTitleBar) > 1500 && Count(p, 80, 180, 175, 197, IsCaption) > 40;
  };
  qixtest::Picture shot = viewer.CaptureUntil(opened, 30);
  if (!opened(shot)) {
    viewer.Key("shift+t");  // the focus may have come after the key
    shot = viewer.CaptureUntil(opened, 30);
  }
  qixtest::WritePicture(shot, folder / "opened.png");
  ASSERT_TRUE(opened(shot)) << viewer.Log();

  // A new layout: the popup dims the window until it is confirmed.
  const auto dimmed = [](const qixtest::Picture& p) { return Count(p, 180, 114, 380, 134, IsBlocker) > 2500; };
  const auto clear = [&](const qixtest::Picture& p) { return !dimmed(p); };
  viewer.Click(kNewLayoutX, kNewLayoutY);
  ASSERT_TRUE(dimmed(viewer.CaptureUntil(dimmed, 30)));
  viewer.Key("s e r i e s 1 Return");
  ASSERT_TRUE(clear(viewer.CaptureUntil(clear, 30)));
  // "add grid" usable once the layout has its name.
  const auto named = [](const qixtest::Picture& p) { return Count(p, 80, 208, 150, 224, IsCaption) > 30; };
  ASSERT_TRUE(named(viewer.CaptureUntil(named, 30))) << viewer.Log();

  // Cores of 40 um, then a 5 x 5 grid set down at the view's centre.
  viewer.Click(kSizeX, kSizeY);
  viewer.Key("End BackSpace BackSpace BackSpace BackSpace 4 0 Tab");
  viewer.Click(kAddGridX, kAddGridY);
  ASSERT_TRUE(dimmed(viewer.CaptureUntil(dimmed, 30)));
  viewer.Key("Return");
  ASSERT_TRUE(clear(viewer.CaptureUntil(clear, 30)));
  const int cx = size.width / 2 + 150, cy = size.height / 2;
  viewer.PointAt(cx - 20, cy - 20);
  viewer.PointAt(cx, cy);
  const auto outlined = [&](const qixtest::Picture& p) {
    return Count(p, cx - 300, cy - 300, cx + 300, cy + 300, [](const std::uint8_t* c) {
             return c[0] < 40 && c[1] < 40 && c[2] < 40;
           }) > 3000;
  };
  ASSERT_TRUE(outlined(viewer.CaptureUntil(outlined, 30))) << viewer.Log();
  viewer.Click(cx, cy);

  // Saved under its name through the input box: the file holds the grid.
  viewer.Click(kSaveX, kSaveY);
  const fs::path layout = folder / "run" / "home" / ".local" / "share" / "Veltrane" / "QIX.view" / "tma" / "series1.tmap";
  // The input box, centred, with the layout's name: its "ok".
  const int okX = size.width / 2 - 62, okY = size.height / 2 + 27;
  const auto asked = [&](const qixtest::Picture& p) {
    return Count(p, size.width / 2 - 150, okY - 75, size.width / 2 + 150, okY - 55, IsTitleBar) > 1500;
  };
  ASSERT_TRUE(asked(viewer.CaptureUntil(asked, 30))) << viewer.Log();
  viewer.Click(okX, okY);
  ASSERT_TRUE(qixtest::WaitUntil([&] { return ReadText(layout).find("<grid>") != std::string::npos; }))
      << viewer.Log();
  EXPECT_EQ(std::system(("xmllint --noout '" + layout.string() + "'").c_str()), 0);

  // Locked, the first core reached, three cores scored with F7.
  viewer.Click(kLockX, kLockY);
  viewer.Click(kNextX, kNextY);
  const auto zoomedIn = [](const qixtest::Picture& p) { return Count(p, 0, 0, p.width, p.height, IsUnscored) > 2000; };
  ASSERT_TRUE(zoomedIn(viewer.CaptureUntil(zoomedIn, 30))) << viewer.Log();
  for (int i = 0; i < 3; ++i) viewer.Key("F7");
  viewer.PointAt(size.width / 2, size.height - 40);  // no tooltip over the window
  const auto scored = [](const qixtest::Picture& p) { return Count(p, 0, 0, p.width, p.height, IsScored) > 500; };
  shot = viewer.CaptureUntil(scored);
  // The same twice in a row: the view has come to rest on the fourth core.
  qixtest::Picture settled = viewer.Capture();
  qixtest::WaitUntil([&] {
    const qixtest::Picture next = viewer.Capture();
    const bool same = next.CountDifferent(settled) == 0;
    settled = next;
    return same;
  });
  qixtest::WritePicture(settled, folder / "scored.png");
  EXPECT_GT(Count(settled, 0, 0, settled.width, settled.height, IsScored), 500) << "a scored core";
  EXPECT_GT(Count(settled, 0, 0, settled.width, settled.height, IsUnscored), 500) << "unscored cores";
  EXPECT_TRUE(qixtest::MatchesStoredPicture(settled, kWindow, qixtest::StoredPicture("tmascoring.png")));
  EXPECT_EQ(viewer.Stop(), 0);
}
