// The browser in the running viewer: "QIXView2 <folder>" lists the folder
// in large icons with the slides' thumbnails, a double click opens a slide
// in the view, and O shows the browser again. A start without a slide shows
// the browser's home page and no built-in slide.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The browser's stored place (browse.rcss) and its first tile: below the
// title bar (3 + 22 dp) and the toolbar (32 dp) the list starts 4 + 2 dp
// inside the content, a tile has a 4 dp margin and is 164 dp high; its
// picture is 128 dp square, 4 dp below the tile's top.
constexpr int kLeft = 60, kTop = 50;
constexpr int kFirstTileX = kLeft + 4 + 2 + 4;
constexpr int kTilesY = kTop + 3 + 22 + 32 + 4 + 2 + 4;

bool Near(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// Pixels of the rectangle for which the test holds.
int Count(const qixtest::Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const std::uint8_t*)>& is)
{
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += is(p.At(x, y)) ? 1 : 0;
  return n;
}

// A tissue pixel of a stained slide: red above green, not grey.
bool Stained(const std::uint8_t* c) { return c[0] > c[1] + 25 && c[2] > c[1] + 10; }
// The slide's glass: near white. The fallback picture's ground is grey.
bool Glass(const std::uint8_t* c) { return c[0] > 232 && c[1] > 232 && c[2] > 232; }

class BrowserXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    slides = folder / "slides";
    fs::create_directories(slides);
    fs::create_symlink(testdata_path, slides / "CMU-1-Small-Region.svs");
    const fs::path tiff = qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff";
    if (fs::exists(tiff)) fs::create_symlink(tiff, slides / "pathml-small_HE_levels.tiff");
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      settings.SetSettingByName("browser", "filetypes", qixVariant("svs,tif"));
    }
    platform::registry::SetStoreFolder({});
  }

  // The browser's title bar (#2b3440) at its stored place.
  static bool BrowserShown(const qixtest::Picture& p)
  {
    return Count(p, kLeft + 30, kTop + 6, kLeft + 600, kTop + 22,
                 [](const std::uint8_t* c) { return Near(c, 0x2b, 0x34, 0x40, 8); }) > 400;
  }
  // The picture box of the n-th tile shows a slide: glass and tissue.
  static bool ThumbnailShown(const qixtest::Picture& p, int n, int tileWidth)
  {
    const int x = kFirstTileX + n * (tileWidth + 8), y = kTilesY + 4;
    return Count(p, x, y, x + tileWidth, y + 128, Glass) > 1500 && Count(p, x, y, x + tileWidth, y + 128, Stained) > 300;
  }

  fs::path folder, slides;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(BrowserXvfb, AFolderOnTheCommandLineIsListedWithThumbnailsAndOpensByDoubleClick)
{
  ASSERT_TRUE(viewer->Start({slides.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  const bool two = fs::exists(slides / "pathml-small_HE_levels.tiff");
  // Large icons 128 dp wide at least: the list of 760 - 8 - 4 - 4 dp gives
  // five tiles of 140 dp.
  const int tile = (760 - 8 - 4 - 4) / 5 - 8;
  qixtest::Picture shot = viewer->CaptureUntil(
      [&](const qixtest::Picture& p) { return BrowserShown(p) && ThumbnailShown(p, 0, tile) && (!two || ThumbnailShown(p, 1, tile)); });
  ASSERT_TRUE(BrowserShown(shot));
  EXPECT_TRUE(ThumbnailShown(shot, 0, tile)) << "the SVS thumbnail";
  if (two) {
    EXPECT_TRUE(ThumbnailShown(shot, 1, tile)) << "the TIFF thumbnail";
  }
  EXPECT_EQ(viewer->Log().find("[CantOpen"), std::string::npos);

  // A double click opens the slide; the browser stays without "autoclose".
  viewer->DoubleClick(kFirstTileX + tile / 2, kTilesY + 60);
  const auto slide = [](const qixtest::Picture& p) { return Count(p, 300, 630, 1050, 790, Stained) > 5000; };
  shot = viewer->CaptureUntil(slide);
  EXPECT_TRUE(slide(shot)) << "the slide's tiles below the browser";
  EXPECT_TRUE(BrowserShown(shot));

  // O hides the browser and shows it again.
  viewer->Key("o");
  shot = viewer->CaptureUntil([](const qixtest::Picture& p) { return !BrowserShown(p); });
  EXPECT_FALSE(BrowserShown(shot));
  viewer->Key("o");
  shot = viewer->CaptureUntil(BrowserShown);
  EXPECT_TRUE(BrowserShown(shot));
  EXPECT_EQ(viewer->Stop(), 0);
}

TEST_F(BrowserXvfb, AStartWithoutASlideShowsTheHomePage)
{
  ASSERT_TRUE(viewer->Start({}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  ASSERT_TRUE(viewer->WaitForLog("Browsing ''"));
  // The home page's first group box ("Drives") below the title bar.
  const auto home = [](const qixtest::Picture& p) {
    return BrowserShown(p) && Count(p, kLeft + 8, kTilesY, kLeft + 230, kTilesY + 20, [](const std::uint8_t* c) {
             return Near(c, 0xe6, 0xe9, 0xef, 6);
           }) > 1000;
  };
  const qixtest::Picture shot = viewer->CaptureUntil(home);
  EXPECT_TRUE(home(shot));
  EXPECT_EQ(viewer->Log().find("Mandelbrot"), std::string::npos) << "no built-in slide";
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
