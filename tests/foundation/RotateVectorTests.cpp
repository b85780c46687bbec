/*
 * Checks the rotation of integer vectors, the bounding size of a turned rectangle, and the largest
 * size whose turned box still fits a target.
 */
#include "foundation/qixGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(RotateVector, QuarterTurnsExchangeAndNegateComponents)
{
  struct Case {
    qixPoint vector;
    double angle;
    qixPoint expected;
  };
  // A positive quarter turn maps (x, y) to (-y, x). Results are rounded to whole units: 256 *
  // sqrt(2) is 362.04 and gives 362, and (8.66, 5) gives (9, 5).
  const Case cases[] = {
      {{300, 200}, 90, {-200, 300}},  {{300, 200}, -90, {200, -300}}, {{300, 200}, 180, {-300, -200}},
      {{300, 200}, 360, {300, 200}},  {{300, 200}, -270, {-200, 300}}, {{256, 256}, 45, {0, 362}},
      {{10, 0}, 30, {9, 5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RotateVector(c.vector, c.angle), c.expected) << c.angle;
}

// The box of a turned rectangle, and the fit whose turned box stays inside
// the target: for quarter turns the plain fit into the turned target.
TEST(RotateVector, TurnedBoxesAndFits)
{
  EXPECT_EQ(RotatedBoundingSize({300, 200}, -90), (qixSize{200, 300}));
  EXPECT_EQ(RotatedBoundingSize({256, 256}, 45), (qixSize{362, 362}));
  EXPECT_EQ(RotatedBoundingSize({100, 0}, 90), (qixSize{0, 100}));
  // The result is the size before turning. At -90 the target 300 x 200 acts as 200 x 300, so the
  // 2:1 source fits as 200 x 100.
  EXPECT_EQ(FitRotatedSize({100000, 50000}, {300, 200}, -90), (qixSize{200, 100}));
  EXPECT_EQ(FitRotatedSize({100000, 50000}, {256, 256}, 0), (qixSize{256, 128}));
  EXPECT_EQ(FitRotatedSize({60, 30}, {200, 100}, 90), (qixSize{100, 50}));
  for (double angle : {45.0, 30.0, -44.0, 135.0}) {
    const qixSize fitted = FitRotatedSize({400, 300}, {256, 256}, angle);
    const qixSize turned = RotatedBoundingSize(fitted, angle);
    EXPECT_LE(turned.width, 256) << angle;
    EXPECT_LE(turned.height, 256) << angle;
    // The fit must also nearly fill the target; the two units of slack allow for rounding the
    // sides to whole numbers.
    EXPECT_GE(std::max(turned.width, turned.height), 254) << angle;
  }
  EXPECT_EQ(FitRotatedSize({100, 100}, {0, 50}, 45), (qixSize{}));
}

}  // namespace
