/*
 * Checks the arithmetic of pixel formats, which gives row lengths, padding, bytes per pixel,
 * validity and range membership, and the bit-field access used for samples smaller than a byte.
 * The cases give exact byte counts, since a wrong row step would shift every row after the first.
 * Formats list bits, channels, packing, row alignment and colour model in that order.
 */
#include "ImageTestSupport.h"
#include "image/qixBitManip.h"
#include "image/qixPixelFormat.h"

#include <gtest/gtest.h>

using imagetest::Thrown;

TEST(PixelFormat, RowStepsAndPadBytes)
{
  struct Case {
    qixPixelFormat format;
    int width;
    std::int64_t rowStep;
    int padBytes;
  };
  // Without alignment a row is only rounded up to whole bytes. In the last case 12-bit samples
  // take two bytes each: 2 pixels * 3 channels * 2 bytes = 12.
  const Case cases[] = {
      {{8, 3, 2, 4, 2}, 3, 12, 3},   // 9 bytes rounded up to 12
      {{8, 3, 2, 4, 2}, 5, 16, 1},   // 15 mod 4 = 3
      {{8, 3, 2, 4, 2}, 4, 12, 0},
      {{8, 3, 2, 0, 2}, 5, 15, 0},   // no alignment
      {{1, 1, 1, 0, 3}, 10, 2, 0},   // 1.25 bytes rounded up
      {{1, 1, 1, 4, 3}, 10, 4, 3},   // pad counted from truncate(1.25)
      {{16, 1, 2, 4, 3}, 3, 8, 2},
      {{12, 3, 2, 0, 1}, 2, 12, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.format.GetRowStep(c.width), c.rowStep) << c.format.bits << " bits, width " << c.width;
    EXPECT_EQ(c.format.GetPadBytes(c.width), c.padBytes) << c.format.bits << " bits, width " << c.width;
  }
}

TEST(PixelFormat, BytesPerPixelAndChannel)
{
  EXPECT_FLOAT_EQ((qixPixelFormat{1, 1, 1, 0, 3}.GetBytesPerPixel()), 0.125f);
  EXPECT_EQ((qixPixelFormat{12, 3, 2, 0, 2}.GetBytesPerPixelExact()), 6);
  EXPECT_EQ((qixPixelFormat{16, 1, 1, 0, 3}.GetBytesPerChannel()), 2);
  // An unknown packing gives 0 bytes and no exception, so a caller that divides by the result must
  // check it first.
  EXPECT_EQ((qixPixelFormat{8, 3, 7, 0, 2}.GetBytesPerPixel()), 0.0f);
  // The exact forms refuse fractions: one 4-bit channel is half a byte. Two such channels make one
  // whole byte per pixel, which is accepted below.
  EXPECT_EQ(Thrown([] { (void)qixPixelFormat{4, 1, 1, 0, 3}.GetBytesPerPixelExact(); }).first, 1034);
  EXPECT_EQ(Thrown([] { (void)qixPixelFormat{4, 1, 1, 0, 3}.GetBytesPerChannel(); }).first, 1035);
  EXPECT_EQ((qixPixelFormat{4, 2, 1, 0, 3}.GetBytesPerPixelExact()), 1);
}

TEST(PixelFormat, ValidationMatchesChannelsToColourModel)
{
  EXPECT_NO_THROW(ValidatePixelFormat({8, 3, 2, 0, 4}));
  EXPECT_NO_THROW(ValidatePixelFormat({8, 1, 2, 0, 3}));
  // In turn: three channels with the grey model, one channel with a colour model, a model outside
  // the accepted ones, and a default-constructed format.
  for (const qixPixelFormat& bad : {qixPixelFormat{8, 3, 2, 0, 3}, qixPixelFormat{8, 1, 2, 0, 2},
                                    qixPixelFormat{8, 3, 2, 0, 5}, qixPixelFormat{}}) {
    const auto [code, message] = Thrown([&] { ValidatePixelFormat(bad); });
    EXPECT_EQ(code, 8);
    EXPECT_EQ(message, "invalid pixel format");
  }
}

TEST(PixelFormat, RangesContainAndPrefer)
{
  // Contains ignores packing for any format of whole bytes, even though the lower bound here has 1
  // bit; PixelFormatInRange is stricter and refuses such a format.
  const qixPixelFormatRange packedGrey{{1, 1, 1, 0, 3}, {16, 3, 1, 2147483647, 3}};
  EXPECT_TRUE(packedGrey.Contains({1, 1, 1, 0, 3}));
  EXPECT_FALSE(packedGrey.Contains({4, 1, 2, 0, 3}));  // packing matters below whole bytes
  EXPECT_TRUE(packedGrey.Contains({8, 1, 2, 4, 3}));   // and is ignored at whole bytes
  EXPECT_FALSE(packedGrey.Contains({8, 1, 2, 4, 2}));
  EXPECT_FALSE(packedGrey.Contains({17, 1, 1, 0, 3}));
  // The preferred format takes the upper bound's bits and channels with a row alignment of 4,
  // moved into the range where needed: a range of 8 to 16 gives 8.
  EXPECT_EQ(packedGrey.GetPreferred(), (qixPixelFormat{16, 3, 1, 4, 3}));
  const qixPixelFormatRange aligned8{{8, 3, 2, 8, 2}, {8, 3, 2, 16, 2}};
  EXPECT_EQ(aligned8.GetPreferred().rowAlignment, 8);
  EXPECT_EQ(qixPixelFormatRange::Single(qixPixelFormatRGB8).GetPreferred().rowAlignment, 0);
}

TEST(BitManip, FieldsReadAndWriteInPlace)
{
  std::uint8_t bytes[2] = {0x12, 0x34};
  // The bytes form a little-endian word, 0x3412, and the offset counts from its lowest bit:
  // shifted right by 4 and cut to 8 bits it gives 0x41, not the 0x23 of reading left to right.
  EXPECT_EQ(qixBitManip::GetBits(bytes, 2, 4, 8), 0x41u);
  qixBitManip::SetBits(bytes, 2, 4, 8, 0x41);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  qixBitManip::SetBits(bytes, 2, 4, 8, 0xA5);
  EXPECT_EQ(qixBitManip::GetBits(bytes, 2, 4, 8), 0xA5u);
  // One-bit fields count from the byte's top bit.
  std::uint8_t row[1] = {0x80};
  EXPECT_EQ(qixBitManip::GetBits(row, 1, 0, 1), 1u);
  EXPECT_EQ(qixBitManip::GetBits(row, 1, 1, 1), 0u);
  // Past the end reads zeros and writes nothing.
  std::uint8_t one[2] = {0xFF, 0xEE};
  EXPECT_EQ(qixBitManip::GetBits(one, 1, 4, 8), 0x0Fu);
  // Only the four bits inside the stated length of 1 are cleared; the neighbouring byte shows that
  // nothing is written beyond it.
  qixBitManip::SetBits(one, 1, 4, 8, 0);
  EXPECT_EQ(one[0], 0x0F);
  EXPECT_EQ(one[1], 0xEE);
  const auto [code, message] = Thrown([&] { qixBitManip::GetBits(bytes, 2, 0, 33); });
  EXPECT_EQ(code, 8);
  EXPECT_EQ(message, "qixBitManip::GetBits[...] invalid arguments: 2, 0, 33");
}
