// The session's end (SIGTERM) and an interrupt (SIGINT) end the viewer as
// "exit" does, also while it opens a slide with 50,000 annotations: soon,
// with status 0, through the program's own way out, the side-car as it was.
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "tests/viewer/support/ShapeSideCar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string SignalTestRead(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the process ignores the signal (inherited from whoever started
// the tests, as a shell does for its background jobs).
bool SignalTestIgnored(pid_t pid, int signal)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigIgn:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
  return false;
}

TEST(EndOnSignal, TheSessionsEndAndAnInterruptEndTheProgramDuringALargeOpen)
{
  const std::string missing = qixtest::RunningViewer::Missing();
  if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
  const fs::path sample = qixtest::TestDataDir() / "svs" / "CMU-1-Small-Region.svs";
  if (!fs::exists(sample)) GTEST_SKIP() << "no " << sample;
  const fs::path folder = qixtest::TestOutputFolder();
  const fs::path slide = qixtest::WriteShapeSlide(sample, folder / "slide", 50000);
  const std::string sideCar = SignalTestRead(slide.string() + ".qixa");

  // Sent while the loader reads the shapes (the window is up), or once it
  // has read them and the view draws them under the loader's fade.
  const struct {
    int signal;
    bool read;
    const char* name;
  } cases[] = {{SIGTERM, false, "SIGTERM-reading"}, {SIGTERM, true, "SIGTERM-drawing"}, {SIGINT, true, "SIGINT-drawing"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qixtest::RunningViewer viewer(folder / c.name);
    ASSERT_TRUE(viewer.Start({slide.string()}));
    ASSERT_FALSE(viewer.WaitForWindow().empty()) << viewer.Output();
    if (c.signal == SIGINT && SignalTestIgnored(viewer.Pid(), SIGINT)) {
      viewer.Terminate();
      continue;
    }
    if (c.read) {
      ASSERT_TRUE(viewer.WaitForLog("qixvLoaderDocument::ThreadMethod() - Exiting", 120)) << viewer.Log();
    }
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(viewer.Pid(), c.signal), 0);
    // The library's read of the side-car is not interrupted: a signal sent
    // during it ends the program once the loader is through, however long
    // the read takes on this machine.
    if (!c.read && viewer.WaitForLog("qixvLoaderDocument::ThreadMethod() - Exiting", 120))
      sent = std::max(sent, std::chrono::steady_clock::now());
    // Generous for a sanitizer build on a busy machine: the program ends
    // within a second or two of the signal (or of the read's end).
    EXPECT_EQ(viewer.WaitForExit(60), 0) << viewer.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
    EXPECT_NE(viewer.Log().find("Exiting application"), std::string::npos) << viewer.Log();
    EXPECT_EQ(SignalTestRead(slide.string() + ".qixa"), sideCar) << "the side-car is as it was";
  }
}

}  // namespace
