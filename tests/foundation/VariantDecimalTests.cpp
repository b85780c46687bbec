// Decimal separators: ctest runs this suite once in the default locale and
// once more under LC_ALL=de_DE.UTF-8, where the separator is ",".
#include "foundation/qixVariant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace {

// The separator of the C locale in force at the time of the call. UserDecimalPoint asks the
// environment's locale instead, so the two can differ.
char RuntimeDecimalPoint()
{
  return *std::localeconv()->decimal_point;
}

char UserDecimalPoint()
{
  // Building the locale by its empty name leaves the global locale as it is.
  return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
}

TEST(VariantDecimal, BothSeparatorsParseInEveryLocale)
{
  struct Case { const char* text; double value; };
  // Either separator is taken once and parsing stops at the next one, so "1,000.5" reads as 1.0
  // and not as a thousand.
  const Case cases[] = {
      {"2.5", 2.5},     {"2,5", 2.5},    {"  -0,25e1", -2.5}, {"1,000.5", 1.0},
      {"1.000,5", 1.0}, {".5", 0.5},     {",5", 0.5},         {"abc", 0.0},
      {"", 0.0},        {"7x", 7.0},     {"-3", -3.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(qixVariant(c.text).GetDouble(), c.value) << c.text;
    EXPECT_FLOAT_EQ(qixVariant(c.text).GetFloat(), static_cast<float>(c.value)) << c.text;
  }
  EXPECT_EQ(qixVariant("2,9").GetInt(), 2);
}

TEST(VariantDecimal, DoubleTextLocalisedAndPlain)
{
  const qixVariant v(2.5);
  EXPECT_EQ(v.GetString(false), "2.500000");
  const qixString localised = v.GetString(true);
  EXPECT_EQ(localised, qixString("2") + RuntimeDecimalPoint() + "500000");
  EXPECT_EQ(static_cast<qixString>(v), localised);
  EXPECT_EQ(qixVariant(-1234567.125).GetString(false), "-1234567.125000");
  // Only the run under a comma locale can check the literal text.
  if (RuntimeDecimalPoint() == ',') {
    EXPECT_EQ(localised, "2,500000");
  }

  // Whatever the locale, a value written in either form reads back.
  for (double d : {0.1, -42.75, 1e6 / 7}) {
    const qixVariant value(d);
    // Six decimals round the value by at most half of the last place, which is the tolerance of
    // 5e-7.
    EXPECT_NEAR(qixVariant(value.GetString(true)).GetDouble(), d, 5e-7);
    EXPECT_NEAR(qixVariant(value.GetString(false)).GetDouble(), d, 5e-7);
  }
}

TEST(VariantDecimal, NumericTextUsesTheUserDecimalPoint)
{
  const char point = UserDecimalPoint();
  EXPECT_EQ(qixVariant("1,5").GetNumericText(), qixString("1") + point + "5");
  EXPECT_EQ(qixVariant("1.5").GetNumericText(), qixString("1") + point + "5");
  // A variant that holds a double has no numeric text, even though it is a number.
  EXPECT_EQ(qixVariant(1.5).GetNumericText(), "");
}

TEST(VariantDecimal, DoubleEqualsTextInEitherForm)
{
  EXPECT_TRUE(qixVariant(2.5) == qixVariant("2,5"));
  EXPECT_TRUE(qixVariant(2.5) == qixVariant("2.5"));
  // The double on the left makes the text read as a number, 2.75.
  EXPECT_TRUE(qixVariant(2.5) < qixVariant("2,75"));
}

}  // namespace
