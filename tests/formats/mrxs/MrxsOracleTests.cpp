// Synthetic MRXS slides read by OpenSlide (python3-openslide) as the
// independent check: the same pixels, within 2 per channel, for levels 0
// and 2. Skips without OpenSlide or PIL.
//
// Where the two readers differ by design the comparison leaves the pixels
// out, and says why: OpenSlide draws camera fields whose position flag is 0,
// which this reader leaves out (the flag says the field has no position).
// The fields are 8 pixels apart so that they start on whole pixels at level
// 2 too: OpenSlide draws a field at a fractional position by resampling,
// this reader at the pixel below.
#include "tests/formats/mrxs/MrxsTestSupport.h"

#include "image/qixPyramidImage.h"

#include <fstream>
#include <sstream>

namespace {

using namespace mrxstest;

bool HaveOpenSlide()
{
  return RunCommand("/usr/bin/python3 -c 'import openslide'") == 0;
}

TEST(MrxsOracle, LevelsMatchOpenSlide)
{
  MRXS_REQUIRE_WRITER();
  if (!HaveOpenSlide())
    GTEST_SKIP() << "python3-openslide absent";
  for (const char* positions : {"plain", "zlib"}) {
    SCOPED_TRACE(positions);
    const auto path = WriteSlide((std::string("mrxs-oracle-") + positions).c_str(),
                                 std::string(R"({"absent": [1], "gap": 8, "positions": ")") + positions + "\"}");
    ASSERT_FALSE(path.empty());
    auto slide = OpenSlide(path);
    auto& pyramid = dynamic_cast<qixPyramidImage&>(*slide->GetSlideImage());
    const std::filesystem::path oracle = std::filesystem::path(QIX_FORMATS_TEST_DIR) / "mrxs" / "mrxs_oracle.py";
    for (const int level : {0, 2}) {
      SCOPED_TRACE(level);
      const int size = 512 >> level;
      Bytes rgba;
      ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(oracle) + " " + Quote(path) + " " + std::to_string(level) +
                               " 0 0 " + std::to_string(size) + " " + std::to_string(size),
                           &rgba),
                0);
      ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size * size * 4));
      qixImage& image = *pyramid.GetLevels()[static_cast<std::size_t>(level)];
      auto canvas = Canvas(size, size);
      image.ScaleFromROIToROI(*canvas, {0, 0, size, size}, canvas->GetBounds(), qixEmptyOptions);
      const int fieldStep = (4 * 64 + 8) >> level;
      int compared = 0;
      int differing = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const std::uint8_t* o = &rgba[static_cast<std::size_t>((y * size + x) * 4)];
          const bool absentField = x >= fieldStep && y < fieldStep;
          if (o[3] == 0 || absentField)
            continue;
          ++compared;
          if (!Near(Pixel(*canvas, x, y), {o[0], o[1], o[2]}, 2) && differing++ < 5)
            ADD_FAILURE() << "at " << x << "," << y << ": " << Text(Pixel(*canvas, x, y)) << " against "
                          << int(o[0]) << "," << int(o[1]) << "," << int(o[2]);
        }
      EXPECT_GT(compared, size * size / 2);
      EXPECT_EQ(differing, 0);
    }
  }
}

// A slide as a scanner makes it: 2 x 2 images per camera field, fields
// overlapping by 24 pixels and moved by up to 3 pixels each way, every image
// cut from one true picture (mrxs_writer.py with "picture"). Against that
// picture the coarse levels are within 1.2 x OpenSlide's mean error and
// 1.5 x its 99th percentile, and level 1 lies on level 0 reduced: the
// best-matching shift of at least 95 % of its 64-pixel blocks is (0, 0)
// (mrxs_jitter.py measures both).
TEST(MrxsOracle, JitteredLevelsShowTheTruePicture)
{
  MRXS_REQUIRE_WRITER();
  if (!HaveOpenSlide() || RunCommand("/usr/bin/python3 -c 'import numpy'") != 0)
    GTEST_SKIP() << "python3-openslide or numpy absent";
  const auto path = WriteSlide("mrxs-jitter", R"({"picture": 7, "tile": [128, 128], "nx": 16, "ny": 16, "d": 2,
      "levels": 4, "overlap": 24, "jitter": 3, "origin": [5, 5]})");
  ASSERT_FALSE(path.empty());
  auto slide = OpenSlide(path);
  auto& pyramid = dynamic_cast<qixPyramidImage&>(*slide->GetSlideImage());
  ASSERT_EQ(pyramid.GetLevels().size(), 4u);
  for (std::size_t level = 0; level < 4; ++level) {
    qixImage& image = *pyramid.GetLevels()[level];
    const qixSize size = image.GetRawPixelDimensions();
    auto canvas = Canvas(size.width, size.height);
    image.ScaleFromROIToROI(*canvas, {0, 0, size.width, size.height}, canvas->GetBounds(), qixEmptyOptions);
    std::ofstream out(path.parent_path() / ("level" + std::to_string(level) + ".ppm"), std::ios::binary);
    out << "P6\n" << size.width << " " << size.height << "\n255\n";
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const std::array<int, 3> rgb = Pixel(*canvas, x, y);
        for (const int c : rgb)
          out.put(static_cast<char>(c));
      }
  }
  const std::filesystem::path script = std::filesystem::path(QIX_FORMATS_TEST_DIR) / "mrxs" / "mrxs_jitter.py";
  Bytes report;
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(script) + " " + Quote(path.parent_path()) + " 4", &report), 0);
  std::istringstream lines(std::string(report.begin(), report.end()));
  std::string word;
  int levels = 0;
  bool registeredSeen = false;
  while (lines >> word) {
    if (word == "level") {
      int level = 0;
      double mean = 0, p99 = 0, theirMean = 0, theirP99 = 0;
      std::string ours, theirs;
      lines >> level >> ours >> mean >> p99 >> theirs >> theirMean >> theirP99;
      std::cout << "level " << level << ": mean " << mean << " (OpenSlide " << theirMean << "), 99th percentile "
                << p99 << " (OpenSlide " << theirP99 << ")\n";
      EXPECT_LE(mean, 1.2 * theirMean) << "level " << level;
      EXPECT_LE(p99, 1.5 * theirP99) << "level " << level;
      ++levels;
    } else if (word == "registered") {
      double share = 0;
      lines >> share;
      std::cout << "level 1 blocks registered with level 0: " << share << "\n";
      EXPECT_GE(share, 0.95);
      registeredSeen = true;
    }
  }
  EXPECT_EQ(levels, 3);
  EXPECT_TRUE(registeredSeen);
}

}  // namespace
