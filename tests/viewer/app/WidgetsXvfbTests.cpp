// The widget column and the magnifier in the running viewer: switched on
// with the toolbar's buttons, the column stands at the pane's right edge,
// the magnifier shows the slide's own pixels at its scale (python3-openslide
// as the reference), its copy on the clipboard is the same picture, and the
// key T hides the column again.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The show/hide section of the toolbar (window pixels).
constexpr int kMagnifierButtonX = 17, kMagnifierButtonY = 652;
constexpr int kWidgetsButtonX = 17, kWidgetsButtonY = 685;

// The widgets' background (a dark slate, slightly see-through).
bool IsWidgetColour(const std::uint8_t* c) { return c[0] < 110 && c[1] < 110 && c[2] < 120 && c[2] >= c[0]; }
bool IsWhite(const std::uint8_t* c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// Rows of the column x (from y 50, below where the tab strip may show, to
// 400) in the widgets' colour.
int ColumnRows(const qixtest::Picture& p, int x)
{
  int n = 0;
  for (int y = 50; y < std::min(400, p.height); ++y) n += IsWidgetColour(p.At(x, y)) ? 1 : 0;
  return n;
}

// The magnifier's white frame: the bounding box of pure white pixels in the
// top right part of the picture left of the column.
qixtest::PictureRect FindFrame(const qixtest::Picture& p)
{
  int left = p.width, top = p.height, right = -1, bottom = -1;
  for (int y = 0; y < p.height / 2; ++y)
    for (int x = p.width / 2; x < p.width - 80; ++x)
      if (IsWhite(p.At(x, y))) {
        // Only runs of white (the frame's edges), not single bright pixels.
        if (x + 5 < p.width && !(IsWhite(p.At(x + 1, y)) && IsWhite(p.At(x + 5, y))) &&
            !(y + 5 < p.height && IsWhite(p.At(x, y + 1)) && IsWhite(p.At(x, y + 5))))
          continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < left) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

double MeanAbsoluteDifference(const qixtest::Picture& a, const qixtest::Picture& b)
{
  if (a.width != b.width || a.height != b.height || a.Empty()) return 255.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / static_cast<double>(a.rgb.size());
}

class WidgetsXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    slide = testdata_path;
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
  }

  void Store(const std::function<void(qixvSettingsManager&)>& write)
  {
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      write(settings);
    }
    platform::registry::SetStoreFolder({});
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(WidgetsXvfb, ToolbarButtonsShowTheColumnAndTheMagnifierAndTShidesTheColumn)
{
  // Both start off; the grid is on, so its widget joins the column.
  Store([](qixvSettingsManager& s) {
    s.SetSettingByName("widgets", "show", qixVariant(false));
    s.SetSettingByName("magnifier", "show", qixVariant(false));
    s.SetSettingByName("grid", "show", qixVariant(true));
    s.SetSettingByName("magnifier", "scale", qixVariant(2));
    // The overview map and the tags are not part of this picture.
    s.SetSettingByName("map", "show", qixVariant(false));
    s.SetSettingByName("label", "show", qixVariant(0));
    s.SetSettingByName("titetag", "show", qixVariant(0));
  });
  ASSERT_TRUE(viewer->Start({slide.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  // The slide replaces the loading screen (whose picture is pink too).
  ASSERT_TRUE(viewer->WaitForLog("Returned a replacement document")) << viewer->Log();
  const auto stained = [](const qixtest::Picture& p) {
    if (p.At(p.width - 10, 100)[0] < 200) return false;
    int n = 0;
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, p.height / 2);
      n += c[0] > c[1] + 30 && c[2] > c[1] + 10 ? 1 : 0;
    }
    return n > 100;
  };
  const qixtest::Picture before = viewer->CaptureUntil(stained);
  ASSERT_TRUE(stained(before));
  const int edge = before.width - 10;
  EXPECT_LT(ColumnRows(before, edge), 20) << "no column yet";

  // Each button is clicked until what it switches on shows: on a loaded
  // machine a click can come before the toolbar is there to take it. A
  // button toggles, so it is clicked again only when a picture at rest
  // still lacks its part.
  const auto clickUntil = [&](int x, int y, const std::function<bool(const qixtest::Picture&)>& on) {
    qixtest::Picture shot;
    for (int attempt = 0; attempt < 3 && !(!shot.Empty() && on(shot)); ++attempt) {
      viewer->Click(x, y);
      viewer->CaptureUntil(on, 60);
      shot = viewer->CaptureAtRest();
    }
    return !shot.Empty() && on(shot);
  };
  const auto columnShown = [&](const qixtest::Picture& p) { return ColumnRows(p, edge) >= 150; };
  const auto magnifierShown = [&](const qixtest::Picture& p) { return FindFrame(p).width > 100; };
  ASSERT_TRUE(clickUntil(kWidgetsButtonX, kWidgetsButtonY, columnShown)) << "no widget column";
  ASSERT_TRUE(clickUntil(kMagnifierButtonX, kMagnifierButtonY, magnifierShown)) << "no magnifier";
  // The key 4 zooms to the lens list's fourth entry, 10x on this 20x slide:
  // scale 2, so the magnifier (twice the zoom) shows level-0 pixels. The
  // pointer then rests on the middle of the pane: the magnifier shows the
  // slide around the point under it.
  const int paneX = (48 + before.width) / 2, paneY = before.height / 2;
  qixtest::Picture last;
  const auto settled = [&](const qixtest::Picture& p) {
    const bool still = p.CountDifferent(last, 2) < 50;
    last = p;
    return still && columnShown(p) && magnifierShown(p);
  };
  // The picture is the one stored once the zoom has ended, the move has
  // been taken and the magnifier's tiles are in: two equal captures alone
  // may come from a viewer that had no processor time between them. The
  // zoom key goes to a fixed entry, so a key lost under load is pressed
  // again.
  const qixtest::PictureRect whole{0, 0, before.width, before.height};
  const fs::path stored = qixtest::StoredPicture("widgets-magnifier.png");
  qixtest::Picture shown;
  for (int attempt = 0; attempt < 3 && !(!shown.Empty() && qixtest::MatchesStoredPicture(shown, whole, stored));
       ++attempt) {
    viewer->Click(paneX, paneY);
    viewer->Key("4");
    last = {};
    viewer->CaptureUntil(settled);
    // Once the zoom has ended, a move records the point under the pointer.
    viewer->PointAt(paneX + 1, paneY);
    viewer->PointAt(paneX, paneY);
    shown = viewer->CaptureUntil(
        [&](const qixtest::Picture& p) {
          return settled(p) && qixtest::MatchesStoredPicture(p, {0, 0, p.width, p.height}, stored);
        },
        60);
  }
  // Lens, history, joystick, view and grid: 34 + 36 + 70 + 44 + 34 dp from
  // 4 dp below the top, 5 dp apart (the slide has one plane: no focus
  // widget).
  EXPECT_GE(ColumnRows(shown, edge), 160);
  EXPECT_LT(ColumnRows(shown, before.width - 2), 20) << "4 dp from the right edge";
  const qixtest::PictureRect frame = FindFrame(shown);
  ASSERT_GT(frame.width, 100);
  EXPECT_LT(frame.x + frame.width, edge - 60) << "left of the column";
  const qixtest::Picture inside = shown.Crop(frame.x + 2, frame.y + 2, frame.width - 4, frame.height - 4);
  qixtest::WritePicture(inside, folder / "magnifier.png");
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shown, {0, 0, shown.width, shown.height}, stored));

  // The slide's own pixels: the point under the pointer is the magnifier's
  // centre, found by search near the slide's centre (the view's centre).
  if (std::system("/usr/bin/python3 -c 'import openslide' > /dev/null 2>&1") == 0) {
    const int w = inside.width, h = inside.height, reach = 150;
    const int left = 2220 / 2 - w / 2 - reach, top = 2967 / 2 - h / 2 - reach;
    const int rw = w + 2 * reach, rh = h + 2 * reach;
    const fs::path raw = folder / "reference.rgb";
    const std::string script =
        "import openslide,sys; s=openslide.OpenSlide(sys.argv[1]); "
        "r=s.read_region((int(sys.argv[2]),int(sys.argv[3])),0,(int(sys.argv[4]),int(sys.argv[5])))"
        ".convert('RGB'); open(sys.argv[6],'wb').write(r.tobytes())";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + slide.string() + "' " +
                                std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(rw) + " " +
                                std::to_string(rh) + " '" + raw.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::uint8_t> reference(static_cast<std::size_t>(rw) * rh * 3);
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(reference.data(), 1, reference.size(), f), reference.size());
    std::fclose(f);
    // A coarse search, then a fine one around its best place.
    const auto mad = [&](int dx, int dy, int step) {
      double sum = 0;
      int n = 0;
      for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step, ++n) {
          const std::uint8_t* a = inside.At(x, y);
          const std::uint8_t* b = &reference[(static_cast<std::size_t>(y + dy) * rw + x + dx) * 3];
          sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        }
      return sum / (3.0 * n);
    };
    int bx = 0, by = 0;
    double coarse = 1e9;
    for (int dy = 0; dy <= 2 * reach; dy += 3)
      for (int dx = 0; dx <= 2 * reach; dx += 3)
        if (const double d = mad(dx, dy, 8); d < coarse) coarse = d, bx = dx, by = dy;
    double best = 255.0;
    for (int dy = std::max(0, by - 3); dy <= std::min(2 * reach, by + 3); ++dy)
      for (int dx = std::max(0, bx - 3); dx <= std::min(2 * reach, bx + 3); ++dx) best = std::min(best, mad(dx, dy, 1));
    EXPECT_LE(best, 4.0) << "mean absolute difference against the slide's level-0 pixels";
  }

  // Its copy: the menu's "copy" (the ninth entry, below two dividers).
  // With the menu open the magnifier shows the slide under itself; the copy
  // is that picture, compared left of the menu.
  const int menuX = frame.x + frame.width / 2, menuY = frame.y + 20;
  const auto menuOpen = [&](const qixtest::Picture& p) { return p.CountDifferent(shown, 30) > 3000; };
  qixtest::Picture withMenu;
  for (int attempt = 0; attempt < 3 && !(!withMenu.Empty() && menuOpen(withMenu)); ++attempt) {
    viewer->Click(menuX, menuY, 3);
    viewer->CaptureUntil(menuOpen, 60);
    withMenu = viewer->CaptureAtRest();
  }
  ASSERT_TRUE(menuOpen(withMenu)) << "the magnifier's menu did not open";
  const int uncovered = frame.width / 2 - 8;
  const qixtest::Picture menuInside = withMenu.Crop(frame.x + 2, frame.y + 2, uncovered, frame.height - 4);
  const fs::path copied = folder / "copied.png";
  const std::string clip = "xclip -selection clipboard -t image/png -o > '" + copied.string() + "' 2>/dev/null";
  const auto onClipboard = [&] { return std::system(clip.c_str()) == 0 && fs::file_size(copied) > 1000; };
  // The entry is clicked again only while the menu still stands.
  bool copiedOut = false;
  for (int attempt = 0; attempt < 3 && !copiedOut; ++attempt) {
    if (attempt > 0 && !menuOpen(viewer->CaptureAtRest())) break;
    viewer->Click(menuX + 60, menuY + 232);
    copiedOut = qixtest::WaitUntil(onClipboard, std::chrono::seconds(60));
  }
  ASSERT_TRUE(copiedOut || onClipboard()) << "nothing on the clipboard";
  const qixtest::Picture fromClipboard = qixtest::ReadPicture(copied);
  EXPECT_EQ(fromClipboard.width, inside.width);
  EXPECT_EQ(fromClipboard.height, inside.height);
  EXPECT_LE(MeanAbsoluteDifference(fromClipboard.Crop(0, 0, uncovered, fromClipboard.height), menuInside), 4.0);

  // T hides the column: the pane's right edge shows the slide again.
  viewer->Click(paneX, paneY);
  const qixtest::Picture hidden =
      viewer->KeyUntil("t", [&](const qixtest::Picture& p) { return ColumnRows(p, edge) < 20; });
  EXPECT_LT(ColumnRows(hidden, edge), 20);
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
