// A slide that fails to open, as a user meets it in the running viewer:
// the failure is told in the message line and stays readable in the pane
// after the line has risen, until the user acts in the pane.
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Pixels of the failure box's red border (#c0392b) in the lower half.
long FailureBorderPixels(const qixtest::Picture& p)
{
  long n = 0;
  for (int y = p.height / 2; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (c[0] > 160 && c[0] < 225 && c[1] > 35 && c[1] < 80 && c[2] > 25 && c[2] < 65) ++n;
    }
  return n;
}

// The message line's red error icon, just below the strip at the left.
bool ErrorIconShown(const qixtest::Picture& p)
{
  for (int y = 40; y < 90 && y < p.height; ++y)
    for (int x = 36; x < 90 && x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      if (c[0] > 180 && c[1] < 110 && c[2] < 110) return true;
    }
  return false;
}

TEST(MessageLineXvfb, AFailedOpenStaysReadableInThePaneUntilTheUserActs)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path folder = qixtest::TestOutputFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path text = folder / "x.czi";
  std::ofstream(text) << "This is a text file, not a slide.\n";

  qixtest::RunningViewer viewer(folder / "run");
  ASSERT_TRUE(viewer.Start({text.string()}));
  ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
  ASSERT_TRUE(viewer.WaitForLog("Not a CZI file")) << viewer.Log();

  // The line rises after its frames ...
  const qixtest::Picture risen = viewer.CaptureUntil([](const qixtest::Picture& p) { return !ErrorIconShown(p); }, 90);
  ASSERT_FALSE(ErrorIconShown(risen)) << "the message line never rose";
  // ... while the pane still says what failed.
  EXPECT_GT(FailureBorderPixels(risen), risen.width) << "no failure box in the pane";

  // A click in the pane is the user having seen it.
  viewer.Click(risen.width / 2, risen.height / 4);
  const qixtest::Picture cleared =
      viewer.CaptureUntil([](const qixtest::Picture& p) { return FailureBorderPixels(p) < 20; });
  EXPECT_LT(FailureBorderPixels(cleared), 20);

  EXPECT_EQ(viewer.Stop(), 0);
  // Nothing the viewer said ends in a bare system error number.
  EXPECT_EQ(viewer.Log().find("error 0"), std::string::npos) << viewer.Log();
}

}  // namespace
