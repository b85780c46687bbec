// The shared rounding helpers: halves away from zero, exact near one half and
// above 2^52, and the whole-number forms clamped into their range with NaN
// as 0.
#include "foundation/qixRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Adding 0.5 to this value gives exactly 1.0 in double precision, so rounding by floor(x + 0.5)
// would return 1 instead of 0.
constexpr double kBelowHalf = 0.49999999999999994;  // the double just below 0.5
// From 2^52 upwards doubles have no fraction bits. Adding 0.5 here would be a tie that rounds to
// the even neighbour, 2^52 + 2, and so change a number that is already whole.
constexpr double kOdd2p52 = 4503599627370497.0;      // 2^52 + 1
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RoundingTest, HalvesAwayFromZeroExactly)
{
  struct Case {
    double value;
    double rounded;
  };
  const Case cases[] = {{0.5, 1}, {-0.5, -1}, {1.5, 2}, {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-2.4999, -2},
                        {kBelowHalf, 0}, {-kBelowHalf, 0}, {kOdd2p52, kOdd2p52}, {-kOdd2p52, -kOdd2p52}};
  for (const Case& c : cases) {
    EXPECT_EQ(qixRounding::RoundHalfAway(c.value), c.rounded) << c.value;
    EXPECT_EQ(qixRounding::RoundToInt64(c.value), static_cast<std::int64_t>(c.rounded)) << c.value;
    // Keeps the 2^52 rows out of the 32-bit check, because casting them to int32_t is undefined.
    if (std::fabs(c.rounded) < 2147483647.0) {
      EXPECT_EQ(qixRounding::RoundToInt32(c.value), static_cast<std::int32_t>(c.rounded)) << c.value;
    }
  }
}

TEST(RoundingTest, WholeNumbersClampIntoTheirRangeAndNaNIsZero)
{
  constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  struct Case {
    double value;
    std::int32_t as32;
    std::int64_t as64;
  };
  // Rounding comes before clamping: 2147483647.5 becomes 2147483648, which 64 bits hold and 32
  // bits clamp. The largest int64_t has no exact double and turns into 2^63, one past the range,
  // so that value has to be clamped rather than cast. NaN compares false with both limits and
  // needs a test of its own.
  const Case cases[] = {{kNaN, 0, 0},
                        {kInf, kMax32, kMax64},
                        {-kInf, kMin32, kMin64},
                        {2147483647.4, kMax32, 2147483647},
                        {2147483647.5, kMax32, 2147483648},
                        {-2147483648.4, kMin32, -2147483648LL},
                        {-2147483648.6, kMin32, -2147483649LL},
                        {1e300, kMax32, kMax64},
                        {-1e300, kMin32, kMin64},
                        {9223372036854775807.0, kMax32, kMax64},  // 2^63 as a double
                        {-9223372036854775808.0, kMin32, kMin64}};
  for (const Case& c : cases) {
    EXPECT_EQ(qixRounding::RoundToInt32(c.value), c.as32) << c.value;
    EXPECT_EQ(qixRounding::RoundToInt64(c.value), c.as64) << c.value;
  }
}

}  // namespace
