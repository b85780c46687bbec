// The guided review in the running viewer, as a user starts it: V opens the
// review settings, their Start (the defaults) tours the slide. The view
// moves within three seconds, and the player bar slides in at the pane's
// foot on its dark plate, its white texts readable over the light slide.
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using qixtest::Picture;

// Stained tissue: clearly more red than green.
long ReviewTissue(const Picture& p)
{
  long n = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) n += p.At(x, y)[0] - p.At(x, y)[1] > 50;
  return n;
}

bool ReviewNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// The middle of the view (clear of the windows, the widgets, the map and
// the player bar).
Picture ReviewMiddle(const Picture& p) { return p.Crop(300, 220, 500, 300); }

// The player bar's dark plate at the pane's foot: its pixels and box.
long ReviewPlate(const Picture& p, int& left, int& right, int& top, int& bottom)
{
  left = p.width, right = -1, top = p.height, bottom = -1;
  long plate = 0;
  for (int y = p.height - 120; y < p.height; ++y)
    for (int x = 300; x < p.width - 300; ++x)
      if (ReviewNear(p.At(x, y), 0x2b, 0x34, 0x40, 10)) {
        ++plate;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return plate;
}

TEST(ReviewXvfb, StartMovesTheViewAndThePlayerReadsOnTheSlide)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder / "slides");
  const fs::path slide = folder / "slides" / "CMU-1-Small-Region.svs";
  fs::copy_file(testdata_path, slide, fs::copy_options::overwrite_existing);
  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({slide.string()}));
  ASSERT_FALSE(viewer.WaitForWindow().empty());
  Picture previous;
  const Picture shown = viewer.CaptureUntil([&](const Picture& p) {
    const bool same = !previous.Empty() && p.CountDifferent(previous, 2) == 0;
    previous = p;
    return ReviewTissue(p) > 5000 && same;
  });
  ASSERT_GT(ReviewTissue(shown), 5000) << "no slide\n" << viewer.Output();

  // The settings window's Start: the lowest run of its blue (the window's
  // top edge has that blue too).
  viewer.PointAt(640, 400);
  viewer.Key("v");
  int startX = 0, startY = 0;
  const Picture settings = viewer.CaptureUntil([&](const Picture& p) {
    for (int y = p.height - 1; y >= 0 && startX == 0; --y)
      for (int x = 0, run = 0; x < p.width / 2; ++x) {
        run = ReviewNear(p.At(x, y), 0x3a, 0x6f, 0xd0, 24) ? run + 1 : 0;
        if (run == 60) {
          startX = x - 30;
          startY = y - 6;
        }
      }
    return startX != 0;
  });
  qixtest::WritePicture(settings, folder / "settings.png");
  ASSERT_NE(startX, 0) << "no Start button";
  viewer.Click(startX, startY);

  // The bar has slid in (the tour holds its first field for a second),
  // on its dark plate with white text on it.
  int left = 0, right = 0, top = 0, bottom = 0;
  const Picture first = viewer.CaptureUntil([&](const Picture& p) {
    return ReviewPlate(p, left, right, top, bottom) > 20000;
  }, 20);
  qixtest::WritePicture(first, folder / "started.png");
  ASSERT_GT(ReviewPlate(first, left, right, top, bottom), 20000) << "no player bar's plate at the pane's foot";
  long white = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) white += ReviewNear(first.At(x, y), 0xff, 0xff, 0xff, 30);
  EXPECT_GT(white, 40) << "no readable text on the player bar";

  // The view moves on within three seconds.
  const Picture moved = viewer.CaptureUntil(
      [&](const Picture& p) { return ReviewMiddle(p).CountDifferent(ReviewMiddle(first), 24) > 500 * 300 / 5; }, 3);
  qixtest::WritePicture(moved, folder / "moved.png");
  EXPECT_GT(ReviewMiddle(moved).CountDifferent(ReviewMiddle(first), 24), 500 * 300 / 5) << "the view did not move";
  EXPECT_EQ(viewer.Stop(), 0);
}

}  // namespace
