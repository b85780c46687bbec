/*
 * Checks the text that the unit formatters give for lengths, areas, plain decimals and byte
 * counts. The larger tests walk a table of inputs and expected texts. Expectations that hold a
 * decimal point are written with '.' and pass through Local before the comparison, so the same
 * table serves a locale that prints ','.
 */
#include "foundation/qixUnits.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdint>

namespace {

// The expected text with '.' read as the runtime locale's decimal separator;
// these suites also run under a German locale.
qixString Local(const char* text)
{
  qixString out = text;
  const char* point = std::localeconv()->decimal_point;
  // A missing or empty separator falls back to ".", which leaves the text unchanged. With ",",
  // "1.5 µm" becomes "1,5 µm".
  qixString separator = point && *point ? point : ".";
  ReplaceAll(out, ".", separator.c_str());
  return out;
}

TEST(UnitDecimalFormat, FormatLength)
{
  struct Case {
    int nm;
    const char* unit;
    bool withUnit;
    int decimals;
    const char* expected;
  };
  // An empty unit lets the size choose: mm starts at exactly 1000000 nm, so 999999 stays in µm and
  // rounds to 1000. INT_MIN has no positive int counterpart, yet must keep its sign and scale.
  // "px" is printed unscaled, and 1500 with "cm" comes out in nm.
  const Case cases[] = {
      {1500, "", true, 0, "1.5 µm"},
      {250, "", true, 0, "250 nm"},
      {-1500, "", true, 0, "-1.5 µm"},
      {0, "", true, 0, "0"},
      {1000000, "", true, 0, "1 mm"},
      {999999, "", true, 0, "1000 µm"},
      {INT_MIN, "", true, 0, "-2147 mm"},
      {2500000, "mm", false, 0, "2.5"},
      {12, "px", true, 0, "12 px"},
      {-12, "px", false, 3, "-12"},
      {1234, "µm", true, 3, "1.234 µm"},
      {1234, "µm", true, 1, "1.2 µm"},
      {1, "µm", true, 0, "0.001 µm"},
      {1500, "cm", true, 0, "1500 nm"},
      {10000, "µm", true, 0, "10 µm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nm << " " << c.unit << " " << c.decimals);
    EXPECT_EQ(FormatLength(c.nm, c.unit, c.withUnit, c.decimals), Local(c.expected));
  }
}

TEST(UnitDecimalFormat, AutomaticDecimalsFollowTheMagnitude)
{
  // Zero decimals means automatic, which keeps three significant digits here: 12.34 gives 12.3 and
  // 0.01234 gives 0.0123. Below 0.001 the result is a bare 0.
  const std::pair<double, const char*> cases[] = {
      {100, "100"},   {99.96, "100"},    {12.34, "12.3"},  {1.234, "1.23"},
      {0.1234, "0.123"}, {0.01234, "0.0123"}, {0.001234, "0.00123"}, {0.000999, "0"},
      {0, "0"},       {-0.5, "-0.5"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(FormatNumberWithUnit(value, "", 0), Local(expected)) << value;
  EXPECT_EQ(FormatNumberWithUnit(0.0001, "mm", 0), "0");  // too small: no unit either
  // Trailing zeros are dropped even when two decimals are asked for.
  EXPECT_EQ(FormatNumberWithUnit(2.0, "mm", 2), "2 mm");
}

TEST(UnitDecimalFormat, FormatAreaLimitsAreExclusive)
{
  EXPECT_EQ(FormatArea(5e10), Local("0.05 mm²"));
  // Exactly 1e10 still belongs to the smaller unit, as does 1e4 below.
  EXPECT_EQ(FormatArea(1e10), "10000 µm²");
  EXPECT_EQ(FormatArea(2.5e6), Local("2.5 µm²"));
  EXPECT_EQ(FormatArea(1e4), "10000 nm²");
  EXPECT_EQ(FormatArea(5e3), "5000 nm²");
}

TEST(UnitDecimalFormat, FormatDecimal)
{
  EXPECT_EQ(FormatDecimal(2.5f, true), Local("2.5x"));
  EXPECT_EQ(FormatDecimal(20.0f, true), "20x");
  EXPECT_EQ(FormatDecimal(100.0f, false), "100");
  EXPECT_EQ(FormatDecimal(0.004f, false), "0");
  EXPECT_EQ(FormatDecimal(0.25f, false), Local("0.25"));
}

TEST(UnitDecimalFormat, FormatByteSizeKeepsThreeTruncatedDigits)
{
  // Digits are cut, not rounded: 23506 / 1024 is 22.955 and prints 22.9. 1024000 bytes would be
  // 1000 KB, a fourth digit, so it moves up to 0.97 MB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},
      {532, "532 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1340, "1.30 KB"},
      {23506, "22.9 KB"},
      {1023999, "999 KB"},
      {1024000, "0.97 MB"},
      {2400016, "2.28 MB"},
      {2400000000ull, "2.23 GB"},
      {1ull << 40, "1.00 TB"},
      {(1ull << 50) * 5, "5.00 PB"},
      {UINT64_MAX, "15.9 EB"},
  };
  for (const auto& [bytes, expected] : cases)
    EXPECT_EQ(FormatByteSize(bytes), Local(expected)) << bytes;
}

}  // namespace
