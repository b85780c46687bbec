// Line strips and the shared rotation: exact corners, mitres and the
// degenerate inputs.
#include "annotations/qixAnnotationTransform.h"
#include "viewer/annotations/qixvPolylineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the vertex strips built for thick lines, the mitre point where two edges meet, and point
// rotation, all against values worked out by hand. A strip has two vertices for each point, left
// then right, half the line width to either side, and a closed line repeats its first pair at the
// end. The builders also report a vertex count, which is 0 for lines with too few points even
// though the strip itself is not empty in most of those cases. Computed positions are compared
// within this tolerance, texture coordinates and colours exactly.
constexpr float kNear = 1e-4f;

// Also expects z to be 1 and the colour to be opaque white, which a built vertex has and the
// zeroed vertices of a degenerate strip do not.
void ExpectVertex(const qixvVertex& v, float x, float y, float u, float vv)
{
  EXPECT_NEAR(v.x, x, kNear);
  EXPECT_NEAR(v.y, y, kNear);
  EXPECT_EQ(v.u, u);
  EXPECT_EQ(v.v, vv);
  EXPECT_EQ(v.z, 1.0f);
  EXPECT_EQ(v.colour, 0xFFFFFFFFu);
}

TEST(PolylineGeometry, SegmentHasSquareEndsLeftThenRight)
{
  // Starts at -1 so that a builder that leaves the count alone fails the check.
  std::int32_t count = -1;
  const auto strip = BuildSegmentVertices(count, {0.0f, 0.0f}, {10.0f, 0.0f}, 2.0f);
  ASSERT_EQ(count, 4);
  ASSERT_EQ(strip.size(), 4u);
  // Width 2 puts the vertices 1 to either side, and the ends stay at x = 0 and x = 10 with no cap
  // beyond them. u is 0 on the left and 1 on the right; v runs from 1 at the start to 0 at the
  // end.
  ExpectVertex(strip[0], 0.0f, 1.0f, 0.0f, 1.0f);
  ExpectVertex(strip[1], 0.0f, -1.0f, 1.0f, 1.0f);
  ExpectVertex(strip[2], 10.0f, 1.0f, 0.0f, 0.0f);
  ExpectVertex(strip[3], 10.0f, -1.0f, 1.0f, 0.0f);
}

TEST(PolylineGeometry, ClosedSquareMitresOnTheBisectorsAndRepeatsTheFirstPair)
{
  const std::vector<qixPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const float h = 1.5f;
  std::int32_t count = 0;
  const auto strip = BuildPolylineVertices(square, 2.0f * h, true, count);
  // Four corners and the repeated first one make five pairs, so ten vertices.
  ASSERT_EQ(count, 10);
  ASSERT_EQ(strip.size(), 10u);
  // At a right angle the mitre reaches h * sqrt(2), about 2.12 for h = 1.5. At corner (0, 0) the
  // pair is (1.5, 1.5) and (-1.5, -1.5).
  const float diagonal = h * std::sqrt(2.0f);
  const qixPointF centre{5.0f, 5.0f};
  for (std::size_t corner = 0; corner < 4; ++corner) {
    const qixPointF p = square[corner];
    for (std::size_t side = 0; side < 2; ++side) {
      const qixvVertex& v = strip[corner * 2 + side];
      const float dx = v.x - p.x;
      const float dy = v.y - p.y;
      EXPECT_NEAR(std::hypot(dx, dy), diagonal, kNear) << "corner " << corner;
      // On the bisector: both offsets of equal size, one vertex inside the
      // square (nearer its centre) and one outside.
      EXPECT_NEAR(std::fabs(dx), std::fabs(dy), kNear);
    }
    const float inner0 = std::hypot(strip[corner * 2].x - centre.x, strip[corner * 2].y - centre.y);
    const float inner1 = std::hypot(strip[corner * 2 + 1].x - centre.x, strip[corner * 2 + 1].y - centre.y);
    // The two comparisons differ unless both vertices are equally far from the centre. The test
    // thus asks for one inside and one outside without fixing which comes first.
    EXPECT_NE(inner0 < inner1, inner1 < inner0);
  }
  // Compared exactly, not within the tolerance, because the closing pair has to meet the first
  // with no gap.
  EXPECT_EQ(strip[8].x, strip[0].x);
  EXPECT_EQ(strip[8].y, strip[0].y);
  EXPECT_EQ(strip[9].x, strip[1].x);
  EXPECT_EQ(strip[9].y, strip[1].y);
  // v alternates 1, 0, ... pair by pair through the closing pair.
  for (std::size_t pair = 0; pair < 5; ++pair)
    EXPECT_EQ(strip[pair * 2].v, pair % 2 == 0 ? 1.0f : 0.0f);
}

TEST(PolylineGeometry, CollinearMiddlePointTakesThePlainOffsets)
{
  std::int32_t count = 0;
  const auto strip = BuildPolylineVertices({{0, 0}, {5, 0}, {10, 0}}, 2.0f, false, count);
  ASSERT_EQ(count, 6);
  // The edges on both sides of the middle point run the same way, so their offset lines never
  // cross at a single point. The pair is then simply 1 above and 1 below (5, 0).
  ExpectVertex(strip[2], 5.0f, 1.0f, 0.0f, 0.0f);
  ExpectVertex(strip[3], 5.0f, -1.0f, 1.0f, 0.0f);
}

// size is the length of the returned vector, not the count to draw: two for each point, plus two
// when closed. One closed point gives 2 * (1 + 1) = 4.
struct DegenerateCase {
  const char* name;
  std::vector<qixPointF> points;
  bool closed;
  std::size_t size;
};

class PolylineDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(PolylineDegenerate, GivesAnEmptyStripOfZeroVertices)
{
  std::int32_t count = -1;
  const auto strip = BuildPolylineVertices(GetParam().points, 4.0f, GetParam().closed, count);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(strip.size(), GetParam().size);
  for (const qixvVertex& v : strip) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.colour, 0u);
  }
}

// gtest puts these names into the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PolylineDegenerate,
                         ::testing::Values(DegenerateCase{"none_open", {}, false, 0},
                                           DegenerateCase{"none_closed", {}, true, 2},
                                           DegenerateCase{"one_open", {{3, 4}}, false, 2},
                                           DegenerateCase{"one_closed", {{3, 4}}, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first line runs through a and b, the second through c and d.
struct MitreCase {
  const char* name;
  qixPointF a, b, c, d;
  qixPointF expected;
};

class Mitre : public ::testing::TestWithParam<MitreCase> {};

TEST_P(Mitre, MeetsOrFallsBackToTheMidpoint)
{
  const MitreCase& m = GetParam();
  const qixPointF p = MitrePoint(m.a, m.b, m.c, m.d);
  EXPECT_NEAR(p.x, m.expected.x, kNear);
  EXPECT_NEAR(p.y, m.expected.y, kNear);
}

// The fallback is the midpoint of b and c. For the parallel lines that is halfway between (10, 0)
// and (0, 2), so (5, 1). In the last case the lines do meet, but at a itself, and the midpoint of
// (10, 10) and (-5, 0) is taken: (2.5, 5).
INSTANTIATE_TEST_SUITE_P(
    Cases, Mitre,
    ::testing::Values(MitreCase{"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}},
                      MitreCase{"parallel", {0, 0}, {10, 0}, {0, 2}, {10, 2}, {5, 1}},
                      MitreCase{"a_on_cd", {0, 0}, {10, 10}, {-5, 0}, {5, 0}, {2.5f, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RotationCase {
  const char* name;
  qixPointF point, centre;
  double degrees;
  qixPointF expected;
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

// With y growing downwards, a positive angle takes (10, 0) to (0, 10), which looks clockwise.
TEST_P(Rotation, TurnsClockwiseOnScreen)
{
  const RotationCase& r = GetParam();
  const qixPointF p = RotatePoint(r.point, r.centre, r.degrees);
  EXPECT_NEAR(p.x, r.expected.x, kNear);
  EXPECT_NEAR(p.y, r.expected.y, kNear);
}

// In the last case the offset from the centre is (10, 0); turned by -90 degrees it is (0, -10),
// which gives (2, -5).
INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    ::testing::Values(RotationCase{"zero", {3.25f, -7.5f}, {1, 2}, 0.0, {3.25f, -7.5f}},
                      RotationCase{"quarter", {10, 0}, {0, 0}, 90.0, {0, 10}},
                      RotationCase{"full_turn", {10, 3}, {2, 1}, 360.0, {10, 3}},
                      RotationCase{"about_itself", {1, 1}, {1, 1}, 123.0, {1, 1}},
                      RotationCase{"about_centre", {12, 5}, {2, 5}, -90.0, {2, -5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rotation, MinusNinetyUndoesNinety)
{
  const qixPointF start{7.5f, -2.25f};
  const qixPointF centre{1.0f, 2.0f};
  const qixPointF back = RotatePoint(RotatePoint(start, centre, 90.0), centre, -90.0);
  EXPECT_NEAR(back.x, start.x, kNear);
  EXPECT_NEAR(back.y, start.y, kNear);
}

}  // namespace
