#include "foundation/qixGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(RectHelpers, CentredRectRoundsHalfAwayFromZero)
{
  struct Case {
    qixPoint centre;
    qixSize size;
    qixRect expected;
  };
  const Case cases[] = {
      {{100, 50}, {10, 6}, {95, 47, 105, 53}},
      {{0, 0}, {5, 3}, {-3, -2, 2, 1}},  // 2.5 rounds to 3, 1.5 to 2
      {{-10, -10}, {0, 0}, {-10, -10, -10, -10}},
      {{7, 7}, {1, 1}, {6, 6, 7, 7}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CentredRect(c.centre, c.size), c.expected) << c.centre.x << "," << c.size.width;
}

TEST(RectHelpers, CentredRectSaturatesInsteadOfOverflowing)
{
  const qixRect r = CentredRect({std::numeric_limits<std::int32_t>::max(), 0}, {1000, 10});
  EXPECT_EQ(r.left, std::numeric_limits<std::int32_t>::max() - 500);
  EXPECT_EQ(r.right, std::numeric_limits<std::int32_t>::max());
  // Sizes read from files as 64-bit values: the same rectangle in range,
  // clipped beyond it.
  EXPECT_EQ(CentredRect(std::int64_t{-3}, 4, 5, 7), CentredRect({-3, 4}, {5, 7}));
  const qixRect wide = CentredRect(0, 0, std::int64_t{1} << 33, 10);
  EXPECT_EQ(wide.left, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(wide.right, std::numeric_limits<std::int32_t>::max());
}

TEST(RectHelpers, FitSizeKeepsTheAspectRatio)
{
  struct Case {
    qixSize source;
    qixSize target;
    qixSize expected;
  };
  const Case cases[] = {
      {{1000, 500}, {128, 128}, {128, 64}},
      {{500, 1000}, {128, 128}, {64, 128}},
      {{30, 20}, {128, 128}, {128, 85}},   // a smaller source is scaled up; 85.33 rounds down
      {{3, 2}, {128, 128}, {128, 85}},
      {{20, 30}, {128, 128}, {85, 128}},
      {{100, 100}, {128, 64}, {64, 64}},
      {{256, 256}, {128, 128}, {128, 128}},  // equal ratios: the target's width
      {{1000, 3}, {128, 128}, {128, 0}},     // 0.384 rounds to 0
      {{0, 10}, {128, 128}, {0, 0}},
      {{10, 10}, {0, 128}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitSize(c.source, c.target), c.expected) << c.source.width << "x" << c.source.height;
}

}  // namespace

namespace {

// The integer helpers the tags, widgets and overlays share, at the points
// where half-way rounding and equality decide.
TEST(RectHelpers, SizeHelpersRoundHalvesAwayFromZero)
{
  EXPECT_EQ(ScalePointRounded({1, -1}, 1.5), (qixPoint{2, -2}));
  EXPECT_EQ(CentredRect(0, 0, 5, 5), (qixRect{-3, -3, 2, 2}));
  EXPECT_EQ(FitSize({300, 100}, {128, 128}), (qixSize{128, 43}));
  EXPECT_EQ(FitSize({64, 64}, {128, 128}), (qixSize{128, 128}));

  struct DivideCase {
    qixSize size;
    double factor;
    qixSize expected;
  };
  const DivideCase divides[] = {
      {{5, -5}, 2.0, {3, -3}},     // halves away from zero on both sides
      {{3, 7}, 2.0, {2, 4}},
      {{100, 40}, 4.0, {25, 10}},
      {{1, -3}, 0.5, {2, -6}},
      {{10, 10}, 3.0, {3, 3}},
  };
  for (const DivideCase& c : divides)
    EXPECT_EQ(DivideSize(c.size, c.factor), c.expected) << c.size.width << "/" << c.factor;

  struct EqualsCase {
    qixSize size;
    std::int32_t value;
    bool expected;
  };
  const EqualsCase equals[] = {
      {{0, 5}, 0, false}, {{0, 0}, 0, true}, {{5, 0}, 0, false}, {{7, 7}, 7, true}, {{-1, -1}, 1, false},
  };
  for (const EqualsCase& c : equals)
    EXPECT_EQ(SizeEquals(c.size, c.value), c.expected) << c.size.width << "," << c.size.height;

  // InflateRect keeps the centre rounded half away from zero.
  EXPECT_EQ(InflateRect({0, 0, 10, 10}, 4), (qixRect{-2, -2, 12, 12}));
  EXPECT_EQ(InflateRect({-35, 0, 35, 100}, 10), (qixRect{-40, -5, 40, 105}));
  EXPECT_EQ(InflateRect({0, 0, 5, 5}, -2), (qixRect{1, 1, 4, 4}));
}

TEST(RectHelpers, DivideRoundedHalfAwayFromZeroAndZeroDivisors)
{
  EXPECT_EQ(DivideRounded({25000000, 75000000}, {108696, 326087}), (qixSize{230, 230}));
  EXPECT_EQ(DivideRounded({5, -5}, {2, 2}), (qixSize{3, -3}));
  EXPECT_EQ(DivideRounded({100, 100}, {1000, 0}), (qixSize{0, 0}));
  EXPECT_EQ(DivideRounded({std::numeric_limits<std::int32_t>::max(), 1}, {1, 1}),
            (qixSize{std::numeric_limits<std::int32_t>::max(), 1}));
}

}  // namespace

namespace {

// The point helpers of the graphs and views: float points rounded half away
// from zero (never towards +infinity, never truncated), out-of-range values
// saturated rather than undefined, and quotients taken in double precision.
TEST(PointHelpers, RoundConvertAndDivide)
{
  struct RoundCase {
    qixPointF point;
    qixPoint expected;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const RoundCase rounds[] = {
      {{0.5f, -0.5f}, {1, -1}},
      {{2.5f, -2.5f}, {3, -3}},
      {{1.49f, -1.49f}, {1, -1}},
      {{-0.4f, 0.0f}, {0, 0}},
      {{3e9f, -3e9f}, {kMax, kMin}},
      {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}, {kMin, kMax}},
  };
  for (const RoundCase& c : rounds)
    EXPECT_EQ(PointToIntRounded(c.point), c.expected) << c.point.x << ", " << c.point.y;

  EXPECT_EQ(PointToFloat({-7, 16777216}), (qixPointF{-7.0f, 16777216.0f}));
  EXPECT_EQ(PointToIntRounded(PointToFloat({-1234, 5678})), (qixPoint{-1234, 5678}));

  // 1 / 3 in double narrowed to float is the float nearest to a third.
  EXPECT_EQ(DividePointByPoint({1.0f, -6.0f}, {3.0f, 4.0f}), (qixPointF{static_cast<float>(1.0 / 3.0), -1.5f}));
  // A quotient beyond the float range is an infinity, not undefined.
  const qixPointF huge = DividePointByPoint({3e38f, -3e38f}, {1e-38f, 1e-38f});
  EXPECT_EQ(huge.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(huge.y, -std::numeric_limits<float>::infinity());
  const qixPointF byZero = DividePointByPoint({2.0f, 0.0f}, {0.0f, 0.0f});
  EXPECT_EQ(byZero.x, std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(byZero.y));
}

}  // namespace
