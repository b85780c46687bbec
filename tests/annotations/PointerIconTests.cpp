// Pointers (drawing, outline, handles, label side, XML) and the icon
// annotations (table, reading rules, icon rectangles, hits).
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixPointerAnnotation.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qixtest::ParsedXml;
using qixtest::Transform;
using qixtest::WriteTarget;

// Drives pointer and icon annotations through their public calls and compares positions, handle
// identifiers, rectangles and XML text with worked values. Pointers are mostly set up with
// SetEnds, tip first and tail second, and then asked for what follows from those ends. Icons are
// set up by name or from XML, and the name decides index, class, colour and anchor. This helper
// compares points that went through trigonometry or division; exact results use EXPECT_EQ instead.
void ExpectNear(const qixPointF& actual, const qixPointF& expected, float tolerance = 1e-3f)
{
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(PointerAnnotation, DrawingKeepsTheTailAwayFromTheTip)
{
  qixPointerAnnotation pointer(Transform(1.0f, 0.0f));
  // Before any movement the tail already sits 5 pixels right of and below the tip, so the pointer
  // has a direction from the start.
  pointer.StartDrawing({100.0f, 100.0f}, qixColor("green"), true);
  EXPECT_EQ(pointer.GetTail(), (qixPointF{105.0f, 105.0f}));
  pointer.DrawTo({100.0f, 100.0f}, true, 0.0f, 1.0f);
  EXPECT_EQ(pointer.GetTail(), (qixPointF{105.0f, 105.0f}));
  // A drag of only 3 pixels keeps its direction, but the tail is pushed out to 7 pixels from the
  // tip. The 100 pixel drag below is taken as it is.
  pointer.DrawTo({103.0f, 100.0f}, true, 0.0f, 1.0f);
  ExpectNear(pointer.GetTail(), {107.0f, 100.0f});
  pointer.DrawTo({100.0f, 200.0f}, true, 0.0f, 1.0f);
  EXPECT_EQ(pointer.GetTail(), (qixPointF{100.0f, 200.0f}));
  EXPECT_TRUE(pointer.OnPointerUp({}, 1.0f));
  EXPECT_EQ(pointer.GetCentre(), (qixPointF{100.0f, 100.0f}));
}

TEST(PointerAnnotation, OutlineBoundsAndLabel)
{
  qixPointerAnnotation pointer(Transform(1.0f, 0.0f));
  pointer.SetEnds({0.0f, 0.0f}, {100.0f, 0.0f});
  // Outline points are addressed by fixed index, so the array must keep its size and order; index
  // 45 is also the tip's handle.
  const std::vector<qixPointF> outline = pointer.BuildOutline();
  ASSERT_EQ(outline.size(), qixPointerAnnotation::kOutlinePoints);
  ExpectNear(outline[45], {-5.0f, 0.0f});                 // w = 5 ahead of the tip (e = 180)
  ExpectNear(outline[91], {35.355f - 5 * 0.7071f, 35.355f + 5 * 0.7071f});  // wing A's cap starts at e - 45
  // A wing ends 50 pixels from the tip at 45 degrees, so 35.355 to the side. Its cap adds 5, and
  // the extent of 40.355 is reported as 40.
  EXPECT_EQ(pointer.GetBoundingRect(), (qixRect{-5, -40, 105, 40}));
  EXPECT_TRUE(pointer.HitTestShape({50.0f, 0.0f}, 1.0f));
  EXPECT_FALSE(pointer.HitTestShape({50.0f, 12.0f}, 1.0f));

  qixPointF anchor;
  // Starting at -1 makes the check fail if the call leaves side unset, since 0 is a valid answer.
  std::int32_t side = -1;
  pointer.GetLabelAnchor(0.0f, false, anchor, side);
  ExpectNear(anchor, {105.0f, 0.0f});
  EXPECT_EQ(side, 0);
  pointer.GetLabelAnchor(0.0f, true, anchor, side);
  EXPECT_EQ(side, 1);
  // With the tip 10 pixels lower on the y axis than before, the same call answers 3 instead of 1,
  // so the side depends on the slope of the pointer.
  pointer.SetEnds({0.0f, 10.0f}, {100.0f, 0.0f});
  pointer.GetLabelAnchor(0.0f, true, anchor, side);
  EXPECT_EQ(side, 3);

  qixPointerAnnotation shortOne(Transform(1.0f, 0.0f));
  shortOne.SetEnds({0.0f, 0.0f}, {10.0f, 0.0f});
  ExpectNear(shortOne.BuildOutline()[45], {-1.0f, 0.0f});  // w = 1 for length 10
  // Tip and tail coincide, so there is no direction, and dividing by the length would give NaN or
  // infinity. The handles must still be finite numbers.
  shortOne.SetEnds({3.0f, 3.0f}, {3.0f, 3.0f});
  for (const qixPointF& p : shortOne.GetHandles())
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(PointerAnnotation, HandlesMoveTipAndTail)
{
  qixPointerAnnotation pointer(Transform(1.0f, 0.0f));
  pointer.SetEnds({0.0f, 0.0f}, {100.0f, 0.0f});
  // Handle 45 lies at (-5, 0), just ahead of the tip, and 361 at (105, 0), just beyond the tail. A
  // point 4 pixels away finds the handle and one 6 pixels away does not.
  EXPECT_EQ(pointer.FindHandles(1.0f, {-5.0f, 4.0f}), (qixHandleList{45}));
  EXPECT_EQ(pointer.FindHandles(1.0f, {-5.0f, 6.0f}), (qixHandleList{}));
  EXPECT_EQ(pointer.FindHandles(1.0f, {104.0f, 1.0f}), (qixHandleList{361}));
  // The area is given by three corners and the fourth is implied. The larger one holds both
  // handles, the smaller only the tip's.
  EXPECT_EQ(pointer.FindHandlesInArea(1.0f, {-10, -10}, {110, -10}, {110, 10}), (qixHandleList{45, 361}));
  EXPECT_EQ(pointer.FindHandlesInArea(1.0f, {-10, -10}, {10, -10}, {10, 10}), (qixHandleList{45}));

  // The second argument is a displacement, applied here to both ends.
  pointer.MoveHandles({45, 361}, {1.0f, 2.0f}, {});
  EXPECT_EQ(pointer.GetTip(), (qixPointF{1.0f, 2.0f}));
  EXPECT_EQ(pointer.GetTail(), (qixPointF{101.0f, 2.0f}));
  // The handle positions follow without a call to OnChanged.
  ExpectNear(pointer.GetHandles()[45], {-4.0f, 2.0f});
  // Identifier 7 belongs to neither end, so the call changes nothing.
  pointer.MoveHandles({7}, {1.0f, 2.0f}, {});
  EXPECT_EQ(pointer.GetTip(), (qixPointF{1.0f, 2.0f}));

  pointer.SetEnds({0.0f, 0.0f}, {10.0f, 0.0f});
  // Rotation turns about the tip, which stays in place while the tail goes from (10, 0) to (0,
  // 10).
  pointer.Rotate(90.0f);
  EXPECT_EQ(pointer.GetTip(), (qixPointF{0.0f, 0.0f}));
  ExpectNear(pointer.GetTail(), {0.0f, 10.0f});
}

TEST(PointerAnnotation, WritesPixelsWithoutLensAndNanometresWithOne)
{
  // The second argument of 0 stands for no lens. Coordinates are then written as pixels with six
  // decimals, even though 250 nanometres per pixel is set.
  qixPointerAnnotation pointer(Transform(250.0f, 0.0f));
  pointer.SetEnds({1.5f, 2.5f}, {-3.0f, 4.0f});
  WriteTarget pixels;
  pointer.WriteXml(pixels.Root(), &pixels.Document());
  EXPECT_EQ(ReadXmlChildText(pixels.First(), "x1"), "1.500000");
  EXPECT_EQ(ReadXmlChildText(pixels.First(), "y2"), "4.000000");

  // The same object now writes whole nanometres: 1.5 * 250 = 375 and 2.5 * 250 = 625. The products
  // have no fraction, so reading them back gives the ends exactly.
  pointer.SetTransform(Transform(250.0f, 40.0f));
  WriteTarget nanometres;
  pointer.WriteXml(nanometres.Root(), &nanometres.Document());
  EXPECT_EQ(ReadXmlChildText(nanometres.First(), "x1"), "375");
  EXPECT_EQ(ReadXmlChildText(nanometres.First(), "y1"), "625");
  qixPointerAnnotation back(nanometres.First(), Transform(250.0f, 40.0f), false);
  EXPECT_EQ(back.GetTip(), pointer.GetTip());
  EXPECT_EQ(back.GetTail(), pointer.GetTail());
}

TEST(IconAnnotation, TableAndIconNames)
{
  // Names must rise strictly, so two equal names fail as well as two in the wrong order.
  for (std::size_t i = 1; i < GetAnnotationIcons().size(); ++i)
    EXPECT_LT(std::string(GetAnnotationIcons()[i - 1].name), std::string(GetAnnotationIcons()[i].name));
  // An empty or absent icon element falls back to stricon. A leading "icon" is removed in upper or
  // lower case, so ICONpinblue becomes pinblue. The name ico is too short to hold that prefix: it
  // is kept as it is and gets index 0.
  const struct {
    const char* children;
    const char* name;
    std::int32_t index;
    const char* iconClass;
  } cases[] = {
      {"<icon>flagblue</icon>", "flagblue", 5, "annoFlagB"},
      {"<icon></icon><stricon>iconplacered</stricon>", "placered", 6, "annoLocR"},
      {"<stricon>iconplacered</stricon>", "placered", 6, "annoLocR"},
      {"<icon>ICONpinblue</icon>", "pinblue", 2, "annoPinB"},
      {"<icon>ico</icon>", "ico", 0, "annoPinR"},
      {"<icon>syncb</icon>", "syncb", 16, "syncB"},
  };
  for (const auto& c : cases) {
    ParsedXml xml(std::string("<annotation type=\"pin\" color=\"#ff0000\"><x>0</x><y>0</y>") + c.children +
                  "</annotation>");
    qixPinAnnotation pin(xml.Element(), Transform(250.0f, 0.0f));
    EXPECT_EQ(pin.GetIconName(), c.name);
    EXPECT_EQ(pin.GetColourIndex(), c.index);
    EXPECT_EQ(pin.GetIconClass(), c.iconClass);
    EXPECT_TRUE(pin.IsReadFromFile());
  }
  // The icon decides the colour: flagblue gives blue although the colour attribute says red.
  ParsedXml blue("<annotation type=\"pin\" color=\"#ff0000\"><icon>flagblue</icon></annotation>");
  EXPECT_EQ(qixPinAnnotation(blue.Element(), Transform(250.0f, 0.0f)).GetColour().GetHexString(), "#0000ff");
}

TEST(IconAnnotation, SyncMarkersArePinkAndCyan)
{
  qixCountAnnotation mark(Transform(250.0f, 0.0f));
  mark.SetIcon("synca");
  EXPECT_EQ(mark.GetColour().GetHexString(), "#fb80b4");
  mark.SetIcon("syncb");
  EXPECT_EQ(mark.GetColour().GetHexString(), "#86e1f5");
  // The left edge is -1/512, which a float holds exactly.
  EXPECT_FLOAT_EQ(GetIconAtlasRect(15).left, -0.001953125f);
  // Indices outside the table give an empty rectangle or an empty class name instead of reading
  // beyond it; syncb, at 16, is the last valid index before 17.
  EXPECT_EQ(GetIconAtlasRect(17), (qixRectF{}));
  EXPECT_EQ(GetIconClassForIndex(-1), "");
}

TEST(IconAnnotation, IconRectanglesFollowTheAnchor)
{
  // A pin built from a transform alone is already a complete pinred and reports itself as read
  // from a file.
  qixPinAnnotation pin(Transform(250.0f, 0.0f));
  EXPECT_EQ(pin.GetIconName(), "pinred");
  EXPECT_TRUE(pin.IsReadFromFile());
  EXPECT_EQ(pin.GetAnchor(), 2);
  // The icon's name sets the anchor, and the anchor places the rectangle around the position: 4
  // puts the position at the middle of the bottom edge, 2 at the bottom left corner and 8 at the
  // centre.
  pin.SetIcon("placegreen");
  EXPECT_EQ(pin.GetAnchor(), 4);
  EXPECT_EQ(pin.GetIconRect(), (qixRect{-12, -24, 12, 0}));
  pin.SetIcon("pingreen");
  EXPECT_EQ(pin.GetAnchor(), 2);
  EXPECT_EQ(pin.GetIconRect(), (qixRect{0, -24, 24, 0}));
  qixCountAnnotation mark(Transform(250.0f, 0.0f));
  EXPECT_EQ(mark.GetAnchor(), 8);
  EXPECT_EQ(mark.GetIconRect(), (qixRect{-12, -12, 12, 12}));

  // The pingreen rectangle now covers x from 100 to 124 and y from 76 to 100. The left edge
  // belongs to it, while the right and bottom edges do not.
  pin.SetViewPosition({100, 100});
  EXPECT_TRUE(pin.HitTest({}, {100, 99}, 1.0f));
  EXPECT_FALSE(pin.HitTest({}, {124, 99}, 1.0f));
  EXPECT_FALSE(pin.HitTest({}, {100, 100}, 1.0f));

  // The icon is 24 pixels at scale 1, and 24 * 1.3 = 31.2 becomes 31. The scale is shared by
  // annotations, not held by one object, so the 1.0 entry must stay last to leave later tests with
  // 24 pixel icons.
  const struct {
    float scale;
    std::int32_t size;
  } sizes[] = {{1.5f, 36}, {1.3f, 31}, {1.0f, 24}};
  for (const auto& s : sizes) {
    SetAnnotationInterfaceScale(s.scale);
    EXPECT_EQ(qixCountAnnotation(Transform(250.0f, 0.0f)).GetIconWidth(), s.size) << s.scale;
  }
}

TEST(IconAnnotation, PositionsAreNanometresOnCalibratedImages)
{
  qixPinAnnotation pin(Transform(250.0f, 0.0f));
  pin.StartDrawing({10.5f, 20.25f}, qixColor("red"), true);
  // The red handed to StartDrawing is not taken over; the pin reports white.
  EXPECT_EQ(pin.GetColour().GetHexString(), "#ffffff");
  WriteTarget out;
  pin.WriteXml(out.Root(), &out.Document());
  // Unlike a pointer, a pin writes nanometres without a lens as soon as the scale is known. 20.25
  // * 250 = 5062.5 is written as 5063, which reads back as 20.252, so a round trip can shift the
  // position slightly.
  EXPECT_EQ(ReadXmlChildText(out.First(), "x"), "2625");
  EXPECT_EQ(ReadXmlChildText(out.First(), "y"), "5063");
  EXPECT_EQ(ReadXmlChildText(out.First(), "stricon"), "iconpinred");
  qixPinAnnotation back(out.First(), Transform(250.0f, 0.0f));
  EXPECT_FLOAT_EQ(back.GetPosition().x, 10.5f);
  EXPECT_FLOAT_EQ(back.GetPosition().y, 20.252f);

  // Without nanometres per pixel the position stays in pixels both ways.
  pin.SetTransform(qixtest::PixelTransform());
  WriteTarget pixels;
  pin.WriteXml(pixels.Root(), &pixels.Document());
  EXPECT_EQ(ReadXmlChildText(pixels.First(), "y"), "20.250000");
  EXPECT_EQ(qixPinAnnotation(pixels.First(), qixtest::PixelTransform()).GetPosition(), pin.GetPosition());
}

TEST(IconAnnotation, MarkersAreNotShapes)
{
  qixCountAnnotation mark(Transform(250.0f, 0.0f));
  mark.StartDrawing({100.0f, 100.0f}, qixColor(), true);
  // The hit radius is 50 pixels around the position, with the limit itself excluded.
  EXPECT_TRUE(mark.HitTestShape({149.9f, 100.0f}, 1.0f));
  EXPECT_FALSE(mark.HitTestShape({150.0f, 100.0f}, 1.0f));
  // A marker has a position but no extent, so its bounds are empty, its measurement is -1 and its
  // text is empty whatever type is set.
  EXPECT_EQ(mark.GetBoundingRect(), (qixRect{}));
  EXPECT_EQ(mark.GetBoundsArea(), 0);
  EXPECT_FALSE(mark.IsShape());
  EXPECT_TRUE(mark.IsMarker());
  EXPECT_FALSE(mark.IsEditable());
  bool isArea = true;
  EXPECT_DOUBLE_EQ(mark.Measure(2, isArea), -1.0);
  EXPECT_TRUE(isArea);
  mark.SetMeasureType(3);
  EXPECT_EQ(mark.GetMeasurementText(), "");
  qixPointF anchor;
  std::int32_t side = 0;
  // The label hangs on the position itself, with side 8.
  mark.GetLabelAnchor(0.0f, false, anchor, side);
  EXPECT_EQ(anchor, (qixPointF{100.0f, 100.0f}));
  EXPECT_EQ(side, 8);
  EXPECT_EQ(mark.GetTypeName(), "counter");
  EXPECT_EQ(mark.GetDisplayNameKey(), "AnnotateCounter");
}

}  // namespace
