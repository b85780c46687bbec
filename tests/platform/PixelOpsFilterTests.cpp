#include "PixelOpsTestImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>

namespace {

using namespace platform::pixelops;
using pixelopstest::TestImage;

constexpr int S = 0x5A;

// 3 x 3 of 80 with 160 in the middle.
TestImage Spot(int channels, int depth, int pad)
{
  TestImage image = TestImage::Filled(3, 3, channels, depth, 80, pad);
  for (int c = 0; c < channels; ++c)
    image.Set(1, 1, c, 160);
  return image;
}

TEST(PixelOpsSharpen, ReadsNeighboursAroundTheRectangle)
{
  // Inside the image the kernel reads the true neighbours: 2 x 160 - 8 x 80 / 8.
  TestImage src = Spot(3, 8, 2);
  TestImage one = TestImage::Filled(1, 1, 3, 8, S);
  ASSERT_EQ(Sharpen(src.View(), {1, 1, 1, 1}, one.View()), Status::Ok);
  EXPECT_EQ(one.Samples(), (std::vector<int>{240, 240, 240}));

  // At the image's edges the edge pixels repeat: every window holds the spot
  // once and 80 eight times, so the rim becomes 2 x 80 - (7 x 80 + 160) / 8.
  TestImage all = TestImage::Filled(3, 3, 1, 8, S, 1);
  TestImage grey = Spot(1, 8, 0);
  ASSERT_EQ(Sharpen(grey.View(), {0, 0, 3, 3}, all.View()), Status::Ok);
  EXPECT_EQ(all.Samples(), (std::vector<int>{70, 70, 70, 70, 240, 70, 70, 70, 70}));
  EXPECT_TRUE(all.PaddingIntact());
}

TEST(PixelOpsSharpen, SixteenBitSamplesUnsignedOrSigned)
{
  TestImage src = TestImage::Filled(3, 3, 1, 16, 30000, 2);
  src.Set(1, 1, 0, 40000);
  TestImage dst = TestImage::Filled(1, 1, 1, 16, S);
  ASSERT_EQ(Sharpen(src.View(), {1, 1, 1, 1}, dst.View()), Status::Ok);
  EXPECT_EQ(dst.At(0, 0), 2 * 40000 - 30000);
  // Read as signed, 40000 is -25536: 2 x -25536 - 30000 saturates at -32768.
  ASSERT_EQ(Sharpen(src.View(), {1, 1, 1, 1}, dst.View(), Sample16::Signed), Status::Ok);
  EXPECT_EQ(dst.At(0, 0), 0x8000);
}

TEST(PixelOpsSharpen, UniformImageUnchangedInPlace)
{
  TestImage image = TestImage::Filled(4, 3, 3, 16, 1234, 2);
  ImageView v = image.View();
  ASSERT_EQ(Sharpen(v, {0, 0, 4, 3}, v), Status::Ok);
  EXPECT_EQ(image.Samples(), std::vector<int>(36, 1234));
  EXPECT_TRUE(image.PaddingIntact());
}

TEST(PixelOpsBoxFilter, ReplicatesEdges)
{
  // Every 3 x 3 window, edges repeated, holds the 90 exactly once.
  TestImage spot = TestImage::Filled(3, 3, 1, 8, 0, 1);
  spot.Set(1, 1, 0, 90);
  TestImage out = TestImage::Filled(3, 3, 1, 8, S, 3);
  ASSERT_EQ(BoxFilter(spot.View(), out.View(), {3, 3}), Status::Ok);
  EXPECT_EQ(out.Samples(), std::vector<int>(9, 10));
  EXPECT_TRUE(out.PaddingIntact());

  // A 9 x 9 box on a uniform image smaller than the box, in place.
  TestImage uniform = TestImage::Filled(5, 4, 3, 8, 77, 1);
  ASSERT_EQ(BoxFilter(uniform.View(), uniform.View(), {9, 9}), Status::Ok);
  EXPECT_EQ(uniform.Samples(), std::vector<int>(60, 77));

  TestImage wide = TestImage::Filled(4, 2, 1, 16, 50000, 2);
  ASSERT_EQ(BoxFilter(wide.View(), wide.View(), {3, 3}), Status::Ok);
  EXPECT_EQ(wide.Samples(), std::vector<int>(8, 50000));
}

TEST(PixelOpsBoxFilter, WindowNeverReadsOutsideItsView)
{
  TestImage row(3, 1, 1, 8, {0, 0, 90});
  ImageView left = SubView(row.View(), {0, 0, 2, 1});
  ASSERT_EQ(BoxFilter(left, left, {3, 1}), Status::Ok);
  EXPECT_EQ(row.Samples(), (std::vector<int>{0, 0, 90}));
}

TEST(PixelOpsSobel, EdgeMagnitudeWithMargins)
{
  // A vertical step from 0 to 10 between columns 2 and 3 (3 x 3 mask) and
  // between columns 3 and 4 (5 x 5 mask); rectangles keep a margin of half a
  // mask, so the mask reads true neighbours.
  std::vector<int> step3, step5;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      step3.push_back(x < 3 ? 0 : 10);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      step5.push_back(x < 4 ? 0 : 10);
  TestImage src3(6, 5, 1, 8, step3, 2);
  TestImage dst3 = TestImage::Filled(4, 3, 1, 16, S, 2);
  ASSERT_EQ(Sobel(src3.View(), {1, 1, 4, 3}, dst3.View(), SobelMask::Mask3x3), Status::Ok);
  EXPECT_EQ(dst3.Samples(), (std::vector<int>{0, 40, 40, 0, 0, 40, 40, 0, 0, 40, 40, 0}));
  EXPECT_TRUE(dst3.PaddingIntact());

  TestImage src5(8, 6, 1, 8, step5, 1);
  TestImage dst5 = TestImage::Filled(4, 2, 1, 16, S);
  ASSERT_EQ(Sobel(src5.View(), {2, 2, 4, 2}, dst5.View(), SobelMask::Mask5x5), Status::Ok);
  EXPECT_EQ(dst5.Samples(), (std::vector<int>{160, 480, 480, 160, 160, 480, 480, 160}));
}

TEST(PixelOpsSobel, DiagonalGradientIsTheL2Norm)
{
  // A ramp of 1 per pixel in both directions: gx = gy = 8, magnitude
  // sqrt(128) = 11.31, rounded to 11.
  std::vector<int> ramp;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      ramp.push_back(x + y);
  TestImage src(3, 3, 1, 8, ramp);
  TestImage dst = TestImage::Filled(1, 1, 1, 16, S);
  ASSERT_EQ(Sobel(src.View(), {1, 1, 1, 1}, dst.View(), SobelMask::Mask3x3), Status::Ok);
  EXPECT_EQ(dst.At(0, 0), static_cast<int>(std::lround(std::sqrt(128.0))));
}

TEST(PixelOpsStatistics, MeanDeviationMinMax)
{
  TestImage colour(2, 1, 3, 8, {10, 20, 30, 30, 40, 50}, 3);
  std::array<double, 4> mean{}, deviation{};
  ASSERT_EQ(Mean(colour.View(), &mean), Status::Ok);
  EXPECT_EQ(mean, (std::array<double, 4>{20, 30, 40, 0}));

  TestImage grey(8, 1, 1, 16, {2, 4, 4, 4, 5, 5, 7, 9}, 2);
  ASSERT_EQ(MeanStdDev(grey.View(), &mean, &deviation), Status::Ok);
  EXPECT_DOUBLE_EQ(mean[0], 5.0);
  EXPECT_DOUBLE_EQ(deviation[0], 2.0);  // population deviation

  TestImage wide(2, 2, 3, 16, {1, 65535, 7, 2, 0, 7, 3, 100, 7, 65000, 50, 7}, 4);
  std::array<int, 4> lo{}, hi{};
  ASSERT_EQ(MinMax(wide.View(), &lo, &hi), Status::Ok);
  EXPECT_EQ(lo, (std::array<int, 4>{1, 0, 7, 0}));
  EXPECT_EQ(hi, (std::array<int, 4>{65000, 65535, 7, 0}));
}

TEST(PixelOpsStatistics, HistogramPerChannel)
{
  TestImage grey(3, 1, 1, 8, {0, 0, 7}, 1);
  std::vector<std::uint32_t> counts(256, 99);
  ASSERT_EQ(Histogram(grey.View(), counts), Status::Ok);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(counts[7], 1u);
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0u), 3u);

  TestImage wide(2, 1, 3, 16, {65535, 1, 300, 65535, 2, 300}, 2);
  std::vector<std::uint32_t> bins(3 * 65536);
  ASSERT_EQ(Histogram(wide.View(), bins), Status::Ok);
  EXPECT_EQ(bins[65535], 2u);
  EXPECT_EQ(bins[65536 + 1], 1u);
  EXPECT_EQ(bins[65536 + 2], 1u);
  EXPECT_EQ(bins[2 * 65536 + 300], 2u);

  std::vector<std::uint32_t> tooFew(3 * 65536 - 1);
  EXPECT_EQ(Histogram(wide.View(), tooFew), Status::BadArgument);
}

}  // namespace
