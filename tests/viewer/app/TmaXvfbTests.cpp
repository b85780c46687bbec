// The TMA window in the running viewer as a user works with it: Shift+T
// opens it over the slide, a new layout is named in its popup, the core
// size typed, a 5 x 5 grid asked for in the add-grid popup and set down
// with a click, the layout saved through the input box, the grids locked,
// the first core reached with "next" and three cores scored with F7. The
// window shows its scoring panel (as stored); zoomed out, the view shows
// all 25 outlines where the layout file's corners put them, the scored
// cores in the scored colour, the unscored ones in theirs and the current
// one without its marker (as stored); the layout file under the temporary
// XDG_DATA_HOME holds the grid and passes xmllint.
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <fstream>
#include <sstream>
#include <vector>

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

// The toolbar's progress text where the window opens.
const qixtest::PictureRect kProgress{330, 118, 55, 18};
// The slide's resolution (0.499 um per pixel) and the view's scale (image
// pixels per screen pixel, "-setscale") once the whole grid is to be seen.
constexpr double kNmPerPixel = 499.0;
constexpr double kOverview = 3.0;

std::string FormatScale(double scale)
{
  std::ostringstream text;
  text << scale;
  return text.str();
}

struct Centre {
  double x = 0, y = 0;
};

// The 5 x 5 cores' centres (nanometres, row by row) between the four fixed
// corners of the layout file's grid: a row's first and last core on the
// left and on the right column's line between its corners, the cores of
// the row evenly between them.
std::vector<Centre> CoreCentres(const std::string& layout)
{
  const std::regex fix(R"(<cell>\s*<x>(\d+)</x>\s*<y>(\d+)</y>\s*</cell>\s*<coord>\s*<x>(-?\d+)</x>\s*<y>(-?\d+)</y>)");
  std::map<std::pair<int, int>, Centre> corners;
  for (auto it = std::sregex_iterator(layout.begin(), layout.end(), fix); it != std::sregex_iterator(); ++it)
    corners[{std::stoi((*it)[1]), std::stoi((*it)[2])}] = {std::stod((*it)[3]), std::stod((*it)[4])};
  std::vector<Centre> centres;
  if (corners.size() != 4 || corners.count({0, 0}) == 0 || corners.count({4, 4}) == 0) return centres;
  const Centre a = corners[{0, 0}], b = corners[{4, 0}], c = corners[{0, 4}], d = corners[{4, 4}];
  for (int r = 0; r < 5; ++r) {
    const double v = r / 4.0;
    const Centre first{a.x + (c.x - a.x) * v, a.y + (c.y - a.y) * v};
    const Centre last{b.x + (d.x - b.x) * v, b.y + (d.y - b.y) * v};
    for (int col = 0; col < 5; ++col) {
      const double u = col / 4.0;
      centres.push_back({first.x + (last.x - first.x) * u, first.y + (last.y - first.y) * u});
    }
  }
  return centres;
}

bool IsTitleBar(const std::uint8_t* c) { return c[0] == 43 && c[1] == 52 && c[2] == 64; }
bool IsScored(const std::uint8_t* c) { return c[1] > 150 && c[0] < 80 && c[2] < 80; }
bool IsUnscored(const std::uint8_t* c) { return c[0] > 150 && c[1] < 60 && c[2] < 60; }
// A usable toolbar button's dark icon.
bool IsButton(const std::uint8_t* c) { return c[0] < 120 && c[1] < 120 && c[2] < 120; }
bool IsCaption(const std::uint8_t* c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; }
// The window's light toolbar strip under the popup's half-black blocker.
bool IsBlocker(const std::uint8_t* c) { return c[0] > 85 && c[0] < 140 && c[1] > 85 && c[1] < 140 && c[2] > 85 && c[2] < 140; }

int TmaCount(const qixtest::Picture& p, int x0, int y0, int x1, int y1, bool (*kind)(const std::uint8_t*))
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

TEST(TmaXvfb, ALayoutIsMadeAndThreeCoresAreScoredWithF7)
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
    return TmaCount(p, 62, 92, 380, 108, IsTitleBar) > 1500 && TmaCount(p, 80, 180, 175, 197, IsCaption) > 40;
  };
  qixtest::Picture shot = viewer.CaptureUntil(opened, 30);
  if (!opened(shot)) {
    viewer.Key("shift+t");  // the focus may have come after the key
    shot = viewer.CaptureUntil(opened, 30);
  }
  qixtest::WritePicture(shot, folder / "opened.png");
  ASSERT_TRUE(opened(shot)) << viewer.Log();

  // A new layout: the popup dims the window until it is confirmed.
  const auto dimmed = [](const qixtest::Picture& p) { return TmaCount(p, 180, 114, 380, 134, IsBlocker) > 2500; };
  const auto clear = [&](const qixtest::Picture& p) { return !dimmed(p); };
  viewer.Click(kNewLayoutX, kNewLayoutY);
  ASSERT_TRUE(dimmed(viewer.CaptureUntil(dimmed, 30)));
  viewer.Key("s e r i e s 1 Return");
  ASSERT_TRUE(clear(viewer.CaptureUntil(clear, 30)));
  // "add grid" usable once the layout has its name.
  const auto named = [](const qixtest::Picture& p) { return TmaCount(p, 80, 208, 150, 224, IsCaption) > 30; };
  ASSERT_TRUE(named(viewer.CaptureUntil(named, 30))) << viewer.Log();

  // 40 um typed (the box keeps it at its 100 um least: cores of radius
  // 50,000 nm), then a 5 x 5 grid set down right of the view's centre.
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
    return TmaCount(p, cx - 300, cy - 300, cx + 300, cy + 300, [](const std::uint8_t* c) {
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
    return TmaCount(p, size.width / 2 - 150, okY - 75, size.width / 2 + 150, okY - 55, IsTitleBar) > 1500;
  };
  ASSERT_TRUE(asked(viewer.CaptureUntil(asked, 30))) << viewer.Log();
  viewer.Click(okX, okY);
  ASSERT_TRUE(qixtest::WaitUntil([&] { return ReadText(layout).find("<grid>") != std::string::npos; }))
      << viewer.Log();
  EXPECT_EQ(std::system(("xmllint --noout '" + layout.string() + "'").c_str()), 0);
  EXPECT_NE(ReadText(layout).find("<radius>50000</radius>"), std::string::npos) << "the 100 um least";

  // Locked, the first core reached: the scoring panel, the only state in
  // which the toolbar's "previous" is usable. The three keys wait for it;
  // pressed in score setup they would be ignored.
  viewer.Click(kLockX, kLockY);
  viewer.Click(kNextX, kNextY);
  const auto scoring = [](const qixtest::Picture& p) { return TmaCount(p, 95, 118, 115, 137, IsButton) > 15; };
  ASSERT_TRUE(scoring(viewer.CaptureUntil(scoring, 60))) << viewer.Log();
  for (int i = 0; i < 3; ++i) viewer.Key("F7");
  viewer.PointAt(size.width / 2, size.height - 40);  // no tooltip over the window
  // Captures until the condition holds on a capture equal to the one
  // before: the view at rest.
  const auto restingUntil = [&](const std::function<bool(const qixtest::Picture&)>& condition) {
    qixtest::Picture last;
    return viewer.CaptureUntil([&](const qixtest::Picture& p) {
      const bool rest = !last.Empty() && p.CountDifferent(last) == 0;
      last = p;
      return rest && condition(p);
    });
  };
  // Every key taken: the toolbar counts the fourth core ("4 / 25" as
  // stored) and the window shows its scoring panel as stored.
  const qixtest::Picture stored = qixtest::ReadPicture(qixtest::StoredPicture("tmascoring.png"));
  ASSERT_FALSE(stored.Empty());
  const auto onFourth = [&](const qixtest::Picture& p) {
    return p.Crop(kProgress.x, kProgress.y, kProgress.width, kProgress.height)
               .CountDifferent(stored.Crop(kProgress.x - kWindow.x, kProgress.y - kWindow.y, kProgress.width,
                                           kProgress.height),
                               40) <= 3;
  };
  const qixtest::Picture settled = restingUntil([&](const qixtest::Picture& p) {
    return onFourth(p) && qixtest::MatchesStoredPicture(p, kWindow, qixtest::StoredPicture("tmascoring.png"));
  });
  qixtest::WritePicture(settled, folder / "scored.png");
  ASSERT_TRUE(onFourth(settled)) << viewer.Log();
  EXPECT_TRUE(qixtest::MatchesStoredPicture(settled, kWindow, qixtest::StoredPicture("tmascoring.png")));

  // The whole grid in view, still centred on the fourth core: each core's
  // outline at the centre its grid's corners in the layout file give, the
  // first three in the scored colour, the fourth without its marker (the
  // core being scored is seen as it is), the rest in the unscored colour.
  ASSERT_EQ(viewer.HandOver({"-setscale", FormatScale(kOverview)}), 0);
  // The pointer beside the grid: no core is hovered (magenta, with its tag).
  viewer.PointAt(size.width - 250, size.height / 2);
  const std::vector<Centre> centres = CoreCentres(ReadText(layout));
  ASSERT_EQ(centres.size(), 25u) << ReadText(layout);
  const double cx4 = size.width / 2.0, cy4 = size.height / 2.0;
  const auto screen = [&](std::size_t core, double& x, double& y) {
    x = cx4 + (centres[core].x - centres[3].x) / kNmPerPixel / kOverview;
    y = cy4 + (centres[core].y - centres[3].y) / kNmPerPixel / kOverview;
  };
  const double radius = 50000.0 / kNmPerPixel / kOverview;
  // Of 16 rays from the centre, how many meet the colour within 3 px of
  // the outline.
  const auto rays = [&](const qixtest::Picture& p, double x, double y, bool (*kind)(const std::uint8_t*)) {
    int hits = 0;
    for (int a = 0; a < 16; ++a) {
      const double angle = a * 3.14159265358979 / 8;
      bool hit = false;
      for (double r = radius - 3; r <= radius + 3 && !hit; r += 0.5) {
        const int px = static_cast<int>(std::lround(x + r * std::cos(angle)));
        const int py = static_cast<int>(std::lround(y + r * std::sin(angle)));
        hit = px >= 0 && py >= 0 && px < p.width && py < p.height && kind(p.At(px, py));
      }
      hits += hit ? 1 : 0;
    }
    return hits;
  };
  const auto drawnAsScored = [&](const qixtest::Picture& p) {
    for (std::size_t core = 0; core < centres.size(); ++core) {
      double x = 0, y = 0;
      screen(core, x, y);
      if (core == 3) {
        if (rays(p, x, y, IsScored) + rays(p, x, y, IsUnscored) > 2) return false;
      } else if (rays(p, x, y, core < 3 ? IsScored : IsUnscored) < 12) {
        return false;
      }
    }
    return true;
  };
  double left = 0, top = 0, right = 0, bottom = 0;
  screen(0, left, top);
  screen(24, right, bottom);
  const int margin = static_cast<int>(radius) + 8;
  const qixtest::PictureRect grid{static_cast<int>(left) - margin, static_cast<int>(top) - margin,
                                  static_cast<int>(right - left) + 2 * margin,
                                  static_cast<int>(bottom - top) + 2 * margin};
  const qixtest::Picture overview = restingUntil([&](const qixtest::Picture& p) {
    return drawnAsScored(p) && qixtest::MatchesStoredPicture(p, grid, qixtest::StoredPicture("tmagrid-scoring.png"));
  });
  qixtest::WritePicture(overview, folder / "overview.png");
  EXPECT_TRUE(drawnAsScored(overview)) << "see overview.png";
  EXPECT_TRUE(qixtest::MatchesStoredPicture(overview, grid, qixtest::StoredPicture("tmagrid-scoring.png")));
  EXPECT_EQ(viewer.Stop(), 0);
}

// Without a slide the window says that no image is open (one line), not
// that the slide cannot carry grids (two lines). With the slide: a grid
// asked for in the add-grid popup is placed after a click on its "Add";
// scored at 40x, the current core (seen without its marker) is centred
// in the view, its neighbours left and right at equal distances; and
// Shift+T closes the window while its score field has the focus.
TEST(TmaXvfb, NoImageFirstThenAddByAClickCentredCoresAt40xAndShiftTFromTheScoreField)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  const qixtest::PictureRect size = viewer.Geometry();
  viewer.PointAt(size.width / 2, size.height / 2);
  viewer.Key("o");  // the browser of a start without a slide goes
  const auto titled = [](const qixtest::Picture& p) { return TmaCount(p, 62, 92, 380, 108, IsTitleBar) > 1500; };
  // Text on the window's light ground in a line of the panel.
  const auto line = [](const qixtest::Picture& p, int y) {
    const auto light = [](const std::uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    const auto text = [](const std::uint8_t* c) { return c[0] < 160 && c[1] < 160 && c[2] < 170; };
    return TmaCount(p, 66, y, 384, y + 12, light) > 2000 && TmaCount(p, 66, y, 384, y + 12, text) > 30;
  };
  const auto noImage = [&](const qixtest::Picture& p) { return titled(p) && line(p, 163) && !line(p, 179); };
  qixtest::Picture shot = viewer.KeyUntil("shift+t", noImage);
  qixtest::WritePicture(shot, folder / "noimage.png");
  ASSERT_TRUE(titled(shot)) << viewer.Log();
  EXPECT_TRUE(noImage(shot)) << "one line: no image is open; see noimage.png";

  // The slide: the grid panel.
  ASSERT_EQ(viewer.HandOver({testdata_path.string()}), 0);
  const auto panel = [](const qixtest::Picture& p) { return TmaCount(p, 80, 180, 175, 197, IsCaption) > 40; };
  ASSERT_TRUE(panel(viewer.CaptureUntil(panel))) << viewer.Log();
  const auto dimmed = [](const qixtest::Picture& p) { return TmaCount(p, 180, 114, 380, 134, IsBlocker) > 2500; };
  const auto clear = [&](const qixtest::Picture& p) { return !dimmed(p); };
  viewer.Click(kNewLayoutX, kNewLayoutY);
  ASSERT_TRUE(dimmed(viewer.CaptureUntil(dimmed, 30)));
  viewer.Key("s e r i e s 2 Return");
  ASSERT_TRUE(clear(viewer.CaptureUntil(clear, 30)));
  const auto named = [](const qixtest::Picture& p) { return TmaCount(p, 80, 208, 150, 224, IsCaption) > 30; };
  ASSERT_TRUE(named(viewer.CaptureUntil(named, 30))) << viewer.Log();
  viewer.Click(kSizeX, kSizeY);
  viewer.Key("End BackSpace BackSpace BackSpace BackSpace 1 0 0 Tab");
  viewer.Click(kAddGridX, kAddGridY);
  ASSERT_TRUE(dimmed(viewer.CaptureUntil(dimmed, 30)));
  // The popup's "Add", below its two rows.
  viewer.Click(108, 220);
  shot = viewer.CaptureUntil(clear, 30);
  qixtest::WritePicture(shot, folder / "added.png");
  ASSERT_TRUE(clear(shot)) << "the click on Add closes the popup; see added.png";
  const int cx = size.width / 2, cy = size.height / 2;
  viewer.PointAt(cx - 20, cy - 20);
  viewer.PointAt(cx, cy);
  const auto outlined = [&](const qixtest::Picture& p) {
    return TmaCount(p, cx - 200, cy - 200, cx + 200, cy + 200, [](const std::uint8_t* c) {
             return c[0] < 40 && c[1] < 40 && c[2] < 40;
           }) > 1500;
  };
  shot = viewer.CaptureUntil(outlined, 30);
  ASSERT_TRUE(outlined(shot)) << "the new grid follows the pointer" << viewer.Log();
  viewer.Click(cx, cy);

  // Locked, the first core, then 40x and the second core.
  viewer.Click(kLockX, kLockY);
  viewer.Click(kNextX, kNextY);
  const auto scoring = [](const qixtest::Picture& p) { return TmaCount(p, 95, 118, 115, 137, IsButton) > 15; };
  ASSERT_TRUE(scoring(viewer.CaptureUntil(scoring, 60))) << viewer.Log();
  ASSERT_EQ(viewer.HandOver({"-setscale", "0.5"}), 0);
  viewer.Click(kNextX, kNextY);
  viewer.PointAt(size.width / 2, size.height - 40);
  // 100 um cores at 0.499 um per pixel and 2 screen pixels per image pixel.
  const double radius = 50000.0 / 499.0 * 2.0;
  // The unscored outlines met on the view's middle row, left and right of
  // the centre: the nearest outline pixel on each side.
  const auto sides = [&](const qixtest::Picture& p, int& left, int& right) {
    left = right = -1;
    for (int x = cx; x >= 0 && left < 0; --x) left = IsUnscored(p.At(x, cy)) ? x : -1;
    for (int x = cx; x < p.width && right < 0; ++x) right = IsUnscored(p.At(x, cy)) ? x : -1;
  };
  const auto centred = [&](const qixtest::Picture& p) {
    int left = 0, right = 0;
    sides(p, left, right);
    return left >= 0 && right >= 0 && std::abs((cx - left) - (right - cx)) <= 6 && cx - left > radius * 0.8;
  };
  qixtest::Picture last;
  shot = viewer.CaptureUntil([&](const qixtest::Picture& p) {
    const bool rest = !last.Empty() && p.CountDifferent(last) == 0;
    last = p;
    return rest && centred(p);
  });
  qixtest::WritePicture(shot, folder / "centred.png");
  int left = 0, right = 0;
  sides(shot, left, right);
  EXPECT_TRUE(centred(shot)) << "neighbours at " << left << " and " << right << " about " << cx << "; see centred.png";

  // The score field focused (its list opened and an option chosen), then
  // Shift+T: the window goes.
  viewer.Click(260, 184);
  viewer.Click(200, 246);
  viewer.PointAt(size.width / 2, size.height - 40);
  viewer.Key("shift+t");
  shot = viewer.CaptureUntil([&](const qixtest::Picture& p) { return !titled(p); }, 30);
  qixtest::WritePicture(shot, folder / "closed.png");
  EXPECT_FALSE(titled(shot)) << "Shift+T from the score field closes the window; see closed.png";
  EXPECT_EQ(viewer.Stop(), 0);
}
