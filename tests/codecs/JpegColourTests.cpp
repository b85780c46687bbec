// Colour conversion and sampling against per-pixel references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/jpeg/primitives/JpegColour.h"

using namespace qixjpeg::prim;

namespace {

// Checks the JPEG colour primitives in both directions: converting, interleaving and upsampling
// decoded samples into bytes, and turning pixels into level-shifted blocks for the encoder.
// Decoder tests feed seeded random blocks to a converter, then recompute each output pixel through
// Clamp and RefRgb and require exact equality. Encoder tests compare against floating-point
// formulas within a rounding tolerance, because their reference is not fixed-point. Blocks hold 64
// row-major samples centred on zero, with luma blocks first, then Cb and Cr, so expected values
// add 128 and clamp.
int Clamp(int v) { return std::clamp(v, 0, 255); }

// The system's fixed-point YCbCr -> RGB relations on 8-bit values.
void RefRgb(int y, int cb, int cr, int rgb[3])
{
  // Coefficients are scaled by 65536, and the constants fold in the 128 chroma offset plus a small
  // bias. At cr = 128 the sum is 11760768 - 11760828 = -60, which the arithmetic shift floors to
  // -1, so neutral red comes out one below luma.
  rgb[0] = Clamp(y + ((91881 * cr - 11760828) >> 16));
  rgb[1] = Clamp(y + ((8877496 - 46802 * cr - 22554 * cb) >> 16));
  rgb[2] = Clamp(y + ((116130 * cb - 14864613) >> 16));
}

std::vector<std::int16_t> RandomBlocks(int count, unsigned seed)
{
  std::mt19937 rng(seed);
  // After adding 128 the samples span -22 to 278, so both ends of the clamp are exercised.
  std::uniform_int_distribution<int> dist(-150, 150);  // a little beyond 8 bits
  std::vector<std::int16_t> v(static_cast<std::size_t>(count) * 64);
  for (auto& s : v)
    s = static_cast<std::int16_t>(dist(rng));
  return v;
}

}  // namespace

TEST(JpegColour, FixedPointRelations)
{
  // Two pixels with neutral chroma pin the rounding bias: red and green floor to y - 1 while blue
  // keeps a remainder of +27 and stays at y. The last two bytes lie beyond the two converted
  // pixels.
  std::uint8_t px[8] = {128, 128, 128, 255, 128, 128, 0, 0};
  YccToRgbInPlace(px, 2, 3, RgbOrder::Rgb);
  EXPECT_EQ(px[0], 127);
  EXPECT_EQ(px[1], 127);
  EXPECT_EQ(px[2], 128);
  EXPECT_EQ(px[3], 254);
  EXPECT_EQ(px[4], 254);
  EXPECT_EQ(px[5], 255);
}

TEST(JpegColour, McuConvertersMatchPerPixelReference)
{
  struct Case {
    const char* name;
    int h, v;
    void (*fn)(const std::int16_t*, std::uint8_t*, std::ptrdiff_t, RgbOrder);
  };
  const Case cases[] = {{"4:4:4", 1, 1, McuYcc444ToRgb},
                        {"4:2:2", 2, 1, McuYcc422ToRgb},
                        {"4:2:0", 2, 2, McuYcc420ToRgb}};
  for (const Case& c : cases) {
    for (RgbOrder order : {RgbOrder::Rgb, RgbOrder::Bgr}) {
      SCOPED_TRACE(testing::Message() << c.name << (order == RgbOrder::Bgr ? " BGR" : " RGB"));
      const int lumaBlocks = c.h * c.v;
      const auto blocks = RandomBlocks(lumaBlocks + 2, 17 + c.h * 3 + c.v);
      // Five spare bytes per row make the stride differ from the pixel width, so a converter that
      // ignores the stride fails.
      const int w = 8 * c.h, hgt = 8 * c.v, step = w * 3 + 5;
      std::vector<std::uint8_t> out(static_cast<std::size_t>(step) * hgt, 0xAB);
      c.fn(blocks.data(), out.data(), step, order);
      for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
          // Picks the luma block first, then the sample inside it. In 4:2:0, x = 13, y = 9 gives
          // block 3, offset 1 * 8 + 5 = 13, hence index 205.
          const int ys = blocks[((y / 8) * c.h + x / 8) * 64 + (y % 8) * 8 + x % 8];
          // Each chroma sample covers h by v pixels without interpolation; the same 4:2:0 pixel
          // uses row 4, column 6, so ci = 38.
          const int ci = (y / c.v) * 8 + x / c.h;
          const int cb = blocks[lumaBlocks * 64 + ci];
          const int cr = blocks[(lumaBlocks + 1) * 64 + ci];
          int rgb[3];
          // Samples are clamped to 8 bits before conversion and the result is clamped again.
          // Skipping the first clamp would change results for out-of-range input.
          RefRgb(Clamp(ys + 128), Clamp(cb + 128), Clamp(cr + 128), rgb);
          const std::uint8_t* p = &out[y * step + x * 3];
          // For BGR, first is 2, so bytes 0 and 2 swap while green stays in the middle.
          const int first = order == RgbOrder::Rgb ? 0 : 2;
          ASSERT_EQ(p[0], rgb[first]) << x << "," << y;
          ASSERT_EQ(p[1], rgb[1]);
          ASSERT_EQ(p[2], rgb[2 - first]);
        }
      for (int y = 0; y < hgt; ++y)  // row padding untouched
        for (int k = w * 3; k < step; ++k)
          ASSERT_EQ(out[y * step + k], 0xAB);
    }
  }
}

TEST(JpegColour, YcckAndPlainInterleaving)
{
  const auto blocks = RandomBlocks(10, 5);  // 4:2:0 YCCK: Y0..Y3, Cb, Cr, K0..K3
  std::vector<std::uint8_t> cmyk(16 * 16 * 4), rgb(16 * 16 * 3), plain(16 * 16 * 3);
  McuYcck420ToCmyk(blocks.data(), cmyk.data(), 64);
  McuYcc420ToRgb(blocks.data(), rgb.data(), 48, RgbOrder::Rgb);
  McuInterleave420(blocks.data(), plain.data(), 48);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int i = y * 16 + x;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(cmyk[i * 4 + c], 255 - rgb[i * 3 + c]);
      const int li = ((y / 8) * 2 + x / 8) * 64 + (y % 8) * 8 + x % 8;
      ASSERT_EQ(cmyk[i * 4 + 3], Clamp(blocks[6 * 64 + li] + 128));
      ASSERT_EQ(plain[i * 3], Clamp(blocks[li] + 128));
      ASSERT_EQ(plain[i * 3 + 1], Clamp(blocks[4 * 64 + (y / 2) * 8 + x / 2] + 128));
      ASSERT_EQ(plain[i * 3 + 2], Clamp(blocks[5 * 64 + (y / 2) * 8 + x / 2] + 128));
    }
  std::uint8_t four[8 * 4 * 8];
  // Here the first four blocks act as equal-sized 8x8 planes, so no chroma replication applies.
  McuPlanesToInterleaved(blocks.data(), 4, four, 32);
  for (int i = 0; i < 64; ++i)
    for (int p = 0; p < 4; ++p)
      ASSERT_EQ(four[(i / 8) * 32 + (i % 8) * 4 + p], Clamp(blocks[p * 64 + i] + 128));
}

TEST(JpegColour, RowAndInPlaceConversionsAgree)
{
  const auto planes = RandomBlocks(3, 8);  // 3 x 64 samples, used as rows of 37
  // The lengths cover a single pixel, a round 16 and 37, which leaves a tail after any
  // power-of-two grouping above one.
  for (int count : {1, 16, 37}) {
    std::vector<std::uint8_t> fromRow(count * 3), inPlace(count * 4);
    YccRowToRgb(planes.data(), planes.data() + 64, planes.data() + 128, fromRow.data(), count, RgbOrder::Bgr);
    for (int i = 0; i < count; ++i) {
      inPlace[i * 4] = static_cast<std::uint8_t>(Clamp(planes[i] + 128));
      inPlace[i * 4 + 1] = static_cast<std::uint8_t>(Clamp(planes[64 + i] + 128));
      inPlace[i * 4 + 2] = static_cast<std::uint8_t>(Clamp(planes[128 + i] + 128));
      inPlace[i * 4 + 3] = 77;
    }
    YccToRgbInPlace(inPlace.data(), count, 4, RgbOrder::Rgb);
    for (int i = 0; i < count; ++i) {
      // With a pixel step of 4 the in-place routine yields complemented colours and keeps the
      // fourth byte, unlike the step of 3 tested earlier. The index 2 - c undoes the BGR order of
      // the row output.
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(inPlace[i * 4 + c], 255 - fromRow[i * 3 + 2 - c]) << count << " " << i;
      ASSERT_EQ(inPlace[i * 4 + 3], 77);
    }
  }
}

TEST(JpegColour, ReplicationUpsampling)
{
  const std::int16_t src[2 * 3] = {-128, 0, 127, 10, 20, 300};
  std::uint8_t dst[6 * 6];
  // Samples repeat 2 times across and 3 times down, turning 3x2 into 6x6. The inputs -128 and 300
  // map to 0 and, after clamping 428, to 255.
  ReplicateUpsample(src, 3, 3, 2, 2, 3, dst, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(dst[y * 6 + x], Clamp(src[(y / 3) * 3 + x / 2] + 128));
}

TEST(JpegColour, EncoderConversionFollowsJfif)
{
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> dist(0, 255);
  std::uint8_t img[16 * 16 * 3];
  for (auto& b : img)
    b = static_cast<std::uint8_t>(dist(rng));
  // Luma is shifted down by 128 to centre it on zero; chroma already is, so it takes no offset.
  // White gives 255 - 128 = 127.
  auto jfif = [](const std::uint8_t* p, double out[3]) {
    const double r = p[0], g = p[1], b = p[2];
    out[0] = 0.299 * r + 0.587 * g + 0.114 * b - 128;
    out[1] = -0.168736 * r - 0.331264 * g + 0.5 * b;
    out[2] = 0.5 * r - 0.418688 * g - 0.081312 * b;
  };
  struct Case {
    int h, v;
    void (*fn)(const std::uint8_t*, std::ptrdiff_t, RgbOrder, std::int16_t*);
  };
  for (const Case& c : {Case{1, 1, McuRgbToYcc444}, Case{2, 1, McuRgbToYcc422}, Case{2, 2, McuRgbToYcc420}}) {
    std::int16_t blocks[6 * 64];
    c.fn(img, 48, RgbOrder::Rgb, blocks);
    const int luma = c.h * c.v;
    double chroma[8][8][2] = {};
    for (int y = 0; y < 8 * c.v; ++y)
      for (int x = 0; x < 8 * c.h; ++x) {
        double ycc[3];
        jfif(&img[y * 48 + x * 3], ycc);
        const int got = blocks[((y / 8) * c.h + x / 8) * 64 + (y % 8) * 8 + x % 8];
        // Rounding to the nearest integer can be off by 0.5, and the extra 0.01 absorbs small
        // coefficient differences.
        ASSERT_LE(std::abs(got - ycc[0]), 0.51) << x << "," << y;
        // The luma block count equals the number of pixels sharing one chroma sample, so dividing
        // by it accumulates their mean: four pixels in 4:2:0, one in 4:4:4.
        chroma[y / c.v][x / c.h][0] += ycc[1] / luma;
        chroma[y / c.v][x / c.h][1] += ycc[2] / luma;
      }
    for (int i = 0; i < 64; ++i) {
      ASSERT_LE(std::abs(blocks[luma * 64 + i] - chroma[i / 8][i % 8][0]), 0.51) << c.h << c.v << " " << i;
      ASSERT_LE(std::abs(blocks[(luma + 1) * 64 + i] - chroma[i / 8][i % 8][1]), 0.51);
    }
    // BGR input gives the same blocks from swapped bytes.
    std::uint8_t swapped[16 * 16 * 3];
    for (int i = 0; i < 256; ++i) {
      swapped[i * 3] = img[i * 3 + 2];
      swapped[i * 3 + 1] = img[i * 3 + 1];
      swapped[i * 3 + 2] = img[i * 3];
    }
    std::int16_t fromBgr[6 * 64];
    c.fn(swapped, 48, RgbOrder::Bgr, fromBgr);
    // Compares just the luma + 2 blocks this layout produces, since the rest of both arrays is
    // uninitialised for the smaller layouts.
    ASSERT_TRUE(std::equal(blocks, blocks + (luma + 2) * 64, fromBgr));
  }
}

TEST(JpegColour, GreyEncodingAndEdgeReplication)
{
  std::uint8_t white[8 * 8 * 3], black[8 * 8 * 3] = {};
  std::fill(std::begin(white), std::end(white), std::uint8_t{255});
  std::int16_t block[64];
  McuRgbToGrey(white, 24, RgbOrder::Rgb, block);
  EXPECT_EQ(block[0], 127);
  McuRgbToGrey(black, 24, RgbOrder::Bgr, block);
  EXPECT_EQ(block[63], -128);
  std::uint8_t grey[8 * 8];
  // Steps of 4 reach 252 at the last sample, which still fits a byte.
  for (int i = 0; i < 64; ++i)
    grey[i] = static_cast<std::uint8_t>(i * 4);
  McuGreyToBlock(grey, 8, block);
  EXPECT_EQ(block[0], -128);
  EXPECT_EQ(block[63], 252 - 128);

  // The last MCU of a 17x9 RGB image at 4:2:0: one valid column and row.
  std::uint8_t src[3 * 2 * 3];
  // Bytes count from 1, so a value reveals its source: row 0 holds 1 to 9 and row 1 holds 10 to
  // 18.
  for (int i = 0; i < 18; ++i)
    src[i] = static_cast<std::uint8_t>(i + 1);
  std::uint8_t mcu[16 * 16 * 3];
  GatherEdgeReplicated(src, 9, 1, 1, 3, mcu, 16, 16);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(mcu[i * 3], 1);
    ASSERT_EQ(mcu[i * 3 + 2], 3);
  }
  GatherEdgeReplicated(src, 9, 3, 2, 3, mcu, 16, 16);
  EXPECT_EQ(mcu[2 * 3], 7);               // row 0, pixel 2
  EXPECT_EQ(mcu[15 * 3], 7);              // row 0 padded with pixel 2
  EXPECT_EQ(mcu[15 * 48 + 15 * 3], 16);   // last row repeats row 1
  // Row 9 lies below the two valid rows and repeats row 1; pixel 1, component 1 is source offset 9
  // + 3 + 1 = 13, value 14.
  EXPECT_EQ(mcu[9 * 48 + 1 * 3 + 1], 14);
}
