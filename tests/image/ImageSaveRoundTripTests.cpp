// Saving a region in each lossless format and opening the file again through
// the format registry gives back the region's pixels exactly.
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Pixels(qixRawBufferImage& image, int width, int height)
{
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = image.GetPixelAddress({0, y}, true);
    out.insert(out.end(), row, row + width * 3);
  }
  return out;
}

TEST(ImageSaveRoundTrip, LosslessFormatsGiveBackTheRegion)
{
  const auto folder = qixtest::TempDir("image_save_round_trip");
  qixRawBufferImage source(64, 48, qixPixelFormatDefault);
  for (int y = 0; y < 48; ++y) {
    std::uint8_t* row = source.GetPixelAddress({0, y}, true);
    for (int x = 0; x < 64; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 4);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 5);
      row[3 * x + 2] = static_cast<std::uint8_t>((x * y) & 0xFF);
    }
  }
  // An odd width, so that rows of the files carry padding.
  qixRawBufferImage region(37, 30, qixPixelFormatDefault);
  source.CopyROIToROI(region, {10, 8, 47, 38}, {0, 0}, qixEmptyOptions);
  const std::vector<std::uint8_t> expected = Pixels(region, 37, 30);

  for (const char* name : {"region.png", "region.bmp", "region.tif"}) {
    const std::string path = (folder / name).string();
    region.SaveAs(path);
    const std::unique_ptr<qixFileImage> saved = OpenImage(path);
    ASSERT_TRUE(saved) << name;
    EXPECT_EQ(saved->GetRawPixelDimensions(), (qixSize{37, 30})) << name;
    qixRawBufferImage back(37, 30, qixPixelFormatDefault);
    saved->CopyROIToROI(back, {0, 0, 37, 30}, {0, 0}, qixEmptyOptions);
    EXPECT_EQ(Pixels(back, 37, 30), expected) << name;
  }
}

}  // namespace
