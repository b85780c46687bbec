/*
 * Checks polygon and line segment operations against results worked out by hand. The table-driven
 * tests run their rows through one loop and stream the row's name, so a failure says which case
 * broke. The containment and extent tests share the const square; tests that edit points build
 * their own polygon. Point lists are compared element by element, so the expected values also fix
 * the order in which points come out.
 */
#include "foundation/qixException.h"
#include "foundation/qixPolygon.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>

// GoogleTest finds this printer through the namespace of the point type, so it must stay outside
// the unnamed namespace below. Inside it, argument-dependent lookup would miss it and failure
// messages would lose the coordinates.
void PrintTo(const qixPointF& p, std::ostream* os);
void PrintTo(const qixPointF& p, std::ostream* os)
{
  *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

using Points = std::vector<qixPointF>;

const qixPolygon kSquare(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}});

TEST(Polygon, ContainsByEvenOddRule)
{
  // A concave "U": the notch between x 4 and 6 above y 5 is outside.
  const qixPolygon u(Points{{0, 0}, {4, 0}, {4, 5}, {6, 5}, {6, 0}, {10, 0}, {10, 10}, {0, 10}});
  // A self-crossing bow tie and a star whose centre is covered twice.
  const qixPolygon star(Points{{5, 0}, {8, 10}, {0, 3}, {10, 3}, {2, 10}});
  struct Case {
    const char* name;
    const qixPolygon& polygon;
    qixPointF point;
    bool inside;
  };
  // The edges are half open: left and bottom count as inside, right and top do not, with y growing
  // downwards. For the square that is 0 <= x < 10 and 0 < y <= 10, which is why corner (0, 0) is
  // out and (0, 10) is in.
  const Case cases[] = {
      {"square-centre", kSquare, {5, 5}, true},
      {"square-left-edge", kSquare, {0, 5}, true},
      {"square-bottom-edge", kSquare, {5, 10}, true},
      {"square-right-edge", kSquare, {10, 5}, false},
      {"square-top-edge", kSquare, {5, 0}, false},
      {"square-beyond", kSquare, {15, 5}, false},
      {"square-top-left-corner", kSquare, {0, 0}, false},
      {"square-bottom-left-corner", kSquare, {0, 10}, true},
      {"u-arm", u, {2, 2}, true},
      {"u-notch", u, {5, 2}, false},
      {"u-base", u, {5, 7}, true},
      {"star-point", star, {5, 1}, true},
      {"star-centre", star, {5, 5}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.polygon.Contains(c.point), c.inside) << c.name;

  // Two points enclose no area, so even a point lying on their segment is outside.
  EXPECT_FALSE(qixPolygon(Points{{0, 0}, {10, 10}}).Contains({5, 5}));
  EXPECT_FALSE(qixPolygon().Contains({0, 0}));
}

TEST(Polygon, IntersectOfOverlappingRectangles)
{
  const qixPolygon a(qixRect{0, 0, 10, 10});
  const qixPolygon b(qixRect{5, 5, 15, 15});
  // The result is a list of points, not an outline: first the corners of a inside b, then the
  // corners of b inside a, then the edge crossings. Here these are (10, 10), (5, 5) and the
  // crossings (10, 5) and (5, 10).
  EXPECT_EQ(a.Intersect(b).GetPoints(), (Points{{10, 10}, {5, 5}, {10, 5}, {5, 10}}));
}

TEST(Polygon, IntersectCases)
{
  struct Case {
    const char* name;
    qixPolygon a;
    qixPolygon b;
    Points expected;
  };
  // Crossings follow the edges of a and, for each of them, the edges of b from its top edge round.
  // In "cross" the top edge of a at y 4 meets the right side of b before the left, giving (6, 4)
  // and then (4, 4).
  const Case cases[] = {
      {"disjoint", qixPolygon(qixRect{0, 0, 10, 10}), qixPolygon(qixRect{20, 20, 30, 30}), {}},
      {"nested", qixPolygon(qixRect{0, 0, 10, 10}), qixPolygon(qixRect{2, 2, 4, 4}),
       {{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
      // A cross: no vertex lies inside the other, only the four crossings.
      {"cross", qixPolygon(qixRect{0, 4, 10, 6}), qixPolygon(qixRect{4, 0, 6, 10}),
       {{6, 4}, {4, 4}, {6, 6}, {4, 6}}},
      // Edges are rounded to whole units before they are crossed, so a gap
      // under half a unit closes.
      {"rounded-edges-touch", qixPolygon(qixRect{0, 0, 10, 10}),
       qixPolygon(Points{{10.4f, 2}, {20, 2}, {20, 8}, {10.4f, 8}}),
       {{10, 2}, {10, 8}}},
      {"empty", qixPolygon(), qixPolygon(qixRect{0, 0, 1, 1}), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.a.Intersect(c.b).GetPoints(), c.expected) << c.name;
}

TEST(LineSegment, Crossings)
{
  struct Case {
    const char* name;
    qixLineSegment a;
    qixLineSegment b;
    bool found;
    qixPoint crossing;
  };
  // "short" would meet at (5, 5) if extended, but both segments stop before it. In "far-ends" each
  // length is 2^32 - 1, so differences overflow 32 bits and their products overflow signed 64
  // bits.
  const Case cases[] = {
      {"x", {0, 0, 10, 10}, {0, 10, 10, 0}, true, {5, 5}},
      {"end-touching", {0, 0, 10, 0}, {10, 0, 10, 10}, true, {10, 0}},
      {"t-junction", {0, 5, 10, 5}, {4, 0, 4, 5}, true, {4, 5}},
      {"rounded-half-away", {0, 0, 3, 3}, {0, 3, 3, 0}, true, {2, 2}},
      {"short", {0, 0, 4, 4}, {10, 0, 6, 4}, false, {0, 0}},
      {"parallel", {0, 0, 10, 0}, {0, 1, 10, 1}, false, {0, 0}},
      {"collinear-overlap", {0, 0, 10, 0}, {5, 0, 15, 0}, false, {0, 0}},
      {"point-segment", {3, 3, 3, 3}, {0, 0, 6, 6}, false, {0, 0}},
      {"far-ends", {INT32_MIN, 0, INT32_MAX, 0}, {0, INT32_MIN, 0, INT32_MAX}, true, {0, 0}},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, which proves that Intersect writes the output on a miss
    // too, as (0, 0). Only the returned flag tells that from a real crossing at the origin.
    qixPoint crossing{99, 99};
    EXPECT_EQ(c.a.Intersect(c.b, crossing), c.found) << c.name;
    EXPECT_EQ(crossing, c.crossing) << c.name;
  }
}

TEST(Polygon, EditingPoints)
{
  const Points five{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  qixPolygon p(five);
  // Indices refer to the list before the call, in any order. Removing 1 and then 3 from the
  // already shortened list would drop (4, 4) instead of (3, 3).
  p.RemovePoints({3, 1});
  EXPECT_EQ(p.GetPoints(), (Points{{0, 0}, {2, 2}, {4, 4}}));

  // An index past the end appends: 7 in a list of three puts the point last.
  p.InsertPoint({9, 9}, 7);
  EXPECT_EQ(p.GetLastPoint(), (qixPointF{9, 9}));
  p.InsertPoint({7, 7}, 1);
  EXPECT_EQ(p.GetPoints(), (Points{{0, 0}, {7, 7}, {2, 2}, {4, 4}, {9, 9}}));
  p.SetPoint(0, {-1, -1});
  p.GetPoint(2).x = 5;
  EXPECT_EQ(p.GetPoint(2), (qixPointF{5, 2}));
  p.RemoveLastPoint();
  p.RemoveLastPoint();
  EXPECT_EQ(p.GetPoints(), (Points{{-1, -1}, {7, 7}, {5, 2}}));
  p.Clear();
  // Removing from an empty polygon does nothing, whereas GetLastPoint on one throws.
  p.RemoveLastPoint();
  EXPECT_TRUE(p.IsEmpty());
}

TEST(Polygon, BadIndicesThrowAndChangeNothing)
{
  qixPolygon p(Points{{0, 0}, {1, 1}, {2, 2}});
  const qixPolygon& constP = p;
  auto expectCode14 = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const qixException& e) {
      EXPECT_EQ(e.GetErrorCode(), 14);
    }
  };
  expectCode14([&] { p.GetPoint(3); });
  expectCode14([&] { constP.GetPoint(3); });
  expectCode14([&] { p.SetPoint(3, {}); });
  // Index 0 is valid and 3 is not; the count checked next shows that nothing is removed before the
  // whole list has been accepted.
  expectCode14([&] { p.RemovePoints({0, 3}); });
  EXPECT_EQ(p.GetPointCount(), 3u);
  expectCode14([] { qixPolygon().GetLastPoint(); });
}

TEST(Polygon, BoundingBoxCacheFollowsThePoints)
{
  qixPolygon p(Points{{1, 2}, {-3, 5}, {4, -1}});
  EXPECT_FALSE(p.IsBoundingBoxValid());
  EXPECT_EQ(p.GetBoundingBox(), (qixRectF{-3, -1, 4, 5}));
  EXPECT_TRUE(p.IsBoundingBoxValid());

  p.Translate(10, 20);
  // Translate shifts the cached box along with the points, so it stays valid without a new scan.
  EXPECT_TRUE(p.IsBoundingBoxValid());
  EXPECT_EQ(p.GetBoundingBox(), (qixRectF{7, 19, 14, 25}));

  // Rotation drops the box even for an angle of 0.
  p.Rotate(0);
  EXPECT_FALSE(p.IsBoundingBoxValid());
  // Fills the cache again; otherwise the next step could not show that handing out a writable
  // reference invalidates it.
  p.GetBoundingBox();
  p.GetPoint(0).x = 100;  // a writable reference may move the point
  EXPECT_EQ(p.GetBoundingBox().right, 100);
  p.AddPoint({-50, 0});
  EXPECT_EQ(p.GetBoundingBox().left, -50);

  // The empty box is inverted, so taking minima and maxima with a first point replaces all four
  // sides.
  EXPECT_EQ(qixPolygon().GetBoundingBox(), (qixRectF{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}));
}

TEST(Polygon, RotatesAboutTheOrigin)
{
  qixPolygon p(Points{{10, 0}, {3, 4}});
  p.Rotate(90);
  EXPECT_NEAR(p.GetPoint(0).x, 0, 1e-5);
  EXPECT_NEAR(p.GetPoint(0).y, 10, 1e-5);
  EXPECT_NEAR(p.GetPoint(1).x, -4, 1e-5);
  EXPECT_NEAR(p.GetPoint(1).y, 3, 1e-5);
  // -450 degrees is a full turn and -90, so it undoes the rotation above, within the tolerance.
  p.Rotate(-450);
  EXPECT_NEAR(p.GetPoint(0).x, 10, 1e-5);
  EXPECT_NEAR(p.GetPoint(1).y, 4, 1e-5);
}

TEST(Polygon, FindNearestPoint)
{
  const qixPolygon p(Points{{0, 0}, {10, 0}, {-10, 0}, {3, 4}});
  auto nearest = p.FindNearestPoint({0, 1});
  EXPECT_EQ(nearest.index, 0u);
  EXPECT_FLOAT_EQ(nearest.distance, 1);

  const qixPolygon tie(Points{{10, 0}, {-10, 0}});
  nearest = tie.FindNearestPoint({0, 0});
  // Both points are 10 away; the first one wins a tie.
  EXPECT_EQ(nearest.index, 0u);
  EXPECT_EQ(nearest.point, (qixPointF{10, 0}));
  EXPECT_FLOAT_EQ(nearest.distance, 10);

  nearest = p.FindNearestPoint({3, 5});
  EXPECT_EQ(nearest.index, 3u);
  EXPECT_EQ(nearest.point, (qixPointF{3, 4}));

  nearest = qixPolygon().FindNearestPoint({7, 8});
  // Index 0 is no valid position in an empty polygon, so callers must tell this case by the
  // infinite distance.
  EXPECT_EQ(nearest.index, 0u);
  EXPECT_EQ(nearest.point, (qixPointF{7, 8}));
  EXPECT_TRUE(std::isinf(nearest.distance));
}

TEST(Polygon, VerticalExtentOfABand)
{
  // A triangle rising from (0, 10) to the apex (10, 0) and back to (20, 10).
  const qixPolygon triangle(Points{{0, 10}, {10, 0}, {20, 10}});
  struct Case {
    const char* name;
    // Some rows bind this reference to a temporary polygon. Brace initialisation keeps those
    // temporaries alive as long as the array; a row built in a function and returned would dangle.
    const qixPolygon& polygon;
    float xFrom;
    float xTo;
    bool found;
    float yMin;
    float yMax;
  };
  // Edges are clipped to the band, both ends included. For x 2 to 4 the left slope runs from y 8
  // to 6 and the closing edge lies at 10, giving 6 to 10. On a miss the outputs keep their -1.
  const Case cases[] = {
      {"left-slope", triangle, 2, 4, true, 6, 10},
      {"apex", triangle, 8, 12, true, 0, 10},
      {"right-end", triangle, 20, 25, true, 10, 10},
      {"beyond", triangle, 21, 25, false, -1, -1},
      {"square-vertical-edge", kSquare, 10, 12, true, 0, 10},
      {"square-inside", kSquare, 3, 4, true, 0, 10},
      {"one-point", qixPolygon(Points{{5, 7}}), 0, 10, true, 7, 7},
      {"empty", qixPolygon(), 0, 10, false, -1, -1},
  };
  for (const Case& c : cases) {
    float yMin = -1;
    float yMax = -1;
    EXPECT_EQ(c.polygon.GetVerticalExtent(c.xFrom, c.xTo, yMin, yMax), c.found) << c.name;
    EXPECT_FLOAT_EQ(yMin, c.yMin) << c.name;
    EXPECT_FLOAT_EQ(yMax, c.yMax) << c.name;
  }
}

}  // namespace
