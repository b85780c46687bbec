// Super-sampling of 8-bit images has a road of its own; it must give the
// imaging library's area resize within one per sample, for every ratio the
// region code meets (integer, 2/3, 0.71, odd sizes, one axis unchanged).
#include "PixelOpsTestImage.h"
#include "platform/pixelops/Detail.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace platform::pixelops;
using pixelopstest::TestImage;

constexpr int S = 0x5A;

// Texture with hard edges: alternating extremes where (x + y) % 7 == 0,
// a hashed value elsewhere.
TestImage Texture(int width, int height, int channels, int pad)
{
  std::vector<int> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
                           (static_cast<unsigned>(c) * 83492791u);
        samples.push_back((x + y) % 7 == 0 ? ((x / 7 + c) % 2) * 255 : static_cast<int>(h >> 24));
      }
  return TestImage(width, height, channels, 8, samples, pad);
}

cv::Mat AsMat(TestImage& image)
{
  const ImageView v = image.View();
  return cv::Mat(v.height, v.width, CV_MAKETYPE(CV_8U, v.channels), v.data, static_cast<std::size_t>(v.stride));
}

// Largest difference per sample between the destination's rectangle r and
// the reference's pixels at the same places.
int MaxDifference(const TestImage& dst, const cv::Mat& reference, const Rect& r, int channels)
{
  int worst = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      for (int c = 0; c < channels; ++c)
        worst = std::max(worst, std::abs(dst.At(r.x + x, r.y + y, c) - reference.ptr<std::uint8_t>(y)[x * channels + c]));
  return worst;
}

struct AreaCase {
  int sw, sh, dw, dh;
};

TEST(PixelOpsArea, WithinOneOfTheLibrarysAreaResize)
{
  const AreaCase cases[] = {
      {300, 210, 200, 140},  // 2/3, the view between two levels
      {100, 71, 71, 50},     // 0.71
      {37, 29, 13, 11},      // odd sizes, uneven ratios
      {64, 48, 32, 24},      // exactly 1/2
      {90, 90, 30, 30},      // exactly 1/3
      {64, 48, 16, 24},      // 1/4 across, 1/2 down
      {50, 40, 50, 17},      // one axis unchanged
      {255, 3, 254, 2},      // just under 1
      {7, 5, 2, 1},          // five rows and four columns into each pixel
  };
  for (const AreaCase& c : cases) {
    for (int channels : {1, 3, 4}) {
      const std::string name = std::to_string(c.sw) + "x" + std::to_string(c.sh) + "->" + std::to_string(c.dw) +
                               "x" + std::to_string(c.dh) + " c" + std::to_string(channels);
      TestImage src = Texture(c.sw, c.sh, channels, 3);
      TestImage dst = TestImage::Filled(c.dw, c.dh, channels, 8, S, 1);
      ASSERT_EQ(Resize(src.View(), dst.View(), Interpolation::Super), Status::Ok) << name;
      cv::Mat reference;
      cv::resize(AsMat(src), reference, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_AREA);
      EXPECT_LE(MaxDifference(dst, reference, {0, 0, c.dw, c.dh}, channels), 1) << name;
      EXPECT_TRUE(dst.PaddingIntact()) << name;
    }
  }
}

TEST(PixelOpsArea, RectanglesAndClippingGiveTheWholeResizesPixels)
{
  // A source rectangle of 45 x 30 inside a larger picture, mapped at 2/3
  // onto 30 x 20 at (4, 3) of the destination, of which dstRoi keeps
  // (10, 5) .. (29, 17): only those pixels are written, equal (within one)
  // to the reference's resize of the rectangle alone; the source around the
  // rectangle is never read.
  for (int channels : {1, 3, 4}) {
    TestImage src = Texture(60, 40, channels, 2);
    TestImage dst = TestImage::Filled(40, 30, channels, 8, S, 3);
    const Rect srcRoi{9, 6, 45, 30};
    const Rect dstRoi{10, 5, 20, 13};
    const double f = 2.0 / 3.0;
    const ResizeMap map{f, f, 4 - srcRoi.x * f, 3 - srcRoi.y * f};
    ASSERT_EQ(Resize(src.View(), srcRoi, dst.View(), dstRoi, map, Interpolation::Super), Status::Ok);
    cv::Mat reference;
    cv::resize(AsMat(src)(cv::Rect(srcRoi.x, srcRoi.y, srcRoi.width, srcRoi.height)), reference, cv::Size(30, 20), 0,
               0, cv::INTER_AREA);
    // dstRoi relative to where the rectangle lands.
    EXPECT_LE(MaxDifference(dst, reference(cv::Rect(10 - 4, 5 - 3, 20, 13)), dstRoi, channels), 1) << channels;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        if (x < dstRoi.x || x >= dstRoi.x + dstRoi.width || y < dstRoi.y || y >= dstRoi.y + dstRoi.height) {
          ASSERT_EQ(dst.At(x, y, channels - 1), S) << x << "," << y;
        }
    EXPECT_TRUE(dst.PaddingIntact());
  }
  // Pixels outside the rectangle do not leak in: a rectangle of one value
  // inside a picture of another stays that value.
  TestImage framed = TestImage::Filled(12, 12, 3, 8, 250, 1);
  for (int y = 3; y < 9; ++y)
    for (int x = 3; x < 9; ++x)
      for (int c = 0; c < 3; ++c)
        framed.Set(x, y, c, 10);
  TestImage small = TestImage::Filled(4, 4, 3, 8, S);
  ASSERT_EQ(Resize(framed.View(), {3, 3, 6, 6}, small.View(), {0, 0, 4, 4}, {2.0 / 3, 2.0 / 3, -2, -2},
                   Interpolation::Super),
            Status::Ok);
  EXPECT_EQ(small.Samples(), std::vector<int>(48, 10));
}

// Shrinks of at most 2 have a fixed-point road of their own: over a table
// of sizes and ratios, whole and clipped, noise and hard edges, every
// sample is within one of the single-precision road, differences are rare
// (no bias), and nothing past the written pixels changes.
TEST(PixelOpsArea, TheFixedPointRoadIsWithinOneOfTheSinglePrecisionRoad)
{
  const AreaCase cases[] = {
      {384, 384, 256, 256},      // the view between two levels
      {300, 210, 200, 140},      // 2/3
      {100, 71, 71, 50},         // 0.71
      {500, 333, 251, 332},      // just over 1/2 across, just under 1 down
      {97, 61, 49, 31},          // odd sizes near 1/2
      {255, 3, 254, 2},          // just under 1
      {50, 40, 50, 17},          // one axis unchanged
      {40, 50, 17, 50},
      {17, 9, 16, 5},
      {3, 3, 2, 2},
      {1024, 8, 683, 5},
  };
  std::mt19937 random(73);
  for (const AreaCase& c : cases) {
    for (int channels : {1, 3, 4}) {
      for (bool noise : {false, true}) {
        TestImage src = Texture(c.sw, c.sh, channels, 5);
        if (noise)
          for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x)
              for (int k = 0; k < channels; ++k)
                src.Set(x, y, k, static_cast<int>(random() % 256));
        // The whole destination, and a part that starts and ends inside it.
        const Rect parts[] = {{0, 0, c.dw, c.dh},
                              {c.dw / 3, c.dh / 4, std::max(1, c.dw / 2), std::max(1, c.dh / 2)}};
        for (const Rect& part : parts) {
          const std::string name = std::to_string(c.sw) + "x" + std::to_string(c.sh) + "->" + std::to_string(c.dw) +
                                   "x" + std::to_string(c.dh) + " c" + std::to_string(channels) +
                                   (noise ? " noise" : " edges") + " part " + std::to_string(part.x) + "," +
                                   std::to_string(part.y);
          TestImage fast = TestImage::Filled(part.width, part.height, channels, 8, S, 7);
          TestImage single = TestImage::Filled(part.width, part.height, channels, 8, S, 7);
          ASSERT_TRUE(detail::AreaShrink8(src.View(), {c.dw, c.dh}, fast.View(), part)) << name;
          ASSERT_TRUE(detail::AreaShrink8(src.View(), {c.dw, c.dh}, single.View(), part,
                                          detail::AreaRoad::SinglePrecision))
              << name;
          int worst = 0;
          int differing = 0;
          const std::vector<int> a = fast.Samples();
          const std::vector<int> b = single.Samples();
          for (std::size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
            differing += a[i] != b[i] ? 1 : 0;
          }
          EXPECT_LE(worst, 1) << name;
          EXPECT_LE(differing, static_cast<int>(a.size() / 50) + 1) << name;
          EXPECT_TRUE(fast.PaddingIntact()) << name;
        }
      }
    }
  }
}

}  // namespace
