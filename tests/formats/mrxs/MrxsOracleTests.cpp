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

}  // namespace
