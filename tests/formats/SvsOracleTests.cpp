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

TEST(SvsOracle, BrokenFileIsRefusedThroughTheRegistry)
{
  QIX_REQUIRE_TESTDATA("svs/broken.svs");
  const auto thrown = Thrown([&] { OpenImage(qixString(testdata_path.string())); });
  EXPECT_EQ(thrown.first, 6);
  EXPECT_NE(thrown.second.find("broken.svs"), std::string::npos) << thrown.second;
}

}  // namespace
