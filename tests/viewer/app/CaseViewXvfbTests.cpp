// A case in the running viewer: two slides ticked in the browser and
// opened with its "Open together as a case" button show side by side, each
// inside its coloured frame (#87CBFF around the first, #FF8787 around the
// second) on the captured window.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The browser's stored place (browse.rcss): its first tile below the title
// bar (3 + 22 dp) and the toolbar (32 dp), 4 + 2 + 4 dp inside; tiles of 140
// dp in a list of 760 dp, 8 dp apart. The toolbar's buttons stand 30 dp
// apart from 15 dp inside the window, the case button tenth.
constexpr int kLeft = 60, kTop = 50;
constexpr int kFirstTileX = kLeft + 4 + 2 + 4, kTilesY = kTop + 3 + 22 + 32 + 4 + 2 + 4;
constexpr int kTile = (760 - 8 - 4 - 4) / 5 - 8;
constexpr int kCaseButtonX = kLeft + 15 + 9 * 30, kToolbarY = kTop + 3 + 22 + 16;

int Count(const qixtest::Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const std::uint8_t*)>& is)
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += is(p.At(x, y)) ? 1 : 0;
  return n;
}

bool Near(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// The frames are drawn a little transparent: over glass or a dark slide
// their pixels keep the hue of #87CBFF (blue over green over red) or of
// #FF8787 (red well over green and blue, which stay together).
bool FrameBlue(const std::uint8_t* c) { return c[2] > c[0] + 30 && c[1] > c[0] + 15 && c[2] >= c[1]; }
bool FrameRed(const std::uint8_t* c) { return c[0] > c[1] + 40 && std::abs(c[1] - c[2]) < 16; }

// The longest run of the colour down one column of the picture: a frame's
// side is a straight line as tall as its slide.
int LongestColumn(const qixtest::Picture& p, const std::function<bool(const std::uint8_t*)>& is)
{
  int longest = 0;
  for (int x = 40; x < p.width; ++x) {
    int run = 0;
    for (int y = 0; y < p.height; ++y) {
      run = is(p.At(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

class CaseViewXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    const fs::path czi = qixtest::TestDataDir() / "czi/aicspylibczi/tiles.czi";
    if (!fs::exists(czi)) GTEST_SKIP() << "missing " << czi;
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    slides = folder / "slides";
    fs::create_directories(slides);
    fs::create_symlink(testdata_path, slides / "a.svs");
    fs::create_symlink(czi, slides / "b.czi");
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      settings.SetSettingByName("browser", "filetypes", qixVariant("svs,czi"));
    }
    platform::registry::SetStoreFolder({});
  }

  fs::path folder, slides;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(CaseViewXvfb, TwoSlidesOpenedTogetherAsACaseShowTheirColouredFrames)
{
  ASSERT_TRUE(viewer->Start({slides.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  const auto tileX = [](int n) { return kFirstTileX + n * (kTile + 8); };
  // Both tiles listed: the SVS picture's stained tissue, the CZI's dark one.
  const auto listed = [&](const qixtest::Picture& p) {
    return Count(p, tileX(0), kTilesY + 4, tileX(0) + kTile, kTilesY + 132,
                 [](const std::uint8_t* c) { return c[0] > c[1] + 25; }) > 300 &&
           Count(p, tileX(1), kTilesY + 4, tileX(1) + kTile, kTilesY + 132,
                 [](const std::uint8_t* c) { return c[0] + c[1] + c[2] < 60; }) > 3000;
  };
  qixtest::Picture shot = viewer->CaptureUntil(listed);
  ASSERT_TRUE(listed(shot)) << "both slides listed";

  // Each tile's check box shows while the pointer is over the tile; a
  // click ticks it (filled blue).
  const auto ticked = [&](const qixtest::Picture& p, int n) {
    return Count(p, tileX(n) + 4, kTilesY + 4, tileX(n) + 16, kTilesY + 16,
                 [](const std::uint8_t* c) { return Near(c, 0x3a, 0x6f, 0xd0, 20); }) > 60;
  };
  for (int n = 0; n < 2; ++n) {
    for (int attempt = 0; attempt < 3 && !ticked(shot, n); ++attempt) {
      viewer->PointAt(tileX(n) + 30, kTilesY + 40);
      viewer->PointAt(tileX(n) + 10, kTilesY + 10);
      viewer->Click(tileX(n) + 10, kTilesY + 10);
      shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return ticked(p, n); }, 20);
    }
    if (!ticked(shot, n)) qixtest::WritePicture(shot, folder / "ticking.png");
    ASSERT_TRUE(ticked(shot, n)) << "entry " << n << " ticked (picture: " << (folder / "ticking.png") << ")";
  }

  // "Open together as a case", then the browser out of the way.
  viewer->PointAt(kCaseButtonX, kToolbarY);
  viewer->Click(kCaseButtonX, kToolbarY);
  viewer->PointAt(1100, 700);
  const auto framed = [](const qixtest::Picture& p) {
    return LongestColumn(p, FrameBlue) > 300 && LongestColumn(p, FrameRed) > 100;
  };
  ASSERT_TRUE(viewer->WaitForLog("Opening image '" + (slides / "a.svs").string() + "|")) << viewer->Log();
  shot = viewer->KeyUntil("o", framed);
  if (!framed(shot)) qixtest::WritePicture(shot, folder / "case.png");
  EXPECT_GT(LongestColumn(shot, FrameBlue), 300) << "the first slide's frame (picture: " << (folder / "case.png") << ")";
  EXPECT_GT(LongestColumn(shot, FrameRed), 100) << "the second slide's frame (picture: " << (folder / "case.png")
                                                << ")";
  EXPECT_EQ(viewer->Log().find("[CantOpen"), std::string::npos);
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
