// SVS slides - the real sample files and files made with libvips - read as
// OpenSlide reads them: the same levels, pixel size, objective and
// associated images, and the same pixels (within 2) for every level and
// random regions. Skips without OpenSlide (python3-openslide) or the tools.
#include "formats/svs/qixSvsImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "tests/common/TestData.h"
#include "tests/formats/SvsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace svstest;
using tifftest::Quote;
using tifftest::RunCommand;
using tifftest::Thrown;

namespace {

// Positions of a level whose level-0 position is a whole number, so that
// OpenSlide draws the level's pixels without resampling.
bool Aligned(int v, double downsample)
{
  const double x = v * downsample;
  return std::fabs(x - std::round(x)) < 1e-3 && std::fabs(std::round(x) / downsample - v) < 1e-3;
}

// Compares everything OpenSlide reports of the slide with what we read.
void ExpectSameAsOpenSlide(const std::filesystem::path& path, int regionsPerLevel)
{
  const auto props = OracleProps(path);
  ASSERT_FALSE(props.empty());
  auto slide = OpenSvs(path);
  const auto& levels = slide->GetLevels();
  ASSERT_EQ(std::to_string(levels.size()), props.at("levels"));
  EXPECT_EQ(slide->GetFormatDescription().GetString(), "ScanScope Virtual Slide (svs)");

  // Pixel size and objective.
  const qixRect bounds = slide->GetPhysicalBounds();
  if (!props.at("mpp-x").empty()) {
    const double mpp = std::stod(props.at("mpp-x"));
    EXPECT_NEAR((bounds.right - bounds.left) / 1000.0 / slide->GetPixelWidth(), mpp, 1e-6);
  } else {
    EXPECT_EQ(bounds, (qixRect{0, 0, 0, 0}));
  }
  const float lens = slide->GetMetadata(qixImageKeys::Lens).GetFloat();
  if (!props.at("objective").empty()) {
    EXPECT_EQ(lens, std::stof(props.at("objective")));
  }
  EXPECT_EQ(slide->GetMetadata(qixImageKeys::HardwareMake).GetString(), "Aperio");

  std::mt19937 random(1234);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const qixSize size = levels[i]->GetRawPixelDimensions();
    EXPECT_EQ(std::to_string(size.width) + "x" + std::to_string(size.height), props.at("level" + std::to_string(i)));
    const double downsample = std::stod(props.at("downsample" + std::to_string(i)));
    // Each level's corner (whole tiles and the cut edge), then random regions.
    std::vector<qixRect> regions{{0, 0, std::min(size.width, 300), std::min(size.height, 200)},
                                 {std::max(0, size.width - 170), std::max(0, size.height - 130), size.width,
                                  size.height}};
    while (static_cast<int>(regions.size()) < 2 + regionsPerLevel) {
      const int w = 64 + static_cast<int>(random() % 200);
      const int h = 64 + static_cast<int>(random() % 200);
      const int x = static_cast<int>(random() % static_cast<unsigned>(std::max(1, size.width - w)));
      const int y = static_cast<int>(random() % static_cast<unsigned>(std::max(1, size.height - h)));
      if (Aligned(x, downsample) && Aligned(y, downsample))
        regions.push_back({x, y, std::min(x + w, size.width), std::min(y + h, size.height)});
    }
    for (const qixRect& r : regions) {
      if (i > 0 && !(Aligned(r.left, downsample) && Aligned(r.top, downsample)))
        continue;
      const Bytes ours = RegionPixels(*levels[i], r);
      const Bytes theirs = OracleRegion(path, static_cast<int>(i), r);
      EXPECT_LE(MaxDifference(ours, theirs), 2)
          << path.filename() << " level " << i << " at " << r.left << "," << r.top << " " << r.right - r.left << "x"
          << r.bottom - r.top;
    }
  }

  // Associated images: the label as it is; the macro beside the label in
  // our slide image (or alone when it is upright).
  const std::string associated = props.at("associated");
  qixImage* label = slide->GetMetaImage(qixImageKeys::LabelImage);
  qixImage* macro = slide->GetMetaImage(qixImageKeys::SlideImage);
  EXPECT_EQ(associated.find("label") != std::string::npos, label != nullptr);
  EXPECT_EQ(associated.find("macro") != std::string::npos, macro != nullptr);
  if (label) {
    const auto [size, theirs] = OracleAssociated(path, "label");
    ASSERT_EQ(label->GetRawPixelDimensions(), size);
    EXPECT_LE(MaxDifference(RegionPixels(*label, {0, 0, size.width, size.height}), theirs), 2);
  }
  if (macro) {
    const auto [size, theirs] = OracleAssociated(path, "macro");
    const int left = macro->GetMetadata(qixImageKeys::LabelAngle).IsNull()
                         ? macro->GetMetadata(qixImageKeys::LabelRight).GetInt()
                         : 0;
    ASSERT_EQ(macro->GetRawPixelDimensions(), (qixSize{left + size.width, size.height}));
    EXPECT_LE(MaxDifference(RegionPixels(*macro, {left, 0, left + size.width, size.height}), theirs), 2);
  }
}

TEST(SvsOracle, RealJpegSlideMatchesOpenSlide)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  if (!HaveOpenSlide())
    GTEST_SKIP() << "python3-openslide absent";
  ExpectSameAsOpenSlide(testdata_path, 6);
}

TEST(SvsOracle, RealJpeg2000SlideMatchesOpenSlide)
{
  QIX_REQUIRE_TESTDATA("svs/tcga-cr-7395-01a-01-ts1.svs");
  if (!HaveOpenSlide())
    GTEST_SKIP() << "python3-openslide absent";
  ExpectSameAsOpenSlide(testdata_path, 4);
}

std::string Pictures(const std::string& arguments)
{
  return std::string("/usr/bin/python3 ") + QIX_FORMATS_TEST_DIR + "/slide_pictures.py " + arguments;
}

bool HaveLabelTools()
{
  return tifftest::HaveTool("zint") && RunCommand("/usr/bin/python3 -c 'import qrcode, PIL'") == 0;
}

// A JPEG-tiled pyramid written by libvips from a picture, RGB JPEG tiles
// (as Aperio writes them) through tiffcp, a label carrying a QR code and a
// Code 128 barcode and a macro appended as stripped directories, and Aperio
// descriptions set with tiffset.
std::filesystem::path MakeVipsSlide(const std::filesystem::path& dir, const std::string& code)
{
  const auto at = [&](const char* name) { return Quote(dir / name); };
  const std::string header = "Aperio Image Library v10.0.50\n";
  const std::vector<std::string> commands = {
      Pictures("source " + at("src.png") + " 2400 1800"),
      Pictures("label " + at("label.png") + " " + code + " qr code128"),
      Pictures("macro " + at("macro.png") + " 1200 400"),
      "vips tiffsave " + at("src.png") + " " + at("pyr.tif") +
          " --tile --tile-width 256 --tile-height 256 --pyramid --compression jpeg --Q 90",
      "vips tiffsave " + at("label.png") + " " + at("label.tif"),
      "vips tiffsave " + at("macro.png") + " " + at("macro.tif"),
      "tiffcp -c jpeg:r:90 " + at("pyr.tif") + " " + at("out.svs"),
      "tiffcp -a -s -r 16 -c jpeg:r:90 " + at("label.tif") + " " + at("macro.tif") + " " + at("out.svs"),
      "tiffset -d 0 -s 270 \"$(printf '" + header +
          "2400x1800 [0,0 2400x1800] (256x256) JPEG/RGB Q=90|AppMag = 20|MPP = 0.2500|ScanScope ID = SS1234')\" " +
          at("out.svs"),
      "for d in 1 2 3 4; do tiffset -d $d -s 270 \"$(printf '" + header +
          "2400x1800 -> reduced|AppMag = 20|MPP = 0.2500')\" " + at("out.svs") + " || exit 1; done",
      "tiffset -d 5 -s 270 \"$(printf '" + header + "label 600x400')\" " + at("out.svs"),
      "tiffset -d 6 -s 270 \"$(printf '" + header + "macro 1200x400')\" " + at("out.svs"),
  };
  for (const std::string& command : commands)
    if (RunCommand(command) != 0) {
      ADD_FAILURE() << command;
      return {};
    }
  return dir / "out.svs";
}

TEST(SvsOracle, VipsMadeSlideMatchesOpenSlideAndCarriesTheLabelBarcode)
{
  if (!HaveOpenSlide() || !tifftest::HaveTool("vips") || !tifftest::HaveTool("tiffcp") ||
      !tifftest::HaveTool("tiffset") || !HaveLabelTools())
    GTEST_SKIP() << "python3-openslide, libvips-tools, libtiff-tools, zint or python3-qrcode absent";
  const auto path = MakeVipsSlide(qixtest::TempDir("svs-vips"), "QIX-20240117-042");
  ASSERT_FALSE(path.empty());
  ExpectSameAsOpenSlide(path, 3);

  auto slide = OpenSvs(path);
  EXPECT_EQ(slide->GetMetadata(qixImageKeys::Reference).GetString(), "QIX-20240117-042");
  EXPECT_EQ(slide->GetMetadata(qixImageKeys::HardwareSerial).GetString(), "SS1234");
  EXPECT_EQ(slide->GetPhysicalBounds(), (qixRect{0, 0, 600000, 450000}));
  // Levels keep the main image's bounds and scale its lens.
  const auto& levels = slide->GetLevels();
  EXPECT_EQ(levels[2]->GetMetadata(qixImageKeys::Lens).GetFloat(), 5.0f);
  EXPECT_EQ(levels[2]->GetPhysicalBounds(), slide->GetPhysicalBounds());
}

TEST(SvsOracle, BrokenFileIsRefusedThroughTheRegistry)
{
  QIX_REQUIRE_TESTDATA("svs/broken.svs");
  const auto thrown = Thrown([&] { OpenImage(qixString(testdata_path.string())); });
  EXPECT_EQ(thrown.first, 6);
  EXPECT_NE(thrown.second.find("broken.svs"), std::string::npos) << thrown.second;
}

}  // namespace
