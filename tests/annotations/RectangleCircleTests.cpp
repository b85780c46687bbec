// Rectangles (drawing, corner form, corner constructor) and circles
// (measurements, outline, handles, XML forms).
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "foundation/qixUnits.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using qixtest::ParsedXml;
using qixtest::Transform;
using qixtest::WriteTarget;

// Checks rectangles and circles that are drawn, built from numbers or read from XML, and follows
// them through moves, measurement and writing. Rectangles are compared as polygons through this
// helper, where the order of the corners counts as well as their places. The size check comes
// first and ends the helper on a mismatch, so the loop never asks for a corner that is absent.
// Circles are judged by centre and radius, and by outline points whose index is the angle in
// degrees.
void ExpectCorners(const qixPolygon& polygon, const std::vector<qixPointF>& expected)
{
  ASSERT_EQ(polygon.GetPointCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(polygon.GetPoint(i).x, expected[i].x, 1e-4f) << "corner " << i;
    EXPECT_NEAR(polygon.GetPoint(i).y, expected[i].y, 1e-4f) << "corner " << i;
  }
}

TEST(RectangleAnnotation, DrawingFromCornerToCorner)
{
  qixRectangleAnnotation rectangle(Transform(1.0f, 0.0f), 3);
  // Releasing the pointer before a drawing has started finishes nothing and returns false.
  EXPECT_FALSE(rectangle.OnPointerUp({}, 1.0f));
  rectangle.StartDrawing({0.0f, 0.0f}, qixColor("blue"), true);
  rectangle.DrawTo({10.0f, 5.0f}, true, 0.0f, 1.0f);
  // Point 0 is where drawing began and point 2 is the pointer. Point 1 lies straight below the
  // start, so the order differs from that of a rectangle read from XML.
  ExpectCorners(rectangle.GetPolygon(), {{0, 0}, {0, 5}, {10, 5}, {10, 0}});
  EXPECT_TRUE(rectangle.OnPointerUp({10.0f, 5.0f}, 1.0f));
  // Opposite corners share a cursor: the start lies on one diagonal, and (0, 5) lies on the other.
  EXPECT_EQ(rectangle.GetResizeCursor(1.0f, 0.0f, {0.0f, 0.0f}), "resizetlbr");
  EXPECT_EQ(rectangle.GetResizeCursor(1.0f, 0.0f, {0.0f, 5.0f}), "resizebltr");
  EXPECT_EQ(rectangle.GetTypeName(), "freehand");
  EXPECT_EQ(rectangle.GetSpecialType(), 1);

  // Going back to the start leaves four coinciding corners, not an empty polygon, and the next
  // DrawTo opens the rectangle again.
  rectangle.DrawTo({0.0f, 0.0f}, true, 0.0f, 1.0f);
  ExpectCorners(rectangle.GetPolygon(), {{0, 0}, {0, 0}, {0, 0}, {0, 0}});

  // In a turned view the corners still make a right-angled rectangle.
  rectangle.DrawTo({10.0f, 5.0f}, true, 30.0f, 1.0f);
  const std::vector<qixPointF>& p = rectangle.GetPolygon().GetPoints();
  // The dot product of two neighbouring sides is zero exactly when they meet at a right angle.
  EXPECT_NEAR((p[1].x - p[0].x) * (p[2].x - p[1].x) + (p[1].y - p[0].y) * (p[2].y - p[1].y), 0.0f, 1e-3f);
  EXPECT_EQ(p[2], (qixPointF{10.0f, 5.0f}));
}

TEST(RectangleAnnotation, CornerFormAndCornerConstructor)
{
  ParsedXml xml("<annotation type=\"rectangle\"><x1>0</x1><y1>0</y1><x2>10</x2><y2>5</y2></annotation>");
  qixRectangleAnnotation read(xml.Element(), Transform(1.0f, 0.0f), true);
  ExpectCorners(read.GetPolygon(), {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
  // The XML names no measure type, and a rectangle then gets 0.
  EXPECT_EQ(read.GetMeasureType(), 0);

  // The rectangle turns about its first corner: (10, 0) goes to (0, 10), and (10, 5) goes to (-5,
  // 10).
  qixRectangleAnnotation turned(0.0f, 0.0f, 10.0f, 5.0f, 3, Transform(1.0f, 0.0f), 90.0f);
  ExpectCorners(turned.GetPolygon(), {{0, 0}, {0, 10}, {-5, 10}, {-5, 0}});
  EXPECT_EQ(turned.GetMeasureType(), 3);

  WriteTarget out;
  turned.WriteXml(out.Root(), &out.Document());
  // A written rectangle can be read by the freehand class. Special type 1 is what still marks it
  // as a rectangle.
  qixFreehandAnnotation back(out.First(), Transform(1.0f, 0.0f), true);
  EXPECT_EQ(back.GetSpecialType(), 1);
  EXPECT_EQ(back.GetMeasureType(), 3);
  ExpectCorners(back.GetPolygon(), turned.GetPolygon().GetPoints());
}

TEST(CircleAnnotation, MeasuresRadiusAndArea)
{
  qixCircleAnnotation circle(Transform(250.0f, 40.0f), 3);
  circle.SetCircle({0.0f, 0.0f}, 4.0f);
  bool isArea = false;
  // Type 1 asks for the radius, 4 * 250 = 1000 nanometres, and type 2 for the area, pi * 1000 *
  // 1000. The flag tells the caller which of the two kinds of number came back.
  EXPECT_DOUBLE_EQ(circle.Measure(1, isArea), 1000.0);
  EXPECT_FALSE(isArea);
  EXPECT_NEAR(circle.Measure(2, isArea), 3141592.65, 0.01);
  EXPECT_TRUE(isArea);
  // Type 3 shows both values, the area first.
  EXPECT_EQ(circle.GetMeasurementText(),
            FormatArea(circle.Measure(2, isArea)) + " / " + FormatLength(1000, "", true));
  EXPECT_EQ(circle.GetMeasurementLabelKey(1), "[AnnotationDetailsShowRadius]");

  WriteTarget out;
  circle.WriteXml(out.Root(), &out.Document());
  EXPECT_EQ(ReadXmlChildText(out.First(), "radius"), "1000");

  // A radius of zero means no outline, no handles and no text, so callers must not count on point
  // 0 being there.
  circle.SetCircle({0.0f, 0.0f}, 0.0f);
  EXPECT_TRUE(circle.GetOutline().IsEmpty());
  EXPECT_TRUE(circle.GetHandles().empty());
  EXPECT_EQ(circle.FindHandles(1.0f, {0.0f, 0.0f}), (qixHandleList{}));
  EXPECT_EQ(circle.GetMeasurementText(), "");
}

TEST(CircleAnnotation, ReadsBothCoordinateForms)
{
  ParsedXml nanometres("<annotation type=\"circle\"><x>1000</x><y>-500</y><radius>1000</radius>"
                       "<measuretype>2</measuretype></annotation>");
  // The axes have different scales, 200 and 300 nanometres per pixel. The centre uses the scale of
  // its own axis, and the radius uses their mean: 1000 / 250 = 4.
  qixCircleAnnotation read(nanometres.Element(), {0, 0, 200.0f, 300.0f, 20.0f}, false);
  EXPECT_FLOAT_EQ(read.GetRadius(), 4.0f);
  EXPECT_FLOAT_EQ(read.GetCentre().x, 5.0f);
  EXPECT_FLOAT_EQ(read.GetCentre().y, -500.0f / 300.0f);
  EXPECT_EQ(read.GetMeasureType(), 2);

  // The y value has a decimal comma, which is read like a point.
  ParsedXml pixels("<annotation type=\"circle\"><x>1.5</x><y>2,5</y><radius>3.25</radius></annotation>");
  qixCircleAnnotation fromPixels(pixels.Element(), Transform(200.0f, 0.0f), true);
  EXPECT_EQ(fromPixels.GetCentre(), (qixPointF{1.5f, 2.5f}));
  EXPECT_FLOAT_EQ(fromPixels.GetRadius(), 3.25f);
  EXPECT_EQ(fromPixels.GetOutline().GetPointCount(), 360u);

  // Nanometres on an image without a scale: no division by zero.
  qixCircleAnnotation uncalibrated(nanometres.Element(), qixtest::PixelTransform(), false);
  EXPECT_TRUE(std::isfinite(uncalibrated.GetRadius()));
}

TEST(CircleAnnotation, OutlineHandlesAndHits)
{
  qixCircleAnnotation circle(Transform(1.0f, 0.0f), 3);
  circle.SetCircle({0.0f, 0.0f}, 5.0f);
  // ContainsPoint leaves out the circle line itself, while HitTestShape accepts it and some slack
  // around it; 6 pixels outside is too far.
  EXPECT_FALSE(circle.ContainsPoint({5.0f, 0.0f}));
  EXPECT_TRUE(circle.ContainsPoint({4.9f, 0.0f}));
  EXPECT_TRUE(circle.HitTestShape({5.0f, 0.0f}, 1.0f));
  EXPECT_FALSE(circle.HitTestShape({11.0f, 0.0f}, 1.0f));
  // The whole circle line is 5 pixels from the centre, so several handles are about equally near.
  // Only the remainder is fixed, which allows 45, 135, 225 and 315.
  const qixHandleList atCentre = circle.FindHandles(1.0f, {0.0f, 0.0f});
  ASSERT_EQ(atCentre.size(), 1u);
  EXPECT_EQ(atCentre[0] % 90, 45);
  EXPECT_EQ(circle.FindHandles(0.5f, {0.0f, 0.0f}), (qixHandleList{}));
  EXPECT_EQ(circle.GetResizeCursor(1.0f, 0.0f, {5.0f, 0.0f}), "resizeh");
  EXPECT_EQ(circle.GetResizeCursor(1.0f, 0.0f, {0.0f, 5.0f}), "resizev");

  // The radius follows the pointer position in the last argument, 8 pixels from the centre. The
  // displacement of (100, 100) has no effect.
  circle.MoveHandles({123}, {100.0f, 100.0f}, {0.0f, 8.0f});
  EXPECT_FLOAT_EQ(circle.GetRadius(), 8.0f);
  EXPECT_NEAR(circle.GetOutline().GetPoint(90).y, 8.0f, 1e-5f);
  circle.Rotate(45.0f);
  EXPECT_EQ(circle.GetCentre(), (qixPointF{0.0f, 0.0f}));
  // With centre (1, 2) and radius 8, point 0 lies at x = 9, and the bounds run from -7 to 9 and
  // from -6 to 10.
  circle.MoveBy({1.0f, 2.0f});
  EXPECT_NEAR(circle.GetOutline().GetPoint(0).x, 9.0f, 1e-5f);
  EXPECT_EQ(circle.GetBoundingRect(), (qixRect{-7, -6, 9, 10}));

  qixPointF anchor;
  std::int32_t side = -1;
  circle.GetLabelAnchor(0.0f, false, anchor, side);
  // The label sits on the circle at 45 degrees, at x = 1 + 8 * 0.7071.
  EXPECT_NEAR(anchor.x, 1.0f + 8.0f * std::numbers::sqrt2_v<float> / 2, 1e-4f);
  EXPECT_EQ(side, 0);

  circle.DrawTo({1.0f, 5.0f}, true, 0.0f, 1.0f);  // works without StartDrawing
  EXPECT_FLOAT_EQ(circle.GetRadius(), 3.0f);
  EXPECT_FALSE(circle.OnPointerUp({}, 1.0f));
  circle.StartDrawing({0.0f, 0.0f}, qixColor(), true);
  EXPECT_TRUE(circle.OnPointerUp({}, 1.0f));
}

TEST(CircleAnnotation, ConvertCoordinatesScalesTheRadius)
{
  qixCircleAnnotation circle({0, 0, 250.0f, 250.0f, 40.0f}, 3);
  circle.SetCircle({4.0f, 0.0f}, 4.0f);
  const qixAnnotationTransform target{1000, 0, 500.0f, 500.0f, 20.0f};
  // The radius keeps its real size: 4 * 250 = 1000 nanometres, and 1000 / 500 = 2 pixels. The
  // centre also goes from 4 to 2, with no shift left over from the 1000 in the target and in the
  // second argument.
  circle.ConvertCoordinates(target, {1000, 0});
  EXPECT_FLOAT_EQ(circle.GetRadius(), 2.0f);
  EXPECT_EQ(circle.GetCentre(), (qixPointF{2.0f, 0.0f}));
}

}  // namespace
