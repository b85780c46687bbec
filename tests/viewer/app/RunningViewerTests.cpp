// The running-viewer helper itself: the built program started in a home of
// its own, its window found, captured, driven and stopped by a hand-over.
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(RunningViewer, StartsFindsCapturesDrivesAndStopsTheProgram)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty())
    GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  qixtest::RunningViewer viewer(folder);
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  const qixtest::PictureRect size = viewer.Geometry();
  ASSERT_GT(size.width, 200);
  ASSERT_GT(size.height, 200);

  // Fitted, the middle of the window is inside the set: black, once drawn;
  // a point up-left of it is outside (red), so a window not yet painted
  // does not count.
  const auto centreBlack = [&](const qixtest::Picture& p) {
    const std::uint8_t* c = p.At(p.width / 2, p.height / 2);
    const std::uint8_t* outside = p.At(p.width / 4, p.height / 4);
    return c[0] + c[1] + c[2] == 0 && outside[0] > 128;
  };
  const qixtest::Picture fitted = viewer.CaptureUntil(centreBlack);
  ASSERT_EQ(fitted.width, size.width);
  ASSERT_EQ(fitted.height, size.height);
  EXPECT_TRUE(centreBlack(fitted));

  // A key reaches the window: Ctrl+T opens a new tab, the strip's second
  // tab appears to the right of the first.
  viewer.Key("ctrl+t");
  const qixtest::Picture twoTabs =
      viewer.CaptureUntil([&](const qixtest::Picture& p) { return p.CountDifferent(fitted, 8) > p.width * p.height / 10; });
  EXPECT_GT(twoTabs.CountDifferent(fitted, 8), twoTabs.width * twoTabs.height / 10);

  EXPECT_EQ(viewer.Stop(), 0);
  EXPECT_FALSE(viewer.Running());
  EXPECT_FALSE(viewer.Log().empty());
  // Every setting the windows read at start has its row.
  EXPECT_EQ(viewer.Log().find("Invalid parameter (setting ID"), std::string::npos) << viewer.Log();
}

}  // namespace
