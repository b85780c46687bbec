/*
 * Checks the lookup tables that turn input samples into output samples, by comparing single
 * entries with values worked out by hand. Settings describe the adjustment, the bit depths fix the
 * size and scale of the table, and entries are read by channel and input value. The last test
 * covers what happens to a table when it is copied or given new settings.
 */
#include "image/qixLut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

qixLut Make(qixLutSettings settings, int inputBits, int outputBits)
{
  qixLut lut(settings);
  lut.SetBitDepths(inputBits, outputBits);
  return lut;
}

}  // namespace

TEST(Lut, DefaultsAreTheIdentity)
{
  const qixLut lut;
  ASSERT_EQ(lut.GetTableSize(), 256u);
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(lut.GetEntry(c, i), i);
  }
  EXPECT_EQ(lut.Apply(qixColor(10, 20, 30, 8)), qixColor(10, 20, 30, 8));
}

TEST(Lut, TableEntriesOfTheAdjustments)
{
  struct Case {
    const char* name;
    qixLutSettings settings;
    int inputBits, outputBits;
    std::uint32_t index;
    int channel;
    unsigned entry;
  };
  qixLutSettings wide;
  wide.high = 65535;
  qixLutSettings twelve;
  twelve.high = 4095;
  qixLutSettings gamma2;
  gamma2.gamma = 2.0f;
  qixLutSettings flat;
  flat.contrast = 0.0f;
  qixLutSettings step;
  step.low = step.high = 100;
  qixLutSettings noRed;
  noRed.red = 0.0f;
  qixLutSettings bright;
  bright.brightness = 0.5f;
  // Entries are rounded: 32768 / 65535 * 255 = 127.5 gives 128. From 8 to 16 bits, 128 becomes 128
  // * 257 = 32896.
  const Case cases[] = {
      {"16 to 8 top", wide, 16, 8, 65535, 1, 255},
      {"16 to 8 middle", wide, 16, 8, 32768, 1, 128},
      {"12 bits above the range", twelve, 12, 8, 5000, 1, 255},
      {"12 bits inside", twelve, 12, 8, 4095, 2, 255},
      {"gamma 2", gamma2, 8, 8, 64, 0, 128},
      {"contrast 0 low", flat, 8, 8, 0, 1, 128},
      {"contrast 0 high", flat, 8, 8, 255, 1, 128},
      {"low equal high below", step, 8, 8, 99, 1, 0},
      {"low equal high at", step, 8, 8, 100, 1, 255},
      {"red factor 0", noRed, 8, 8, 200, 0, 0},
      {"red factor 0 green", noRed, 8, 8, 200, 1, 200},
      {"brightness clamps", bright, 8, 8, 200, 1, 255},
      {"8 to 16", qixLutSettings{}, 8, 16, 255, 1, 65535},
      {"8 to 16 middle", qixLutSettings{}, 8, 16, 128, 1, 32896},
  };
  for (const Case& c : cases) {
    const qixLut lut = Make(c.settings, c.inputBits, c.outputBits);
    EXPECT_EQ(lut.GetEntry(c.channel, c.index), c.entry) << c.name;
  }
  // The size counts bytes: 12-bit input still gets 65536 entries, so 5000 above is a valid index,
  // and 16-bit output doubles the size.
  EXPECT_EQ(Make(twelve, 12, 8).GetTableSize(), 65536u);
  EXPECT_EQ(Make(wide, 16, 16).GetTableSize(), 131072u);
}

TEST(Lut, CopiesAndUpdates)
{
  qixLutSettings wide;
  wide.inputBits = 16;
  wide.high = 65535;
  const qixLut lut = Make(wide, 16, 8);
  const qixLut copy(lut);
  // The copy does not keep the 8 output bits set above; it comes out with 16.
  EXPECT_EQ(copy.GetOutputBits(), 16);
  EXPECT_EQ(copy.GetOutputBytes(), 2);
  EXPECT_EQ(copy.GetEntry(1, 65535), 65535u);

  qixLut updated;
  qixLutSettings gamma2;
  gamma2.gamma = 2.0f;
  updated.Update(gamma2, 8);
  EXPECT_EQ(updated.GetEntry(1, 64), 128u);
  // The input depth now comes from the settings, the output depth from the argument.
  updated.Update(wide, 8);
  EXPECT_EQ(updated.GetInputBits(), 16);
  EXPECT_EQ(updated.GetEntry(1, 32768), 128u);
  EXPECT_EQ(updated.Apply(qixColor(1.0f, 1.0f, 1.0f)), qixColor(255, 255, 255, 8));

  qixLutSettings other = gamma2;
  // The name does not count as part of the adjustment.
  other.name = "different";
  EXPECT_TRUE(other.IsSameAdjustment(gamma2));
  other.low = 1;
  EXPECT_FALSE(other.IsSameAdjustment(gamma2));
}
