// The ruler: reading and writing its measure type, its length in pixels and
// nanometres, handles, rotation and label side.
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixUnits.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qixtest::ParsedXml;
using qixtest::Transform;
using qixtest::WriteTarget;

// Sets up rulers by their two ends or from XML and checks what is read, measured, drawn and
// written. The ends are kept in pixels; the transform turns them into nanometres for the file and,
// when a lens is set, for the length. A ruler without a measuretype element has type 1 and only 0
// is written, so a 3 that was read comes back as 1 after a round trip.
TEST(RulerAnnotation, MeasureTypeIsWrittenOnlyWhenZero)
{
  const struct {
    const char* child;
    std::int32_t read;
    std::int32_t readBack;
  } cases[] = {{"", 1, 1}, {"<measuretype>0</measuretype>", 0, 0}, {"<measuretype>3</measuretype>", 3, 1}};
  for (const auto& c : cases) {
    ParsedXml xml(std::string("<annotation type=\"linearmeasure\"><x1>1</x1><y1>2</y1><x2>3</x2><y2>4</y2>") +
                  c.child + "</annotation>");
    qixRulerAnnotation ruler(xml.Element(), Transform(1.0f, 0.0f), true);
    EXPECT_EQ(ruler.GetMeasureType(), c.read) << c.child;
    WriteTarget out;
    ruler.WriteXml(out.Root(), &out.Document());
    qixRulerAnnotation again(out.First(), Transform(1.0f, 0.0f), true);
    EXPECT_EQ(again.GetMeasureType(), c.readBack) << c.child;
    EXPECT_EQ(again.GetSecondEnd(), (qixPointF{3.0f, 4.0f}));
  }
}

TEST(RulerAnnotation, LengthInPixelsWithoutLensAndNanometresWithOne)
{
  qixRulerAnnotation pixels(Transform(250.0f, 0.0f), 1);
  // The ends are 3 and 4 pixels apart along the axes, so the length is 5 pixels, and 5 * 250 =
  // 1250 nanometres once a lens is set.
  pixels.SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  bool isArea = true;
  EXPECT_DOUBLE_EQ(pixels.Measure(1, isArea), 5.0);
  EXPECT_FALSE(isArea);
  EXPECT_EQ(pixels.GetMeasurementText(), "5 px");
  // A ruler has no area, so type 2 gives -1.
  EXPECT_DOUBLE_EQ(pixels.Measure(2, isArea), -1.0);

  qixRulerAnnotation calibrated(Transform(250.0f, 40.0f), 1);
  calibrated.SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  EXPECT_DOUBLE_EQ(calibrated.Measure(1, isArea), 1250.0);
  EXPECT_EQ(calibrated.GetMeasurementText(), FormatLength(1250, "", true));

  // No text is shown for type 3, nor for a ruler of zero length.
  calibrated.SetMeasureType(3);
  EXPECT_EQ(calibrated.GetMeasurementText(), "");
  calibrated.SetMeasureType(1);
  calibrated.SetEnds({2.0f, 2.0f}, {2.0f, 2.0f});
  EXPECT_EQ(calibrated.GetMeasurementText(), "");
}

TEST(RulerAnnotation, NanometreFormRoundTripsThroughTheTransform)
{
  // The first two numbers are an origin in nanometres: (1000250 - 1000000) / 250 = 1 and (-500500
  // + 500000) / 250 = -2. The second end falls between pixels, at 4.004 and 0.004, and must still
  // be written as the same whole nanometres.
  const qixAnnotationTransform t{1000000, -500000, 250.0f, 250.0f, 40.0f};
  ParsedXml xml("<annotation type=\"linearmeasure\" color=\"#102030\"><x1>1000250</x1><y1>-500500</y1>"
                "<x2>1001001</x2><y2>-499999</y2></annotation>");
  qixRulerAnnotation ruler(xml.Element(), t, false);
  EXPECT_EQ(ruler.GetFirstEnd(), (qixPointF{1.0f, -2.0f}));
  WriteTarget out;
  ruler.WriteXml(out.Root(), &out.Document());
  EXPECT_EQ(PrintXmlNode(out.First()),
            "<annotation type=\"linearmeasure\" displayname=\"AnnotateRuler\" color=\"#102030\">\n"
            "\t<x1>1000250</x1>\n\t<y1>-500500</y1>\n\t<x2>1001001</x2>\n\t<y2>-499999</y2>\n"
            "</annotation>\n");
}

TEST(RulerAnnotation, HandlesPreferTheSecondEndOnTies)
{
  qixRulerAnnotation ruler(Transform(1.0f, 0.0f), 1);
  // With both ends in one place the second is found, so a ruler of zero length can be pulled open
  // by that end.
  ruler.SetEnds({0.0f, 0.0f}, {0.0f, 0.0f});
  EXPECT_EQ(ruler.FindHandles(1.0f, {0.0f, 0.0f}), (qixHandleList{1}));
  ruler.SetEnds({0.0f, 0.0f}, {20.0f, 0.0f});
  // A handle is found at less than 5 pixels; exactly 5 is already too far.
  EXPECT_EQ(ruler.FindHandles(1.0f, {4.9f, 0.0f}), (qixHandleList{0}));
  EXPECT_EQ(ruler.FindHandles(1.0f, {5.0f, 0.0f}), (qixHandleList{}));
  EXPECT_EQ(ruler.FindHandlesInArea(1.0f, {-1, -1}, {21, -1}, {21, 1}), (qixHandleList{0, 1}));
  // The displacement is applied once for each mention of a handle, so the repeated 1 moves the end
  // twice, from (20, 0) to (22, 2). The unknown 7 is ignored.
  ruler.MoveHandles({1, 7, 1}, {1.0f, 1.0f}, {});
  EXPECT_EQ(ruler.GetSecondEnd(), (qixPointF{22.0f, 2.0f}));
  EXPECT_EQ(ruler.GetFirstEnd(), (qixPointF{0.0f, 0.0f}));
}

TEST(RulerAnnotation, DrawingRotationAndLabelSide)
{
  qixRulerAnnotation ruler(Transform(1.0f, 0.0f), 1);
  ruler.DrawTo({5.0f, 5.0f}, true, 0.0f, 1.0f);  // before StartDrawing: still moves the end
  EXPECT_EQ(ruler.GetSecondEnd(), (qixPointF{5.0f, 5.0f}));
  ruler.StartDrawing({0.0f, 0.0f}, qixColor("red"), true);
  EXPECT_TRUE(ruler.OnPointerUp({}, 1.0f));
  ruler.DrawTo({2.0f, 0.0f}, true, 0.0f, 1.0f);
  // Rotation turns about the middle of the ruler, (1, 0), so both ends move: (0, 0) goes to (1,
  // -1) and (2, 0) to (1, 1).
  ruler.Rotate(90.0f);
  EXPECT_NEAR(ruler.GetFirstEnd().x, 1.0f, 1e-5f);
  EXPECT_NEAR(ruler.GetFirstEnd().y, -1.0f, 1e-5f);
  EXPECT_NEAR(ruler.GetSecondEnd().x, 1.0f, 1e-5f);
  EXPECT_NEAR(ruler.GetSecondEnd().y, 1.0f, 1e-5f);

  qixPointF anchor;
  std::int32_t side = -1;
  ruler.SetEnds({0.0f, 0.0f}, {10.0f, 10.0f});
  // The label sits at the middle of the ruler. The second argument changes only the side, from 2
  // to 0.
  ruler.GetLabelAnchor(0.0f, false, anchor, side);
  EXPECT_EQ(anchor, (qixPointF{5.0f, 5.0f}));
  EXPECT_EQ(side, 2);
  ruler.GetLabelAnchor(0.0f, true, anchor, side);
  EXPECT_EQ(side, 0);
}

}  // namespace
