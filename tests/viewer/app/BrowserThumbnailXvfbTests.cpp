// The thumbnails of the running viewer's browser against the slides' own:
// "QIXView2 <folder>" lists an SVS and a pyramidal TIFF in large icons;
// once the thumbnail loader has drawn them, each entry's picture (its
// place from the stored window place and the tile size) is not the
// fallback picture gui/qixi.tga, and its mean colour is within 20 levels of
// the thumbnail OpenSlide makes of the slide, corrected by the slide's
// default gamma as the viewer's thumbnails are (1.8 for the SVS).
#include "platform/registry/Registry.h"
#include "tests/common/TestData.h"
#include "tests/viewer/support/RunningViewer.h"
#include "viewer/app/qixvSettingsManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The browser's stored place and its first picture box: below the title bar
// (3 + 22 dp) and the toolbar (32 dp) the list starts 4 + 2 dp inside the
// content, a tile has a 4 dp margin and a 1 dp border,
// its picture is 128 dp square, centred, 4 dp below the tile's top. Five
// tiles share the 760 dp window.
constexpr int kBrowserLeft = 60, kBrowserTop = 50;
constexpr int kTileWidth = (760 - 8 - 4 - 4) / 5 - 8;
constexpr int kPictureTop = kBrowserTop + 3 + 22 + 32 + 4 + 2 + 4 + 4;
constexpr int kPicture = 128;

int PictureLeft(int n) { return kBrowserLeft + 4 + 2 + 4 + n * (kTileWidth + 8) + 1 + (kTileWidth - kPicture) / 2; }

using Mean = std::array<double, 3>;

// A slide's thumbnail fitted into the picture box: its size and, inset by
// 3 pixels, its mean colour from OpenSlide with the gamma applied; the
// fallback picture drawn at that size is written to the PNG file. Empty
// (size 0) without python3-openslide, numpy or PIL.
struct Oracle {
  int width = 0, height = 0;
  Mean mean{};
};

Oracle OpenSlideThumbnail(const fs::path& slide, double gamma, const fs::path& fallbackPng)
{
  std::ostringstream script;
  script << "import openslide, numpy\n"
         << "from PIL import Image\n"
         << "s=openslide.OpenSlide(\"" << slide.string() << "\")\n"
         << "w,h=s.dimensions\n"
         << "f=" << kPicture << "/max(w,h)\n"
         << "size=(max(1,round(w*f)),max(1,round(h*f)))\n"
         << "t=numpy.asarray(s.get_thumbnail(size).convert(\"RGB\")).astype(float)\n"
         << "t=255*(t/255)**(1/" << gamma << ")\n"
         << "m=t[3:-3,3:-3].reshape(-1,3).mean(0)\n"
         << "Image.open(\"" << QIX_TEST_SOURCE_DIR << "/gui/qixi.tga\").convert(\"RGB\").resize(size,Image.NEAREST).save(\""
         << fallbackPng.string() << "\")\n"
         << "print(t.shape[1],t.shape[0],m[0],m[1],m[2])\n";
  const std::string command = "/usr/bin/python3 -c '" + script.str() + "' 2>/dev/null";
  Oracle oracle;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%d %d %lf %lf %lf", &oracle.width, &oracle.height, &oracle.mean[0], &oracle.mean[1],
                    &oracle.mean[2]) != 5)
      oracle.width = 0;
    ::pclose(pipe);
  }
  return oracle;
}

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the fitted thumbnail of the n-th entry is drawn, inset by 3 pixels.
Box ThumbnailBox(int n, const Oracle& oracle)
{
  const int x = PictureLeft(n) + (kPicture - oracle.width) / 2;
  const int y = kPictureTop + (kPicture - oracle.height) / 2;
  return {x + 3, y + 3, oracle.width - 6, oracle.height - 6};
}

Mean MeanOf(const qixtest::Picture& p, const Box& b)
{
  Mean sum{};
  long n = 0;
  for (int y = b.y; y < b.y + b.height && y < p.height; ++y)
    for (int x = b.x; x < b.x + b.width && x < p.width; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum[c] += p.At(x, y)[c];
  for (double& s : sum) s = n > 0 ? s / static_cast<double>(n) : 0.0;
  return sum;
}

bool Within(const Mean& a, const Mean& b, double levels)
{
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > levels) return false;
  return true;
}

struct Entry {
  const char* name;
  double gamma;
};
// In the listing's order (by name).
constexpr Entry kEntries[] = {{"CMU-1-Small-Region.svs", 1.8}, {"pathml-small_HE_levels.tiff", 1.0}};

class BrowserThumbnailXvfb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const std::string missing = qixtest::RunningViewer::Missing();
    if (!missing.empty()) GTEST_SKIP() << "missing:" << missing;
    const fs::path data = qixtest::TestDataDir();
    const fs::path sources[] = {data / "svs/CMU-1-Small-Region.svs", data / "tiff/pyramidal/pathml-small_HE_levels.tiff"};
    for (const fs::path& source : sources)
      if (data.empty() || !fs::exists(source)) GTEST_SKIP() << "sample file absent: " << source;
    folder = qixtest::TestOutputFolder();
    fs::remove_all(folder);
    slides = folder / "slides";
    fs::create_directories(slides);
    for (const fs::path& source : sources) fs::create_symlink(source, slides / source.filename());
    for (const Entry& entry : kEntries) {
      fallbacks.push_back(folder / (std::string(entry.name) + "-fallback.png"));
      oracles.push_back(OpenSlideThumbnail(slides / entry.name, entry.gamma, fallbacks.back()));
      if (oracles.back().width <= 6) GTEST_SKIP() << "python3-openslide, numpy or PIL absent";
    }
    viewer = std::make_unique<qixtest::RunningViewer>(folder / "run");
    platform::registry::SetStoreFolder(viewer->ConfigFolder() / "registry");
    {
      qixvSettingsManager settings;
      settings.SetSettingByName("browser", "filetypes", qixVariant("svs,tif"));
      settings.SetSettingByName("browser", "style", qixVariant(1));
    }
    platform::registry::SetStoreFolder({});
  }

  fs::path folder, slides;
  std::vector<Oracle> oracles;
  std::vector<fs::path> fallbacks;
  std::unique_ptr<qixtest::RunningViewer> viewer;
};

TEST_F(BrowserThumbnailXvfb, EachEntryShowsItsSlidesThumbnailInTheSlidesColours)
{
  ASSERT_TRUE(viewer->Start({slides.string()}));
  ASSERT_FALSE(viewer->WaitForWindow().empty()) << viewer->Output();
  viewer->PointAt(1100, 700);
  const auto drawn = [&](const qixtest::Picture& p) {
    for (std::size_t n = 0; n < oracles.size(); ++n)
      if (!Within(MeanOf(p, ThumbnailBox(static_cast<int>(n), oracles[n])), oracles[n].mean, 20)) return false;
    return true;
  };
  // The loader draws the thumbnails in the background: captures until they
  // are there (a busy machine may take long), then one more at rest.
  viewer->CaptureUntil(drawn, 60);
  const qixtest::Picture shot = viewer->Capture();
  qixtest::WritePicture(shot, folder / "browser.png");
  for (std::size_t n = 0; n < oracles.size(); ++n) {
    const Oracle& oracle = oracles[n];
    const Box box = ThumbnailBox(static_cast<int>(n), oracle);
    const Mean mean = MeanOf(shot, box);
    EXPECT_TRUE(Within(mean, oracle.mean, 20))
        << kEntries[n].name << ": " << mean[0] << "," << mean[1] << "," << mean[2] << " against OpenSlide's "
        << oracle.mean[0] << "," << oracle.mean[1] << "," << oracle.mean[2];
    // Not the fallback: most pixels differ from it, and its colours would
    // not pass the mean.
    const qixtest::Picture fitted = qixtest::ReadPicture(fallbacks[n]);
    ASSERT_EQ(fitted.width, oracle.width) << fallbacks[n];
    const qixtest::Picture inset = fitted.Crop(3, 3, box.width, box.height);
    const long area = static_cast<long>(box.width) * box.height;
    EXPECT_GT(shot.Crop(box.x, box.y, box.width, box.height).CountDifferent(inset, 32), area / 4) << kEntries[n].name;
    EXPECT_FALSE(Within(MeanOf(inset, {0, 0, box.width, box.height}), oracle.mean, 20))
        << kEntries[n].name << ": the fallback picture cannot be told from the slide by its colour";
  }
  EXPECT_EQ(viewer->Stop(), 0);
}

}  // namespace
