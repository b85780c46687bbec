/*
 * Checks channel copies, plane merging and splitting, red-blue swaps, alpha, depth conversion and
 * lookup tables on images of at most four pixels, whose expected samples can be worked out by
 * hand. Samples are listed pixel by pixel with the channels interleaved. Several tests feed one
 * operation's output to the next, so changing an early value also changes later expectations.
 * Destinations start filled with S, which makes a sample that was not written visible.
 */
#include "PixelOpsTestImage.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace platform::pixelops;
using pixelopstest::TestImage;

constexpr int S = 0x5A;

TEST(PixelOpsChannels, CopyOneChannel)
{
  TestImage colour(2, 1, 3, 8, {1, 2, 3, 4, 5, 6}, 1);
  TestImage grey = TestImage::Filled(2, 1, 1, 8, S, 3);
  // Channels count from 0, so index 2 picks 3 from (1, 2, 3) and 6 from (4, 5, 6).
  ASSERT_EQ(CopyChannel(colour.View(), 2, grey.View(), 0), Status::Ok);
  EXPECT_EQ(grey.Samples(), (std::vector<int>{3, 6}));
  // Into the middle channel of a colour image; the others stay.
  ASSERT_EQ(CopyChannel(grey.View(), 0, colour.View(), 1), Status::Ok);
  // Only the middle samples change: 2 becomes 3 and 5 becomes 6.
  EXPECT_EQ(colour.Samples(), (std::vector<int>{1, 3, 3, 4, 6, 6}));
  EXPECT_TRUE(colour.PaddingIntact());
  // Index 3 is one past the last of three channels; the next call spoils the destination's index
  // instead.
  EXPECT_EQ(CopyChannel(colour.View(), 3, grey.View(), 0), Status::BadChannel);
  EXPECT_EQ(CopyChannel(colour.View(), 0, grey.View(), -1), Status::BadChannel);
}

TEST(PixelOpsChannels, MergeAndSplitPlanes)
{
  // 40000 and 65535 do not fit a signed 16-bit sample, so a signed reading would show up.
  TestImage r(2, 1, 1, 16, {1, 2}, 2), g(2, 1, 1, 16, {30000, 40000}), b(2, 1, 1, 16, {5, 65535}, 4);
  TestImage packed = TestImage::Filled(2, 1, 3, 16, S, 2);
  const ConstImageView planes[] = {r.View(), g.View(), b.View()};
  ASSERT_EQ(MergePlanes(planes, packed.View()), Status::Ok);
  EXPECT_EQ(packed.Samples(), (std::vector<int>{1, 30000, 5, 2, 40000, 65535}));
  EXPECT_TRUE(packed.PaddingIntact());

  TestImage r2 = TestImage::Filled(2, 1, 1, 16, S), g2 = TestImage::Filled(2, 1, 1, 16, S),
            b2 = TestImage::Filled(2, 1, 1, 16, S, 2);
  const ImageView out[] = {r2.View(), g2.View(), b2.View()};
  ASSERT_EQ(SplitPlanes(packed.View(), out), Status::Ok);
  // Splitting must undo the merge exactly.
  EXPECT_EQ(r2.Samples(), r.Samples());
  EXPECT_EQ(g2.Samples(), g.Samples());
  EXPECT_EQ(b2.Samples(), b.Samples());
  EXPECT_TRUE(b2.PaddingIntact());

  // Two planes cannot fill a three-channel image.
  EXPECT_EQ(MergePlanes(std::span(planes, 2), packed.View()), Status::BadArgument);
}

TEST(PixelOpsChannels, SwapRedBlueInPlace)
{
  TestImage rgb(2, 1, 3, 16, {1, 2, 3, 4, 5, 65535}, 2);
  // Source and destination are the same view, so each pixel's first sample must survive until it
  // is written to the third place.
  ASSERT_EQ(SwapRedBlue(rgb.View(), rgb.View()), Status::Ok);
  EXPECT_EQ(rgb.Samples(), (std::vector<int>{3, 2, 1, 65535, 5, 4}));
  EXPECT_TRUE(rgb.PaddingIntact());

  TestImage rgba(1, 1, 4, 8, {10, 20, 30, 40});
  ASSERT_EQ(SwapRedBlue(rgba.View(), rgba.View()), Status::Ok);
  // The fourth channel stays where it is.
  EXPECT_EQ(rgba.Samples(), (std::vector<int>{30, 20, 10, 40}));

  TestImage grey(1, 1, 1, 8, {1});
  EXPECT_EQ(SwapRedBlue(grey.View(), grey.View()), Status::BadFormat);
}

TEST(PixelOpsChannels, AddAndDropAlpha)
{
  TestImage bgr(2, 1, 3, 8, {1, 2, 3, 4, 5, 6}, 1);
  TestImage rgba = TestImage::Filled(2, 1, 4, 8, S, 3);
  ASSERT_EQ(AddAlpha(bgr.View(), rgba.View(), 128, ChannelOrder::SwapRedBlue), Status::Ok);
  EXPECT_EQ(rgba.Samples(), (std::vector<int>{3, 2, 1, 128, 6, 5, 4, 128}));
  EXPECT_TRUE(rgba.PaddingIntact());

  TestImage grey(2, 1, 1, 16, {7, 65535});
  TestImage wide = TestImage::Filled(2, 1, 4, 16, S);
  ASSERT_EQ(AddAlpha(grey.View(), wide.View(), 65535), Status::Ok);
  // The grey sample is repeated in the three colour channels, followed by the given alpha.
  EXPECT_EQ(wide.Samples(), (std::vector<int>{7, 7, 7, 65535, 65535, 65535, 65535, 65535}));

  TestImage back = TestImage::Filled(2, 1, 3, 8, S, 1);
  // rgba was written with the channels swapped, so swapping again restores the original; the call
  // after it keeps the order and shows the swapped colours.
  ASSERT_EQ(DropAlpha(rgba.View(), back.View(), ChannelOrder::SwapRedBlue), Status::Ok);
  EXPECT_EQ(back.Samples(), bgr.Samples());
  ASSERT_EQ(DropAlpha(rgba.View(), back.View()), Status::Ok);
  EXPECT_EQ(back.Samples(), (std::vector<int>{3, 2, 1, 6, 5, 4}));

  // 256 does not fit an 8-bit sample. The next call fails because its destination has three
  // channels and no place for alpha.
  EXPECT_EQ(AddAlpha(bgr.View(), rgba.View(), 256), Status::BadArgument);
  EXPECT_EQ(AddAlpha(bgr.View(), back.View(), 0), Status::BadFormat);
}

TEST(PixelOpsDepth, ShiftsTruncateAndSaturate)
{
  struct Case {
    int srcDepth, dstDepth, shift;
    std::vector<int> in, out;
  };
  // A negative shift moves bits right and drops the remainder, a positive one moves them left, and
  // the result is then limited to the destination's maximum. From 16 to 8 bits with -4, 4096
  // becomes 256 and is cut to 255, while 15 becomes 0. From 8 to 8 bits with 1, 200 becomes 400
  // and is cut to 255, while 127 gives 254.
  const std::vector<Case> cases = {
      {16, 8, -8, {0, 255, 256, 65535}, {0, 0, 1, 255}},  // floor(v / 256)
      {16, 8, 0, {300, 12, 255, 256}, {255, 12, 255, 255}},
      {16, 8, -4, {4095, 4096, 15, 16}, {255, 255, 0, 1}},
      {8, 16, 8, {1, 255, 0, 128}, {256, 65280, 0, 32768}},
      {8, 16, 0, {1, 255, 0, 128}, {1, 255, 0, 128}},
      {16, 16, -4, {4095, 65535, 7, 16}, {255, 4095, 0, 1}},
      {8, 8, 1, {200, 100, 0, 127}, {255, 200, 0, 254}},
  };
  for (const Case& c : cases) {
    TestImage src(2, 2, 1, c.srcDepth, c.in, 2);
    TestImage dst = TestImage::Filled(2, 2, 1, c.dstDepth, S, 2);
    ASSERT_EQ(ConvertDepth(src.View(), dst.View(), c.shift), Status::Ok);
    EXPECT_EQ(dst.Samples(), c.out) << c.srcDepth << "->" << c.dstDepth << " shift " << c.shift;
    EXPECT_TRUE(dst.PaddingIntact());
  }
}

TEST(PixelOpsLut, TablesPerChannel)
{
  std::vector<std::uint8_t> invert(256), half(256), zero(256, 0);
  for (int i = 0; i < 256; ++i) {
    invert[i] = static_cast<std::uint8_t>(255 - i);
    half[i] = static_cast<std::uint8_t>(i / 2);
  }
  Lut lut;
  // Table n serves channel n. The fourth may be null because the images here use three channels.
  lut.tables = {invert.data(), half.data(), zero.data(), nullptr};
  lut.entries = 256;
  TestImage colour(2, 1, 3, 8, {0, 100, 200, 255, 3, 9}, 1);
  ASSERT_EQ(ApplyLut(colour.View(), colour.View(), lut), Status::Ok);
  // (0, 100, 200) gives 255 - 0, 100 / 2 and 0; (255, 3, 9) gives 0, 3 / 2 = 1 and 0.
  EXPECT_EQ(colour.Samples(), (std::vector<int>{255, 50, 0, 0, 1, 0}));
  EXPECT_TRUE(colour.PaddingIntact());

  // One grey channel feeds all three tables.
  TestImage grey(2, 1, 1, 8, {10, 250});
  TestImage out = TestImage::Filled(2, 1, 3, 8, S, 3);
  ASSERT_EQ(ApplyLut(grey.View(), out.View(), lut), Status::Ok);
  // 10 gives 245, 5 and 0; 250 gives 5, 125 and 0.
  EXPECT_EQ(out.Samples(), (std::vector<int>{245, 5, 0, 5, 125, 0}));

  EXPECT_EQ(ApplyLut(colour.View(), grey.View(), lut), Status::FormatMismatch);
  // Unlike the fourth, this table is needed by a three-channel image, so null is refused.
  lut.tables[2] = nullptr;
  EXPECT_EQ(ApplyLut(colour.View(), colour.View(), lut), Status::NullPointer);
  lut.tables[2] = zero.data();
  // One entry short: an 8-bit sample of 255 would have none.
  lut.entries = 255;
  EXPECT_EQ(ApplyLut(colour.View(), colour.View(), lut), Status::BadLut);
}

TEST(PixelOpsLut, SixteenBitSourcesAndTables)
{
  // 16 -> 8 needs a table indexed by every 16-bit value.
  std::vector<std::uint8_t> top(65536);
  for (int i = 0; i < 65536; ++i)
    top[i] = static_cast<std::uint8_t>(i >> 8);
  Lut down;
  down.tables = {top.data(), nullptr, nullptr, nullptr};
  down.entries = 65536;
  TestImage wide(3, 1, 1, 16, {65535, 256, 255}, 2);
  TestImage narrow = TestImage::Filled(3, 1, 1, 8, S, 1);
  ASSERT_EQ(ApplyLut(wide.View(), narrow.View(), down), Status::Ok);
  // The high byte is kept: 65535 gives 255, 256 gives 1 and 255 gives 0.
  EXPECT_EQ(narrow.Samples(), (std::vector<int>{255, 1, 0}));
  // Enough for an 8-bit source, but not for this 16-bit one.
  down.entries = 256;
  EXPECT_EQ(ApplyLut(wide.View(), narrow.View(), down), Status::BadLut);

  // 8 -> 16 with 16-bit entries.
  std::vector<std::uint16_t> spread(256);
  // Multiplying by 257 stretches the range exactly, since 255 * 257 = 65535.
  for (int i = 0; i < 256; ++i)
    spread[i] = static_cast<std::uint16_t>(i * 257);
  Lut up;
  up.tables = {spread.data(), nullptr, nullptr, nullptr};
  up.entries = 256;
  TestImage back = TestImage::Filled(3, 1, 1, 16, S, 4);
  // narrow still holds 255, 1 and 0 from the first conversion; the refused call must not have
  // changed it.
  ASSERT_EQ(ApplyLut(narrow.View(), back.View(), up), Status::Ok);
  EXPECT_EQ(back.Samples(), (std::vector<int>{65535, 257, 0}));
  EXPECT_TRUE(back.PaddingIntact());
}

}  // namespace
