/*
 * Checks PixelFormatInRange with a table of formats, each held against a lower and an upper bound
 * field by field.
 */
#include "image/qixPixelFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelFormatInRange, Table)
{
  // The fields are bits, channels, packing, row alignment and colour model; 2147483647 leaves the
  // alignment without an upper limit.
  const qixPixelFormatRange packedGrey{{1, 1, 1, 0, 3}, {16, 1, 1, 2147483647, 3}};
  const qixPixelFormatRange colour{{8, 3, 2, 0, 2}, {16, 3, 2, 100, 2}};
  struct Case {
    qixPixelFormat format;
    const qixPixelFormatRange& range;
    bool inRange;
  };
  const Case cases[] = {
      {{4, 1, 1, 0, 3}, packedGrey, true},
      {{4, 1, 2, 0, 3}, packedGrey, false},
      // Whole bytes excuse another packing only when the bound's bits are
      // whole bytes too (the lowest has 1 bit here).
      {{8, 1, 2, 4, 3}, packedGrey, false},
      {{8, 3, 1, 4, 2}, colour, true},
      {{16, 3, 2, 100, 2}, colour, true},
      {{12, 3, 1, 4, 2}, colour, false},
      {{8, 3, 2, 101, 2}, colour, false},
      {{8, 3, 2, 4, 1}, colour, false},
      {{8, 1, 2, 4, 2}, colour, false},
      {{32, 3, 2, 0, 2}, colour, false},
      {{4, 3, 2, 0, 2}, colour, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PixelFormatInRange(c.format, c.range), c.inRange)
        << c.format.bits << "/" << c.format.channels << "/" << c.format.packing << "/" << c.format.rowAlignment << "/"
        << c.format.colourModel;
}

}  // namespace
