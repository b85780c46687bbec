// The even-odd area of closed outlines: simple ones keep their shoelace
// area, self-intersecting ones count what they enclose, checked against
// python3-shapely's area of make_valid of the same points.
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixOutlineArea.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Compares MeasureEvenOddArea with three kinds of expected value: a local shoelace sum, areas
// worked out by hand, and areas printed by a Python process. For the last, the test writes one
// outline per line as alternating x and y values, runs this script on that file and reads one
// number back per outline, so input and output order must agree. The script skips blank lines, and
// repr prints enough digits for the area to be read back as the same double.
const char* const kOracleScript = R"(
import sys
from shapely.geometry import Polygon
from shapely.validation import make_valid
for line in open(sys.argv[1]).read().split('\n'):
    if not line.strip():
        continue
    v = [int(t) for t in line.split()]
    print(repr(make_valid(Polygon([(v[i], v[i + 1]) for i in range(0, len(v), 2)])).area))
)";

// Sums the cross products of neighbouring points, with the modulo joining the last point to the
// first, and drops the sign so that either direction of travel gives the same area. For the 100 by
// 50 rectangle the terms are 0, 5000, 5000 and 0, and half of their sum is 5000.
double Shoelace(const std::vector<qixPoint>& v)
{
  long double sum = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const qixPoint& a = v[i];
    const qixPoint& b = v[(i + 1) % v.size()];
    // Coordinates here reach 2000000000, so a product can reach 4e18. The cast must come before
    // the multiplication, or it would be done in the coordinates' own type.
    sum += static_cast<long double>(a.x) * b.y - static_cast<long double>(b.x) * a.y;
  }
  return static_cast<double>(std::fabs(sum) * 0.5L);
}

TEST(OutlineArea, SimpleOutlinesKeepTheirShoelaceArea)
{
  // A plain rectangle, a triangle spanning almost the whole 32-bit range, a triangle of area 0.5
  // far from the origin, and a concave outline of area 65 (100 less a notch of 35).
  const std::vector<std::vector<qixPoint>> outlines = {
      {{0, 0}, {100, 0}, {100, 50}, {0, 50}},
      {{-2000000000, -2000000000}, {2000000000, -1999999999}, {1999999998, 2000000000}},
      {{12345678, -7654321}, {12345679, -7654321}, {12345679, -7654320}},
      {{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}},
  };
  for (const auto& outline : outlines)
    EXPECT_NEAR(MeasureEvenOddArea(outline), Shoelace(outline), 1e-9 * Shoelace(outline));
  // Fewer than three points, or points that all coincide, enclose nothing, and the result must be
  // exactly zero.
  EXPECT_EQ(MeasureEvenOddArea({{0, 0}, {1, 1}}), 0.0);
  EXPECT_EQ(MeasureEvenOddArea({{5, 5}, {5, 5}, {5, 5}}), 0.0);
}

TEST(OutlineArea, AFigureEightEnclosesBothLobes)
{
  // The diagonals cross at (50, 50) and leave two triangles of 2500 each. The shoelace sum of the
  // same points is 0, because the lobes run in opposite directions and cancel.
  EXPECT_NEAR(MeasureEvenOddArea({{0, 0}, {100, 100}, {100, 0}, {0, 100}}), 5000.0, 1e-9);
  // Through the freehand's measurement, at 1 nanometre per pixel.
  const qixAnnotationTransform transform{0, 0, 1.0f, 1.0f, 20.0f};
  qixFreehandAnnotation eight(transform, 3, true);
  eight.SetVertices({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
  bool isArea = false;
  EXPECT_NEAR(eight.Measure(2, isArea), 5000.0, 1e-9);
  EXPECT_TRUE(isArea);
  // A loop drawn twice around covers its inside twice: nothing enclosed.
  EXPECT_NEAR(MeasureEvenOddArea({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}),
              0.0, 1e-9);
}

TEST(OutlineArea, SelfIntersectingOutlinesMatchShapelyMakeValid)
{
  if (!qixtest::HaveShapely())
    GTEST_SKIP() << "python3-shapely is not installed";
  // The fixed seed repeats the outlines from run to run. Another standard library may draw others,
  // since the standard fixes the engine's sequence but not the distributions' method.
  std::mt19937 random(17);
  std::vector<std::vector<qixPoint>> outlines = {{{0, 0}, {100, 100}, {100, 0}, {0, 100}}};
  std::uniform_int_distribution<int> count(4, 40);
  std::uniform_int_distribution<int> coordinate(-30000000, 30000000);
  // The range stops 30000000 short of 2000000000 on both sides, so offset plus coordinate stays
  // within a 32-bit int.
  std::uniform_int_distribution<int> offset(-2000000000 + 30000000, 2000000000 - 30000000);
  while (outlines.size() < 201) {
    const int ox = offset(random), oy = offset(random);
    std::vector<qixPoint> outline;
    // The count is drawn once, before the loop. Braces evaluate left to right, so x is drawn
    // before y.
    for (int i = count(random); i > 0; --i)
      outline.push_back({ox + coordinate(random), oy + coordinate(random)});
    outlines.push_back(std::move(outline));
  }
  std::ostringstream data;
  for (const auto& outline : outlines) {
    for (const qixPoint& p : outline)
      data << p.x << ' ' << p.y << ' ';
    data << '\n';
  }
  const fs::path folder = qixtest::TempDir("annotation-area-oracle");
  qixtest::WriteFileBytes(folder / "oracle.py", kOracleScript);
  qixtest::WriteFileBytes(folder / "outlines.txt", data.str());
  const qixtest::CommandResult run = qixtest::RunCommand(
      "/usr/bin/python3 '" + (folder / "oracle.py").string() + "' '" + (folder / "outlines.txt").string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream results(run.output);
  int selfIntersecting = 0;
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    double theirs = 0;
    ASSERT_TRUE(results >> theirs) << "no result for outline " << i;
    const double ours = MeasureEvenOddArea(outlines[i]);
    EXPECT_NEAR(ours, theirs, 1e-6 * theirs) << "outline " << i;
    // Counts the outlines whose shoelace sum misses the enclosed area. This shows that the random
    // data does exercise crossings; the first outline counts, with 0 against 5000.
    if (std::fabs(Shoelace(outlines[i]) - theirs) > 1e-6 * theirs)
      ++selfIntersecting;
  }
  // The plain shoelace sum is wrong for most of them.
  EXPECT_GT(selfIntersecting, 150);
}

}  // namespace
