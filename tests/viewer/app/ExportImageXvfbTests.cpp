// The export-image window in the running viewer, as a user reaches it:
// Ctrl+E over a slide shows the window and shades the pane outside the
// stored region; OK asks for the file in the save dialog (typed with
// xdotool) after a handle's drag, and the TIFF written holds the pixels
// the pane showed inside the dragged region. The label and title tags (settings 8 and 60 at 1) show at
// the pane's top left.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qixtest::Picture;

// The stored region of the window (view pixels): tissue below the window,
// clear of the widgets at the top right and the map at the bottom right.
constexpr int kLeft = 480, kTop = 510, kWidth = 300, kHeight = 250;

void RunCommand(const std::string& command)
{
  if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fread(buffer, 1, sizeof buffer, pipe) > 0) {
    }
    ::pclose(pipe);
  }
}

int Grey(const std::uint8_t* c) { return (c[0] + c[1] + c[2]) / 3; }

// Stained tissue: clearly more red than green.
long Tissue(const Picture& p)
{
  long n = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) n += p.At(x, y)[0] - p.At(x, y)[1] > 50;
  return n;
}

// The longest run of the window title bar's colour (#2b3440) in any row.
int TitleRun(const Picture& p, int* row)
{
  int best = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0, run = 0; x < p.width; ++x) {
      const std::uint8_t* c = p.At(x, y);
      run = std::abs(c[0] - 0x2b) <= 8 && std::abs(c[1] - 0x34) <= 8 && std::abs(c[2] - 0x40) <= 8 ? run + 1 : 0;
      if (run > best) {
        best = run;
        *row = y;
      }
    }
  return best;
}

class ExportImageXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    fs::create_directories(folder / "slides");
    slide = folder / "slides" / "CMU-1-Small-Region.svs";
    fs::copy_file(testdata_path, slide, fs::copy_options::overwrite_existing);
    fs::permissions(slide, fs::perms::owner_write, fs::perm_options::add);
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      settings.SetSettingByName("windows\\export", "resizemaximized", qixVariant(false));
      settings.SetSettingByName("windows\\export", "resizex", qixVariant(kLeft));
      settings.SetSettingByName("windows\\export", "resizey", qixVariant(kTop));
      settings.SetSettingByName("windows\\export", "resizew", qixVariant(kWidth));
      settings.SetSettingByName("windows\\export", "resizeh", qixVariant(kHeight));
      settings.SetSetting(8, qixVariant(1));
      settings.SetSetting(60, qixVariant(1));
    }
    platform::registry::SetStoreFolder({});
  }
  void TearDown() override
  {
    if (viewer) viewer->Stop();
  }

  fs::path folder, slide;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(ExportImageXvfb, CtrlEShadesThePaneAndOkWritesTheRegionAsShown)
{
  ASSERT_TRUE(viewer->Start({slide.string()})) << viewer->Output();
  ASSERT_FALSE(viewer->WaitForWindow().empty());
  // The slide painted and settled: two equal captures with tissue in them.
  Picture previous;
  const Picture shown = viewer->CaptureUntil([&](const Picture& p) {
    const bool same = !previous.Empty() && p.CountDifferent(previous, 2) == 0;
    previous = p;
    return Tissue(p) > 5000 && same;
  });
  ASSERT_GT(Tissue(shown), 5000) << "no slide";
  qixtest::WritePicture(shown, folder / "slide.png");
  // The label tag's photograph sits at the top left (dark frame, bright
  // label), below the title tag's light box.
  long labelInk = 0;
  for (int y = 40; y < 160; ++y)
    for (int x = 45; x < 140; ++x) labelInk += Grey(shown.At(x, y)) < 200;
  EXPECT_GT(labelInk, 1500) << "no label tag";

  viewer->PointAt(kLeft + kWidth / 2, kTop + kHeight / 2);
  viewer->Key("ctrl+e");
  int row = 0;
  const Picture open = viewer->CaptureUntil([&](const Picture& p) {
    return TitleRun(p, &row) >= 300 && Grey(p.At(250, 650)) + 30 <= Grey(shown.At(250, 650));
  });
  qixtest::WritePicture(open, folder / "window.png");
  ASSERT_GE(TitleRun(open, &row), 300) << "no export window";
  // Outside the region the pane is darker; inside it is as it was.
  for (auto [x, y] : {std::pair{250, 650}, {kLeft - 20, kTop + 100}, {kLeft + 100, kTop + kHeight + 20}})
    EXPECT_GE(Grey(shown.At(x, y)) - Grey(open.At(x, y)), 30) << x << "," << y;
  EXPECT_LE(std::abs(Grey(shown.At(kLeft + 150, kTop + 140)) - Grey(open.At(kLeft + 150, kTop + 140))), 8);

  // The bottom-right handle dragged 100 left and 50 up: a 200 x 200 region.
  viewer->Drag(kLeft + kWidth - 3, kTop + kHeight - 3, kLeft + kWidth - 103, kTop + kHeight - 53);

  // OK, the lowest button run of the window's left half; the save dialog
  // takes the name.
  int okX = 0, okY = 0;
  for (int y = open.height - 1; y > row && okX == 0; --y)
    for (int x = 0, run = 0; x < open.width / 2 + 40; ++x) {
      const std::uint8_t* c = open.At(x, y);
      run = std::abs(c[0] - 0xdd) <= 3 && std::abs(c[1] - 0xe1) <= 3 && std::abs(c[2] - 0xea) <= 3 ? run + 1 : 0;
      if (run == 60 && x > open.width / 3) {
        okX = x - 20;
        okY = y;
      }
    }
  ASSERT_GT(okX, 0) << "no OK button";
  const fs::path target = folder / "region.tif";
  std::thread user([&] {
    RunCommand("xdotool search --sync --onlyvisible --name 'Export image' windowfocus --sync sleep 1 key "
        "--clearmodifiers ctrl+a type --delay 40 '" + target.string() + "'");
    RunCommand("xdotool key Return");
  });
  viewer->Click(okX, okY);
  user.join();
  Picture written;
  for (int i = 0; i < 120 && written.Empty(); ++i) {
    if (i % 10 == 0) viewer->PointAt(20 + i % 7, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (fs::exists(target) && !viewer->Log().empty()) written = qixtest::ReadPicture(target);
  }
  ASSERT_FALSE(written.Empty()) << viewer->Log();
  // 200 x 200 needs no padding to whole multiples of 8.
  EXPECT_EQ(written.width, 200);
  EXPECT_EQ(written.height, 200);
  // The written pixels are the pane's inside the region (the best of a few
  // pixels' shift); the upper half, as the export draws its scale bar at
  // the picture's bottom.
  double best = std::numeric_limits<double>::max();
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      double sum = 0;
      long n = 0;
      for (int y = 10; y < 100; ++y)
        for (int x = 10; x < 190; ++x) {
          const std::uint8_t* a = written.At(x + dx, y + dy);
          const std::uint8_t* b = shown.At(kLeft + x, kTop + y);
          sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
          n += 3;
        }
      best = std::min(best, sum / n);
    }
  EXPECT_LT(best, 6.0);
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
