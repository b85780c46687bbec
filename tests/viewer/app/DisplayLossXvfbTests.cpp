// The X server going away under the running viewer (an Xvfb of the test's
// own, ended while the viewer shows its built-in slide): the program ends
// by itself, without a sanitizer's report or an abort, and its log names
// the display that went away.
#include "tests/common/OwnXvfb.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/ProcessSupport.h"
#include "tests/viewer/support/RunningViewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using qixtest::RunningViewer;

TEST(DisplayLoss, TheProgramEndsAndLogsTheDisplayThatWentAway)
{
  if (qixtest::Shell("command -v Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  const std::filesystem::path folder = qixtest::TestOutputFolder();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  qixtest::OwnXvfb server("1280x1024x24", folder / "xvfb.log");
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  const std::string display = server.Display();
  RunningViewer viewer(folder);
  viewer.SetEnvironment("DISPLAY", display);
  ASSERT_TRUE(viewer.Start({"Mandelbrot"}));
  // Up: the main loop runs (the clipboard's thread started before it), and
  // the slide is shown.
  const bool up = viewer.WaitForLog("Entering main message loop") && viewer.WaitForLog("Startup took");
  server.Stop();
  ASSERT_TRUE(up) << viewer.Log() << viewer.Output();
  const int status = viewer.WaitForExit(120);
  const std::string output = viewer.Output();
  EXPECT_EQ(status, 1) << "the viewer did not end by itself (-1: killed or ended by a signal)\n" << output;
  for (const char* report : {"AddressSanitizer", "runtime error", "terminate called", "LeakSanitizer"})
    EXPECT_EQ(output.find(report), std::string::npos) << output;
  EXPECT_NE(viewer.Log().find("The display " + display + " went away"), std::string::npos) << viewer.Log();
}

}  // namespace
