// The browser in the running viewer: "QIXView2 <folder>" lists the folder
// in large icons with the slides' thumbnails, a double click opens a slide
// in the view, and O shows the browser again; the toolbar's layout button
// switches to the details table (matching its stored picture), whose
// "Size" header sorts the rows. Two ticked slides dragged (as the counter
// clone) onto the view's right-hand drop zone open as one case in the
// right pane. Every design follows every other, from the details design a
// start restores. A start without a slide shows the browser's home page and
// no built-in slide.
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The browser's stored place (browse.rcss) and its first tile: below the
// title bar (3 + 22 dp) and the toolbar (32 dp) the list starts 4 + 2 dp
// inside the content, a tile has a 4 dp margin and is 164 dp high; its
// picture is 128 dp square, 4 dp below the tile's top.
constexpr int kBrowserWindowLeft = 60, kBrowserWindowTop = 50;
constexpr int kFirstTileX = kBrowserWindowLeft + 4 + 2 + 4;
constexpr int kTilesY = kBrowserWindowTop + 3 + 22 + 32 + 4 + 2 + 4;

bool BrowserNear(const std::uint8_t* c, int r, int g, int b, int levels)
{
  return std::abs(c[0] - r) <= levels && std::abs(c[1] - g) <= levels && std::abs(c[2] - b) <= levels;
}

// Pixels of the rectangle for which the test holds.
int BrowserCount(const qixtest::Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const std::uint8_t*)>& is)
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
    return BrowserCount(p, kBrowserWindowLeft + 30, kBrowserWindowTop + 6, kBrowserWindowLeft + 600, kBrowserWindowTop + 22,
                 [](const std::uint8_t* c) { return BrowserNear(c, 0x2b, 0x34, 0x40, 8); }) > 400;
  }
  // The picture box of the n-th tile shows a slide: glass and tissue.
  static bool ThumbnailShown(const qixtest::Picture& p, int n, int tileWidth)
  {
    const int x = kFirstTileX + n * (tileWidth + 8), y = kTilesY + 4;
    return BrowserCount(p, x, y, x + tileWidth, y + 128, Glass) > 1500 && BrowserCount(p, x, y, x + tileWidth, y + 128, Stained) > 300;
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
  const auto slide = [](const qixtest::Picture& p) { return BrowserCount(p, 300, 630, 1050, 790, Stained) > 5000; };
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

// The details table below the toolbar: the header row, then rows of 40 dp
// with the scan image at x 84 to 130 and the name from x 140.
constexpr int kHeaderY = kBrowserWindowTop + 3 + 22 + 32 + 4 + 2;
constexpr int kRowsY = kHeaderY + 24;

bool HeaderColour(const std::uint8_t* c) { return BrowserNear(c, 0xc9, 0xd3, 0xe3, 6); }
bool TextPixel(const std::uint8_t* c) { return c[0] < 110 && c[1] < 110 && c[2] < 110; }
// The check mark of the layout menu's current item.
bool Teal(const std::uint8_t* c) { return c[1] > c[0] + 60 && c[2] > c[0] + 60; }
// A coloured pixel of a scan image (the rows' stripes are near grey).
bool Coloured(const std::uint8_t* c)
{
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 40;
}

TEST_F(BrowserXvfb, TheLayoutButtonShowsTheDetailsTableAndTheSizeHeaderSortsIt)
{
  if (!fs::exists(slides / "pathml-small_HE_levels.tiff")) GTEST_SKIP() << "the pyramidal TIFF is absent";
  ASSERT_TRUE(viewer->Start({slides.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  const int tile = (760 - 8 - 4 - 4) / 5 - 8;
  qixtest::Picture shot = viewer->CaptureUntil(
      [&](const qixtest::Picture& p) { return BrowserShown(p) && ThumbnailShown(p, 0, tile) && ThumbnailShown(p, 1, tile); });
  ASSERT_TRUE(ThumbnailShown(shot, 1, tile)) << "both slides listed";

  // The layout button (the seventh of the toolbar's 30 dp buttons) opens
  // the layout menu; its check mark sits on the current item, "Icons", and
  // "Details" lies two items (64 px) below it.
  const int buttonX = kBrowserWindowLeft + 15 + 30 * 6, buttonY = kBrowserWindowTop + 3 + 22 + 16;
  const auto menuShown = [](const qixtest::Picture& p) {
    return BrowserCount(p, kBrowserWindowLeft + 160, buttonY + 14, kBrowserWindowLeft + 300, buttonY + 160, Teal) > 30;
  };
  for (int attempt = 0; attempt < 3 && !menuShown(shot); ++attempt) {
    viewer->Click(buttonX, buttonY);
    viewer->PointAt(buttonX, buttonY + 200);
    shot = viewer->CaptureUntil(menuShown, 20);
  }
  ASSERT_TRUE(menuShown(shot)) << "the layout menu";
  long sx = 0, sy = 0, n = 0;
  for (int y = buttonY + 14; y < buttonY + 160; ++y)
    for (int x = kBrowserWindowLeft + 160; x < kBrowserWindowLeft + 300; ++x)
      if (Teal(shot.At(x, y))) sx += x, sy += y, ++n;
  viewer->Click(static_cast<int>(sx / n) + 35, static_cast<int>(sy / n) + 64);
  viewer->PointAt(1100, 700);

  // Each header cell ends in its filter button, whose arrow (#506080)
  // marks the cell's right end; the first such arrow after the scan images
  // is the name column's.
  const auto headerArrows = [](const qixtest::Picture& p) {
    std::vector<int> arrows;
    for (int y = kHeaderY + 2; y < kHeaderY + 22; ++y) {
      std::vector<int> starts;
      bool inside = false;
      for (int x = kBrowserWindowLeft + 90; x < kBrowserWindowLeft + 740; ++x) {
        const bool arrow = BrowserNear(p.At(x, y), 0x50, 0x60, 0x80, 12);
        if (arrow && !inside) starts.push_back(x);
        inside = arrow;
      }
      if (starts.size() > arrows.size()) arrows = starts;
    }
    return arrows;
  };
  // The table: the header's colour across the window, two rows whose name
  // cells hold text and whose scan images show the slides, and the name
  // column with three metadata columns (objective, size, type: the
  // objective comes with the thumbnail's metadata).
  const auto rowShown = [](const qixtest::Picture& p, int row) {
    const int y = kRowsY + row * 40;
    return BrowserCount(p, kBrowserWindowLeft + 80, y, kBrowserWindowLeft + 300, y + 40, TextPixel) > 40 &&
           BrowserCount(p, kBrowserWindowLeft + 24, y + 2, kBrowserWindowLeft + 70, y + 38, Coloured) > 100;
  };
  const auto table = [&](const qixtest::Picture& p) {
    return BrowserCount(p, kBrowserWindowLeft + 6, kHeaderY + 2, kBrowserWindowLeft + 600, kHeaderY + 22, HeaderColour) > 3000 && rowShown(p, 0) &&
           rowShown(p, 1) && headerArrows(p).size() >= 4;
  };
  // Both scan images drawn: the rows' pictures differ (while the thumbnails
  // load, both rows can show the same stand-in picture).
  const auto scansDiffer = [](const qixtest::Picture& p) {
    return p.Crop(kBrowserWindowLeft + 24, kRowsY + 2, 46, 36).CountDifferent(p.Crop(kBrowserWindowLeft + 24, kRowsY + 42, 46, 36), 24) >
           46 * 36 / 5;
  };
  shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return table(p) && scansDiffer(p); });
  if (!table(shot)) qixtest::WritePicture(shot, folder / "details.png");
  ASSERT_TRUE(table(shot)) << "the details table with two rows (picture: " << (folder / "details.png") << ")";
  // The table at rest against the stored picture: the title bar, the
  // toolbar's first buttons and the columns that do not depend on the order
  // in which the metadata arrives (check box and scan image, name, up to
  // the name column's filter button, whose arrow starts at x 310).
  // The columns found on it below: metadata that arrives after the first
  // capture can still add a column and move the headers.
  shot = viewer->CaptureAtRest();
  EXPECT_TRUE(qixtest::MatchesStoredPicture(shot, {kBrowserWindowLeft, kBrowserWindowTop, 310 + 12 - kBrowserWindowLeft, kRowsY + 80 - kBrowserWindowTop},
                                            qixtest::StoredPicture("browser-details.png")));
  const qixtest::Picture first = shot.Crop(kBrowserWindowLeft + 24, kRowsY + 2, 46, 36);
  const qixtest::Picture second = shot.Crop(kBrowserWindowLeft + 24, kRowsY + 42, 46, 36);
  const long area = 46 * 36;
  ASSERT_GT(first.CountDifferent(second, 24), area / 5) << "the two slides' scan images differ";

  // The "Size" header. The metadata columns come in the order their fields
  // arrive, so the size column is found by its cells: both rows hold a
  // short text (the other columns: a long text, or one row empty).
  const auto findSizeHeader = [&](const qixtest::Picture& p) {
    const std::vector<int> arrows = headerArrows(p);
    const auto textSpan = [&](int x0, int x1, int row) {
      int first = -1, last = -1;
      for (int y = kRowsY + row * 40 + 4; y < kRowsY + row * 40 + 36; ++y)
        for (int x = x0; x < x1; ++x)
          if (TextPixel(p.At(x, y))) {
            first = first < 0 ? x : std::min(first, x);
            last = std::max(last, x);
          }
      return first < 0 ? 0 : last - first + 1;
    };
    for (std::size_t i = 1; i < arrows.size(); ++i) {
      const int a0 = textSpan(arrows[i - 1] + 10, arrows[i] - 2, 0), a1 = textSpan(arrows[i - 1] + 10, arrows[i] - 2, 1);
      if (a0 > 10 && a1 > 10 && a0 < 90 && a1 < 90) return arrows[i] - 8;
    }
    return -1;
  };
  int sizeHeader = findSizeHeader(shot);
  ASSERT_GE(sizeHeader, 0) << "a column of short texts in both rows";
  viewer->Click(sizeHeader, kHeaderY + 12);
  viewer->PointAt(1100, 700);
  // Ascending by size puts the small TIFF first: the rows swap.
  const auto swapped = [&](const qixtest::Picture& p) {
    return table(p) && p.Crop(kBrowserWindowLeft + 24, kRowsY + 2, 46, 36).CountDifferent(second, 24) < area / 10;
  };
  shot = viewer->CaptureUntil(swapped, 20);
  if (!swapped(shot)) {
    // On a loaded machine the click can be lost: once more, on the header
    // as it stands now (a click that did land long ago would have shown).
    shot = viewer->CaptureAtRest();
    if (!swapped(shot) && (sizeHeader = findSizeHeader(shot)) >= 0) {
      viewer->Click(sizeHeader, kHeaderY + 12);
      viewer->PointAt(1100, 700);
      shot = viewer->CaptureUntil(swapped);
    }
  }
  if (!swapped(shot)) qixtest::WritePicture(shot, folder / "sorted.png");
  EXPECT_TRUE(swapped(shot)) << "the first row shows the other slide's scan image (picture: " << (folder / "sorted.png")
                             << ", header click at " << sizeHeader << ")";
  EXPECT_EQ(viewer->Stop(), 0);
}

// A ticked check box (#3a6fd0) and the counter clone's number box.
bool Ticked(const std::uint8_t* c) { return BrowserNear(c, 0x3a, 0x6f, 0xd0, 20); }
bool CounterRed(const std::uint8_t* c) { return BrowserNear(c, 0xc0, 0x39, 0x2b, 30); }
// A drop zone under the pointer: the zone's teal, nearly opaque.
bool ZoneHover(const std::uint8_t* c) { return c[1] > c[0] + 60 && c[2] > c[0] + 60 && c[1] > 100; }

TEST_F(BrowserXvfb, TwoTickedSlidesDraggedOntoTheRightZoneOpenAsOneCaseInTheRightPane)
{
  // Two slides of one size, so that the case shows each over half its
  // width (the TIFF is many times the SVS).
  const fs::path twins = folder / "twins";
  fs::create_directories(twins);
  for (const char* name : {"left.svs", "right.svs"}) fs::create_symlink(slides / "CMU-1-Small-Region.svs", twins / name);
  ASSERT_TRUE(viewer->Start({twins.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  const qixtest::PictureRect window = viewer->Geometry();
  ASSERT_GT(window.width, 900);
  viewer->PointAt(1100, 700);
  const int tile = (760 - 8 - 4 - 4) / 5 - 8;
  qixtest::Picture shot = viewer->CaptureUntil(
      [&](const qixtest::Picture& p) { return BrowserShown(p) && ThumbnailShown(p, 0, tile) && ThumbnailShown(p, 1, tile); });
  ASSERT_TRUE(ThumbnailShown(shot, 1, tile)) << "both slides listed";

  // Each tile's check box (12 dp and its 1 dp border, 2 dp inside the
  // tile's border) shows while the pointer is over the tile; a ticked box
  // is filled blue and stays shown.
  const auto tileX = [&](int n) { return kFirstTileX + n * (tile + 8); };
  const auto ticked = [&](const qixtest::Picture& p, int n) {
    return BrowserCount(p, tileX(n) + 4, kTilesY + 4, tileX(n) + 16, kTilesY + 16, Ticked) > 60;
  };
  const auto boxShown = [&](const qixtest::Picture& p, int n) {
    return BrowserCount(p, tileX(n) + 3, kTilesY + 3, tileX(n) + 17, kTilesY + 17,
                 [](const std::uint8_t* c) { return BrowserNear(c, 0x50, 0x60, 0x80, 24); }) > 20;
  };
  for (int n = 0; n < 2; ++n) {
    for (int attempt = 0; attempt < 3 && !ticked(shot, n); ++attempt) {
      viewer->PointAt(tileX(n) + 10, kTilesY + 10);
      shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return boxShown(p, n) || ticked(p, n); }, 20);
      if (ticked(shot, n)) break;
      viewer->Click(tileX(n) + 10, kTilesY + 10);
      shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return ticked(p, n); }, 20);
    }
    if (!ticked(shot, n)) qixtest::WritePicture(shot, folder / "ticking.png");
    ASSERT_TRUE(ticked(shot, n)) << "entry " << n << " ticked (picture: " << (folder / "ticking.png") << ")";
  }

  // The right-hand zone: 6 % of the height (c) from the window's middle
  // right, c / 2 in from the edge, 2c wide and 3c high.
  const int c = static_cast<int>(window.height * 0.06);
  const int zoneX = window.width - c / 2 - c, zoneY = window.height / 2;
  viewer->PointAt(tileX(0) + tile / 2, kTilesY + 60);
  viewer->ButtonDown();
  for (int step = 1; step <= 12; ++step)
    viewer->PointAt(tileX(0) + tile / 2 + (zoneX - tileX(0) - tile / 2) * step / 12,
                    kTilesY + 60 + (zoneY - kTilesY - 60) * step / 12);
  // The zone lit and the counter ("2" in its red box) beside the pointer.
  const auto overZone = [&](const qixtest::Picture& p) {
    return BrowserCount(p, zoneX - c / 2, zoneY - c, zoneX + c / 2, zoneY + c, ZoneHover) > c * c / 2 &&
           BrowserCount(p, 830, zoneY - 150, p.width, zoneY + 150, CounterRed) > 60;
  };
  shot = viewer->CaptureUntil(
      [&](const qixtest::Picture& p) {
        if (overZone(p)) return true;
        viewer->PointAt(zoneX, zoneY);  // a lost motion comes again
        return false;
      },
      30);
  if (!overZone(shot)) qixtest::WritePicture(shot, folder / "dragging.png");
  EXPECT_TRUE(overZone(shot)) << "the counter clone over the lit zone (picture: " << (folder / "dragging.png") << ")";
  viewer->ButtonUp();

  // The browser out of the way: the right pane (right of the middle of the
  // view, which starts right of the 36 px toolbar) shows both slides side
  // by side.
  viewer->PointAt(1100, 700);
  const int paneLeft = 36 + (window.width - 36) / 2, half = (window.width - paneLeft) / 2;
  // The same slide twice: some shift to the right puts most of the tissue
  // of the pane's left half onto tissue again (one slide alone, a strip of
  // tissue, finds no such shift).
  const auto repeated = [&](const qixtest::Picture& p) {
    for (int shift = 120; shift < 2 * half - 40; shift += 2) {
      long tissue = 0, matched = 0;
      for (int y = 60; y < p.height - 60; y += 2)
        for (int x = paneLeft + 4; x < paneLeft + half && x + shift < p.width - 4; x += 2)
          if (Stained(p.At(x, y))) {
            ++tissue;
            matched += Stained(p.At(x + shift, y)) ? 1 : 0;
          }
      if (tissue > 500 && matched * 10 > tissue * 8) return true;
    }
    return false;
  };
  const auto twoSlides = [&](const qixtest::Picture& p) {
    return !BrowserShown(p) && BrowserCount(p, paneLeft + 4, 60, paneLeft + half - 4, p.height - 60, Stained) > 2000 &&
           BrowserCount(p, paneLeft + half + 4, 60, p.width - 4, p.height - 60, Stained) > 2000 && repeated(p);
  };
  const auto opened = [&](const qixtest::Picture& p) {
    return BrowserCount(p, 830, 60, p.width - 4, p.height - 60, Stained) > 2000;
  };
  shot = viewer->CaptureUntil(opened, 90);
  ASSERT_TRUE(opened(shot)) << "slides in the right pane";
  shot = viewer->KeyUntil("o", twoSlides);
  if (!twoSlides(shot)) qixtest::WritePicture(shot, folder / "case.png");
  EXPECT_TRUE(twoSlides(shot)) << "two slides side by side in the right pane (picture: " << (folder / "case.png") << ")";
  EXPECT_EQ(viewer->Stop(), 0);
}

// Each design as it stands in the browser over three slides (a, b, c): the
// details table's header and scan images; the overview's cards, each with
// a large picture left of its texts; the large icons' first two tiles; the
// list's small pictures, two tiles in the first row and one below.
bool DesignShown(const qixtest::Picture& p, int style)
{
  const auto stained = [&](int x0, int y0, int x1, int y1) { return BrowserCount(p, x0, y0, x1, y1, Stained); };
  const bool header = BrowserCount(p, kBrowserWindowLeft + 6, kHeaderY + 2, kBrowserWindowLeft + 600, kHeaderY + 22, HeaderColour) > 3000;
  switch (style) {
    case 3: return header && stained(kBrowserWindowLeft + 6, kRowsY, kBrowserWindowLeft + 240, kRowsY + 120) > 100;
    case 0: return !header && stained(110, 125, 160, 190) > 800 && stained(110, 240, 160, 300) > 600;
    case 1: return !header && stained(70, 121, 210, 249) > 2500 && stained(221, 121, 361, 249) > 2500;
    case 2:
      return !header && stained(78, 120, 104, 162) > 120 && stained(328, 120, 354, 162) > 120 &&
             stained(78, 178, 104, 220) > 120 && stained(110, 125, 160, 190) < 100;
    default: return false;
  }
}

// The layout menu replaces the design while the page stands; leaving the
// details design once released its rows' check boxes under the window's
// bindings and ended the program. The start restores the details design
// (the last choice), then the menu leads through every design from every
// other; the menu's check mark shows each choice taken, the picture each
// design drawn, and the program answers at the end.
TEST_F(BrowserXvfb, EveryDesignFollowsEveryOtherFromTheRestoredDetails)
{
  const fs::path three = folder / "three";
  fs::create_directories(three);
  for (const char* name : {"a.svs", "b.svs", "c.svs"}) fs::create_symlink(slides / "CMU-1-Small-Region.svs", three / name);
  platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    settings.SetSettingByName("browser", "style", qixVariant(3));
  }
  platform::registry::SetStoreFolder({});
  ASSERT_TRUE(viewer->Start({three.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  // Captures until the design is drawn, or the program has ended.
  qixtest::Picture shot;
  const auto captureDesign = [&](int style) {
    qixtest::WaitUntil([&] {
      if (!viewer->Running()) return true;
      shot = viewer->Capture();
      return !shot.Empty() && DesignShown(shot, style);
    });
  };
  captureDesign(3);
  ASSERT_TRUE(DesignShown(shot, 3)) << "the restored details table";

  // The layout button and its menu: one item every 32 px from "Overview"
  // (the check mark's row 0) to "Details" (row 3), in the order of the
  // designs' numbers.
  const int buttonX = kBrowserWindowLeft + 15 + 30 * 6, buttonY = kBrowserWindowTop + 3 + 22 + 16;
  const int menuX0 = kBrowserWindowLeft + 160, menuX1 = kBrowserWindowLeft + 300, menuY0 = buttonY + 14, menuY1 = buttonY + 160;
  const auto menuShown = [&](const qixtest::Picture& p) { return BrowserCount(p, menuX0, menuY0, menuX1, menuY1, Teal) > 30; };
  int current = 3;
  for (const int style : {0, 1, 2, 3, 1, 0, 2, 1, 3, 2, 0, 3}) {
    SCOPED_TRACE(std::to_string(current) + " to " + std::to_string(style));
    for (int attempt = 0; attempt < 3 && !menuShown(shot) && viewer->Running(); ++attempt) {
      viewer->Click(buttonX, buttonY);
      viewer->PointAt(buttonX, buttonY + 200);
      shot = viewer->CaptureUntil(menuShown, 20);
    }
    ASSERT_TRUE(menuShown(shot)) << "the layout menu" << (viewer->Running() ? "" : " (the program ended)") << "\n"
                                 << viewer->Output().substr(0, 4000);
    long sx = 0, sy = 0, n = 0;
    for (int y = menuY0; y < menuY1; ++y)
      for (int x = menuX0; x < menuX1; ++x)
        if (Teal(shot.At(x, y))) sx += x, sy += y, ++n;
    const int cx = static_cast<int>(sx / n), cy = static_cast<int>(sy / n);
    EXPECT_EQ((cy - (buttonY + 13)) / 32, current) << "the check mark on the current design";
    viewer->Click(cx + 35, cy + (style - current) * 32);
    viewer->PointAt(1100, 700);
    captureDesign(style);
    if (!DesignShown(shot, style)) qixtest::WritePicture(shot, folder / "design.png");
    ASSERT_TRUE(DesignShown(shot, style)) << "the design drawn (picture: " << (folder / "design.png") << ")"
                                          << (viewer->Running() ? "" : " (the program ended)") << "\n"
                                          << viewer->Output().substr(0, 4000);
    current = style;
  }
  EXPECT_EQ(viewer->Output().find("AddressSanitizer"), std::string::npos) << viewer->Output();
  EXPECT_EQ(viewer->Output().find("runtime error"), std::string::npos) << viewer->Output();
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
    return BrowserShown(p) && BrowserCount(p, kBrowserWindowLeft + 8, kTilesY, kBrowserWindowLeft + 230, kTilesY + 20, [](const std::uint8_t* c) {
             return BrowserNear(c, 0xe6, 0xe9, 0xef, 6);
           }) > 1000;
  };
  const qixtest::Picture shot = viewer->CaptureUntil(home);
  EXPECT_TRUE(home(shot));
  EXPECT_EQ(viewer->Log().find("Mandelbrot"), std::string::npos) << "no built-in slide";
  EXPECT_EQ(viewer->Stop(), 0);
}

// The search form over a folder: its two check boxes drawn as boxes (the
// second ticked), the scope as a selection with its arrow; the words typed
// and Return find the slide two sub-folders down, whose thumbnail the
// result page shows.
TEST_F(BrowserXvfb, TheSearchFormShowsItsControlsAndFindsASlideInASubFolder)
{
  fs::create_directories(folder / "tree" / "deep" / "er");
  fs::create_symlink(fs::read_symlink(slides / "CMU-1-Small-Region.svs"), folder / "tree" / "deep" / "er" / "found.svs");
  ASSERT_TRUE(viewer->Start({(folder / "tree").string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  ASSERT_TRUE(BrowserShown(viewer->CaptureUntil(BrowserShown)));
  // The toolbar's search button (the 12th of 28 dp, after 4 dp).
  viewer->Click(kBrowserWindowLeft + 4 + 11 * 28 + 14 + 17, kBrowserWindowTop + 40);
  // The form under the toolbar: the words box, then the two check boxes
  // (12 dp with a 1 dp border, 2 dp in), then the scope.
  const int formX = kBrowserWindowLeft + 4 + 4 + 6;
  const int likeY = 160, andY = likeY + 22;
  const auto border = [](const std::uint8_t* c) { return BrowserNear(c, 0x50, 0x60, 0x80, 12); };
  const auto ticked = [](const std::uint8_t* c) { return BrowserNear(c, 0x3a, 0x6f, 0xd0, 12); };
  const auto arrow = [](const std::uint8_t* c) { return BrowserNear(c, 0xdd, 0xe1, 0xea, 4); };
  const auto controls = [&](const qixtest::Picture& p) {
    return BrowserCount(p, formX, likeY - 8, formX + 22, likeY + 8, border) > 20 &&
           BrowserCount(p, formX, andY - 8, formX + 22, andY + 8, ticked) > 60 &&
           BrowserCount(p, formX + 150, andY + 14, formX + 230, andY + 36, arrow) > 150;
  };
  qixtest::Picture shot = viewer->CaptureUntil(controls, 30);
  qixtest::WritePicture(shot, folder / "searchform.png");
  EXPECT_TRUE(controls(shot)) << "check boxes and the scope drawn as controls; see searchform.png";

  viewer->Key("f o u n d Return");
  const int tile = (760 - 8 - 4 - 4) / 5 - 8;
  shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return ThumbnailShown(p, 0, tile); });
  qixtest::WritePicture(shot, folder / "searched.png");
  EXPECT_TRUE(ThumbnailShown(shot, 0, tile)) << "the slide's tile, found below the folder; see searched.png";
  EXPECT_EQ(viewer->Stop(), 0);
}

// A recent slide on the home page; "Clear cache" on the settings' Browser
// page forgets it, and the home page, listed again, no longer shows it.
TEST_F(BrowserXvfb, ClearCacheListsTheHomePageAgainWithoutTheRecentSlide)
{
  platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
  {
    qixvSettingsManager settings;
    const std::string slide = (slides / "CMU-1-Small-Region.svs").string();
    settings.SetSetting(78, qixVariant(qixString(slide + ".|.Recent slide.|." + slide)));
  }
  platform::registry::SetStoreFolder({});
  ASSERT_TRUE(viewer->Start({}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  const auto recent = [](const qixtest::Picture& p) {
    return BrowserShown(p) && BrowserCount(p, kBrowserWindowLeft, kBrowserWindowTop, kBrowserWindowLeft + 760,
                                           kBrowserWindowTop + 560, Stained) > 300;
  };
  qixtest::Picture shot = viewer->CaptureUntil(recent);
  qixtest::WritePicture(shot, folder / "home.png");
  ASSERT_TRUE(recent(shot)) << "the recent slide's thumbnail on the home page; see home.png";

  // P: the settings; its Browser page; "Clear cache"; the settings closed
  // with their close box, so that the browser is seen whole.
  viewer->Key("p");
  const auto settings = [](const qixtest::Picture& p) {
    return BrowserCount(p, 70, 45, 600, 52, [](const std::uint8_t* c) { return BrowserNear(c, 0x2b, 0x34, 0x40, 8); }) > 2000;
  };
  ASSERT_TRUE(settings(viewer->CaptureUntil(settings)));
  viewer->Click(74, 104);
  const auto page = [](const qixtest::Picture& p) {
    return BrowserCount(p, 160, 408, 256, 428, [](const std::uint8_t* c) { return c[0] < 90 && c[1] < 90 && c[2] < 90; }) > 40;
  };
  shot = viewer->CaptureUntil(page, 30);
  qixtest::WritePicture(shot, folder / "settings.png");
  ASSERT_TRUE(page(shot)) << "the Clear cache button; see settings.png";
  viewer->Click(208, 418);
  // The settings' category list gone: the browser's list shows there.
  const auto closed = [](const qixtest::Picture& p) {
    return BrowserCount(p, 42, 70, 58, 300, [](const std::uint8_t* c) { return BrowserNear(c, 0xe4, 0xe8, 0xef, 10); }) < 200;
  };
  // The close box is clicked again while the window stands: a loaded
  // machine can lose a click.
  for (int attempt = 0; attempt < 3; ++attempt) {
    viewer->Click(608, 55);
    shot = viewer->CaptureUntil([&](const qixtest::Picture& p) { return closed(p) && BrowserShown(p) && !recent(p); }, 20);
    if (closed(shot)) break;
  }
  qixtest::WritePicture(shot, folder / "cleared.png");
  ASSERT_TRUE(closed(shot)) << "see cleared.png";
  EXPECT_TRUE(BrowserShown(shot));
  EXPECT_FALSE(recent(shot)) << "the home page without the recent slide; see cleared.png";
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
