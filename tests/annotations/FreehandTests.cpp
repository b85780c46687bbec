// Freehand outlines and polylines: reading, measurement texts, the two ways
// of drawing, vertex editing, rectangle corners and stroke points.
#include "annotations/qixFreehandAnnotation.h"
#include "foundation/qixUnits.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qixtest::ParsedXml;
using qixtest::Transform;

using Points = std::vector<qixPointF>;

// A square of 2500 nm, which is 10 pixels at the 250 nm per pixel used by the callers. The flag
// text is pasted in unchanged so that its spellings can be tested.
std::string SquareElement(const char* closed, const char* measureType)
{
  return std::string("<annotation type=\"freehand\"><measuretype>") + measureType + "</measuretype><closed>" +
         closed +
         "</closed><pointlist><point><x>0</x><y>0</y></point><point><x>2500</x><y>0</y></point>"
         "<point><x>2500</x><y>2500</y></point><point><x>0</x><y>2500</y></point></pointlist>"
         "</annotation>";
}

TEST(FreehandAnnotation, ClosedOutlineShowsAreaAndPerimeter)
{
  ParsedXml xml(SquareElement("1", "3"));
  qixFreehandAnnotation square(xml.Element(), Transform(250.0f, 40.0f), false);
  EXPECT_TRUE(square.IsClosed());
  EXPECT_EQ(square.GetPolygon().GetPoints(), (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  // Measure type 3 shows both values: the area 2500 * 2500 = 6250000 and the perimeter 4 * 2500 =
  // 10000, which includes the closing edge.
  EXPECT_EQ(square.GetMeasurementText(), FormatArea(6250000.0) + " / " + FormatLength(10000, "", true));
  EXPECT_EQ(square.GetMeasurementLabelKey(1), "[AnnotationDetailsShowPerimeter]");
  EXPECT_EQ(square.GetDisplayNameKey(), "AnnotateFreehand");
  EXPECT_TRUE(square.ContainsPoint({5.0f, 5.0f}));
}

TEST(FreehandAnnotation, OpenLineShowsOnlyItsLength)
{
  // Words are accepted in mixed case, and a number other than 0 or 1 counts as true.
  const struct {
    const char* closedText;
    bool closed;
  } flags[] = {{"0", false}, {"No", false}, {"off", false}, {"Yes", true}, {"TRUE", true}, {"2", true}};
  for (const auto& f : flags) {
    ParsedXml xml(SquareElement(f.closedText, "3"));
    EXPECT_EQ(qixFreehandAnnotation(xml.Element(), Transform(250.0f, 40.0f), false).IsClosed(), f.closed)
        << f.closedText;
  }
  ParsedXml xml(SquareElement("0", "3"));
  qixFreehandAnnotation line(xml.Element(), Transform(250.0f, 40.0f), false);
  bool isArea = false;
  // -1 marks a value that does not exist, here the area of an open line. The flag is still set to
  // true, so callers have to test the number before they format it.
  EXPECT_DOUBLE_EQ(line.Measure(2, isArea), -1.0);
  EXPECT_TRUE(isArea);
  // Three sides of 2500; the edge from the last vertex back to the first is not counted on an open
  // line.
  EXPECT_DOUBLE_EQ(line.Measure(1, isArea), 7500.0);
  // The element asks for measure type 3, but as there is no area the text falls back to the length
  // without a separator.
  EXPECT_EQ(line.GetMeasurementText(), FormatLength(7500, "", true));
  EXPECT_EQ(line.GetMeasurementLabelKey(1), "[AnnotationDetailsShowLength]");
  EXPECT_EQ(line.GetIconClass(), "annoFreehandLineW");
}

TEST(FreehandAnnotation, DegenerateAndUncalibratedMeasurements)
{
  qixFreehandAnnotation two(Transform(1.0f, 40.0f), 3, true);
  two.SetVertices({{0, 0}, {3, 4}});
  bool isArea = false;
  // A closed shape of two vertices runs there and back, 5 + 5 = 10. It encloses nothing, so the
  // area is reported as missing and not as 0.
  EXPECT_DOUBLE_EQ(two.Measure(1, isArea), 10.0);
  EXPECT_DOUBLE_EQ(two.Measure(2, isArea), -1.0);
  EXPECT_EQ(two.GetMeasurementText(), FormatLength(10, "", true));

  qixFreehandAnnotation uncalibrated(qixtest::PixelTransform(), 3, true);
  uncalibrated.SetVertices({{0, 0}, {10, 0}, {10, 10}});
  // Without a pixel size there is no text, although Measure still returns a number. An empty text
  // therefore does not mean that Measure failed.
  EXPECT_EQ(uncalibrated.GetMeasurementText(), "");
  EXPECT_GE(uncalibrated.Measure(1, isArea), 0.0);
}

TEST(FreehandAnnotation, PointByPointDrawingKeepsTheFixedVertices)
{
  const qixPointF a{0, 0}, b{10, 0}, d{10, 10}, e{0, 20}, p{5, 5};
  qixFreehandAnnotation shape(Transform(1.0f, 0.0f), 3, true);
  // The last argument false selects drawing by single clicks. DrawTo then moves one loose vertex
  // along with the pointer, and OnPointerUp fixes it.
  shape.StartDrawing(a, qixColor("red"), false);
  EXPECT_TRUE(shape.IsPointByPoint());
  shape.OnPointerUp(a, 1.0f);  // a release on the first vertex changes nothing
  EXPECT_EQ(shape.GetPolygon().GetPoints(), (Points{a}));
  shape.DrawTo(b, false, 0.0f, 1.0f);
  EXPECT_EQ(shape.GetPolygon().GetPoints(), (Points{a, b}));
  EXPECT_FALSE(shape.OnPointerUp(b, 1.0f));
  shape.DrawTo(d, false, 0.0f, 1.0f);
  shape.OnPointerUp(d, 1.0f);
  // The copy takes over the unfinished drawing, so it can be completed here while the original
  // goes on. Finishing on the vertex just fixed must not add it a second time.
  qixFreehandAnnotation finished(shape);
  finished.FinishDrawing(d);
  EXPECT_EQ(finished.GetPolygon().GetPoints(), (Points{a, b, d}));

  shape.DrawTo(e, false, 0.0f, 1.0f);  // e follows the pointer, not fixed
  shape.FinishDrawing(p);
  EXPECT_EQ(shape.GetPolygon().GetPoints(), (Points{a, b, p}));
}

TEST(FreehandAnnotation, ContinuousDrawingSkipsSmallSteps)
{
  qixFreehandAnnotation shape(Transform(1.0f, 0.0f), 3, true);
  shape.DrawTo({1, 1}, true, 0.0f, 1.0f);  // not drawing: ignored
  EXPECT_TRUE(shape.GetPolygon().IsEmpty());
  shape.StartDrawing({0, 0}, qixColor(), true);
  EXPECT_FALSE(shape.IsPointByPoint());
  shape.DrawTo({1, 0}, true, 0.0f, 1.0f);  // a closed shape takes its first 3 at once
  // With the start point this is the third vertex. The next one, 1 pixel further on, falls under
  // the minimum step and is dropped.
  shape.DrawTo({2, 0}, true, 0.0f, 1.0f);
  shape.DrawTo({3, 0}, true, 0.0f, 1.0f);
  EXPECT_EQ(shape.GetPolygon().GetPointCount(), 3u);
  // 6.1 - 2 = 4.1 view pixels from the last vertex kept, just enough to be taken. Distances count
  // from that vertex and not from the skipped (3, 0).
  shape.DrawTo({6.1f, 0}, true, 0.0f, 1.0f);
  EXPECT_EQ(shape.GetPolygon().GetPointCount(), 4u);
  // The last argument is the number of image pixels per view pixel, so the minimum step stays the
  // same on screen at any zoom.
  shape.DrawTo({14.0f, 0}, true, 0.0f, 2.0f);  // 7.9 image pixels = 3.95 view pixels
  EXPECT_EQ(shape.GetPolygon().GetPointCount(), 4u);
}

TEST(FreehandAnnotation, VertexEditing)
{
  qixFreehandAnnotation square(Transform(1.0f, 0.0f), 3, true);
  square.SetVertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The point lies on the closing edge from the last vertex to the first, and the new vertex goes
  // in at index 0.
  EXPECT_EQ(square.InsertVertex(1.0f, {0.0f, 5.0f}), (qixHandleList{0}));
  EXPECT_EQ(square.GetPolygon().GetPoint(0), (qixPointF{0.0f, 5.0f}));
  // 3 pixels from the nearest edge is too far at this scale, and an empty list tells the caller
  // that nothing was inserted.
  EXPECT_EQ(square.InsertVertex(1.0f, {5.0f, 3.0f}), (qixHandleList{}));
  // Index 99 does not exist and is ignored, so a stale selection does no harm.
  square.RemoveVertices({0, 99});
  EXPECT_EQ(square.GetPolygon().GetPoints(), (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

  qixFreehandAnnotation line(Transform(1.0f, 0.0f), 1, false);
  line.SetVertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The same point as on the square above, but an open line has no closing edge to hit.
  EXPECT_EQ(line.InsertVertex(1.0f, {0.0f, 5.0f}), (qixHandleList{}));
  EXPECT_EQ(line.InsertVertex(1.0f, {5.0f, 0.2f}), (qixHandleList{1}));
  EXPECT_EQ(line.FindHandles(0.5f, {5.0f, 5.0f}), (qixHandleList{}));
  // The insertion above moved (10, 10) from index 2 to 3. Handle indices held from before an
  // insertion are out of date.
  EXPECT_EQ(line.FindHandles(1.0f, {9.0f, 9.0f}), (qixHandleList{3}));
  line.MoveHandles({0, 3, 42}, {1.0f, 1.0f}, {});
  EXPECT_EQ(line.GetPolygon().GetPoint(0), (qixPointF{1.0f, 1.0f}));
  EXPECT_EQ(line.GetPolygon().GetPoint(3), (qixPointF{11.0f, 11.0f}));
  // Three corners span the area and the fourth follows from them. Vertices lying on its border,
  // such as (10, 0) and (0, 10), are included.
  EXPECT_EQ(line.FindHandlesInArea(1.0f, {0, 0}, {12, 0}, {12, 12}), (qixHandleList{0, 1, 2, 3, 4}));

  qixFreehandAnnotation turned(Transform(1.0f, 0.0f), 1, false);
  turned.SetVertices({{10, 0}});
  turned.Rotate(90.0f);
  // The turn is about the origin, taking (10, 0) to (0, 10). The comparison is approximate because
  // the cosine of 90 degrees does not come out as exactly zero in floating point.
  EXPECT_NEAR(turned.GetPolygon().GetPoint(0).x, 0.0f, 1e-5f);
  EXPECT_NEAR(turned.GetPolygon().GetPoint(0).y, 10.0f, 1e-5f);
}

TEST(FreehandAnnotation, RectangleCornersKeepTheirSides)
{
  ParsedXml xml("<annotation type=\"freehand\"><measuretype>3</measuretype><closed>1</closed><pointlist>"
                "<point><x>0</x><y>0</y></point><point><x>10</x><y>0</y></point>"
                "<point><x>10</x><y>5</y></point><point><x>0</x><y>5</y></point></pointlist>"
                "<specialtype>rectangle</specialtype></annotation>");
  qixFreehandAnnotation rectangle(xml.Element(), Transform(1.0f, 0.0f), true);
  EXPECT_EQ(rectangle.GetSpecialType(), 1);
  EXPECT_FALSE(rectangle.IsPointByPoint());
  EXPECT_EQ(rectangle.GetDisplayNameKey(), "AnnotateRectangle");
  rectangle.MoveHandles({0}, {2.0f, 1.0f}, {});
  // Corner 0 moves by (2, 1) and its neighbours follow on one axis each, corner 1 to y = 1 and
  // corner 3 to x = 2. The opposite corner stays put, so the angles remain right.
  EXPECT_EQ(rectangle.GetPolygon().GetPoints(), (Points{{2, 1}, {10, 1}, {10, 5}, {2, 5}}));
  // The middle of the rectangle is away from the corners, so no resize cursor is offered.
  EXPECT_EQ(rectangle.GetResizeCursor(0.5f, 0.0f, {6.0f, 3.0f}), "");

  // A "rectangle" of five points is shown as one but not edited as one.
  qixFreehandAnnotation five(Transform(1.0f, 0.0f), 3, true);
  five.SetVertices({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 2}});
  // Read from the rectangle's XML so that the special type is set; replacing the vertices
  // afterwards leaves the mark in place while the count no longer fits.
  qixFreehandAnnotation fiveRectangle(xml.Element(), Transform(1.0f, 0.0f), true);
  fiveRectangle.SetVertices(five.GetPolygon().GetPoints());
  fiveRectangle.MoveHandles({0}, {2.0f, 1.0f}, {});
  EXPECT_EQ(fiveRectangle.GetPolygon().GetPoints(), five.GetPolygon().GetPoints());
  EXPECT_EQ(fiveRectangle.GetResizeCursor(1.0f, 0.0f, {0.0f, 0.0f}), "");

  // A rectangle collapsed to a point opens again instead of turning to NaN.
  fiveRectangle.SetVertices({{3, 3}, {3, 3}, {3, 3}, {3, 3}});
  // Sides of zero length have no direction to follow. The dragged corner still lands where asked:
  // (3, 3) + (4, 2) = (7, 5).
  fiveRectangle.MoveHandles({2}, {4.0f, 2.0f}, {});
  for (const qixPointF& p : fiveRectangle.GetPolygon().GetPoints())
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_EQ(fiveRectangle.GetPolygon().GetPoint(2), (qixPointF{7.0f, 5.0f}));
}

TEST(FreehandAnnotation, StrokePointsBluntSharpTurnsOnly)
{
  qixFreehandAnnotation line(Transform(1.0f, 0.0f), 1, false);
  line.SetVertices({{0, 0}, {10, 0}, {10, 10}});
  // A right angle is not sharp enough to be changed, so the stroke equals the polygon.
  EXPECT_EQ(line.GetStrokePoints(), line.GetPolygon().GetPoints());
  // The line nearly doubles back at (10, 0). That vertex is replaced by two points 4 apart with
  // their middle still at x = 10, while both ends stay exact.
  line.SetVertices({{0, 0}, {10, 0}, {0, 1}});
  const Points stroke = line.GetStrokePoints();
  ASSERT_EQ(stroke.size(), 4u);
  EXPECT_EQ(stroke.front(), (qixPointF{0, 0}));
  EXPECT_EQ(stroke.back(), (qixPointF{0, 1}));
  EXPECT_NEAR(std::hypot(stroke[1].x - stroke[2].x, stroke[1].y - stroke[2].y), 4.0, 1e-4);
  EXPECT_NEAR((stroke[1].x + stroke[2].x) * 0.5f, 10.0f, 1e-4f);

  qixFreehandAnnotation closed(Transform(1.0f, 0.0f), 3, true);
  closed.SetVertices({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The first vertex is not repeated at the end of a closed stroke, so whoever draws it has to
  // close the path.
  EXPECT_EQ(closed.GetStrokePoints().size(), 4u);
}

TEST(FreehandAnnotation, EmptyShapeHasHarmlessBounds)
{
  qixFreehandAnnotation empty(Transform(1.0f, 0.0f), 3, true);
  EXPECT_EQ(empty.GetCentre(), (qixPointF{0.0f, 0.0f}));
  EXPECT_EQ(empty.GetBoundingRect(), (qixRect{}));
  EXPECT_EQ(empty.GetBoundsArea(), 0);
  // Both outputs start with values other than the expected zeros, so a call that returns without
  // setting them is noticed.
  qixPointF anchor{1, 1};
  std::int32_t side = 5;
  empty.GetLabelAnchor(30.0f, false, anchor, side);
  EXPECT_EQ(anchor, (qixPointF{0.0f, 0.0f}));
  EXPECT_EQ(side, 0);
  EXPECT_EQ(empty.GetMeasurementText(), "");
}

}  // namespace
