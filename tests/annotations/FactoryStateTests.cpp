// The factory, cloning, and the saved view ("qixviewstate") with its two
// coordinate forms, conversions, queries and the text form used by the
// clipboard.
#include "annotations/qixAnnotationFactory.h"
#include "annotations/qixAnnotationState.h"
#include "annotations/qixBitmapAnnotation.h"
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixPointerAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using qixtest::ParsedXml;
using qixtest::Transform;
using qixtest::WriteTarget;

// A viewer-style subclass: the clone must be the plain model class.
class ViewerFreehand final : public qixFreehandAnnotation {
 public:
  // qixAnnotation is a virtual base, so the most derived class has to construct it itself. The
  // initializer for it inside qixFreehandAnnotation's constructor is ignored here, which is why
  // the transform and measure type are given twice and must agree.
  ViewerFreehand() : qixAnnotation(Transform(1.0f, 0.0f), 3), qixFreehandAnnotation(Transform(1.0f, 0.0f), 3, true) {}
  void OnChanged() override { ++changes; }
  int changes = 0;
};

// An icon that is neither a pin nor a count mark.
class OtherIcon final : public qixBitmapAnnotation {
 public:
  // As in ViewerFreehand, the virtual base is built here by the most derived class, with the same
  // transform as the direct base.
  OtherIcon() : qixAnnotation(Transform(1.0f, 0.0f), 0), qixBitmapAnnotation(Transform(1.0f, 0.0f)) {}
  qixString GetTypeName() const override { return "other"; }
  qixString GetDisplayNameKey() const override { return "Other"; }
};

// The parsed XML is a local and is gone when this returns, so a test that uses the shape
// afterwards also relies on the shape owning its data instead of pointing into the document.
// Attributes and children are pasted in verbatim and have to be valid XML already.
std::unique_ptr<qixAnnotation> Create(const std::string& attributes, const std::string& children = "")
{
  ParsedXml xml("<annotation " + attributes + ">" + children + "</annotation>");
  return CreateAnnotationFromXml(xml.Element(), Transform(250.0f, 40.0f), true);
}

TEST(AnnotationFactory, TypeWordsAreExact)
{
  // The type word is compared with case and blanks intact. An unknown or missing type, like a null
  // element, gives a null pointer and not an exception, so callers have to test the result.
  EXPECT_EQ(Create("type=\"Freehand\""), nullptr);
  EXPECT_EQ(Create("type=\"freehand \""), nullptr);
  EXPECT_EQ(Create(""), nullptr);
  EXPECT_EQ(CreateAnnotationFromXml(nullptr, Transform(1.0f, 0.0f), true), nullptr);
  const struct {
    const char* type;
    // A reference, because std::type_info cannot be copied.
    const std::type_info& cls;
  } cases[] = {
      {"freehand", typeid(qixFreehandAnnotation)}, {"rectangle", typeid(qixRectangleAnnotation)},
      {"circle", typeid(qixCircleAnnotation)},     {"linearmeasure", typeid(qixRulerAnnotation)},
      {"pointer", typeid(qixPointerAnnotation)},   {"pin", typeid(qixPinAnnotation)},
      {"counter", typeid(qixCountAnnotation)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<qixAnnotation> shape = Create(std::string("type=\"") + c.type + "\"");
    ASSERT_NE(shape, nullptr) << c.type;
    // typeid on the dereferenced pointer gives the exact dynamic class. A dynamic_cast would also
    // accept a subclass and could hide a wrong choice in the factory.
    EXPECT_EQ(typeid(*shape), c.cls) << c.type;
  }
}

TEST(AnnotationFactory, RectanglesAreWrittenAsFreehands)
{
  std::unique_ptr<qixAnnotation> shape =
      Create("type=\"rectangle\"", "<x1>0</x1><y1>0</y1><x2>10</x2><y2>5</y2><measuretype>3</measuretype>");
  WriteTarget out;
  shape->WriteXml(out.Root(), &out.Document());
  // The type attribute alone no longer tells a rectangle from an outline after saving; the
  // specialtype child carries that. A reader that ignores it still gets a usable freehand.
  EXPECT_EQ(ReadXmlAttributeText(out.First(), "type"), "freehand");
  EXPECT_EQ(ReadXmlChildText(out.First(), "specialtype"), "rectangle");
}

TEST(AnnotationFactory, ReadingErrorsPropagate)
{
  try {
    // The y1 value does not fit in 32 bits. The exception has to leave the factory with its code
    // intact, and not turn into the null pointer that stands for an unknown type.
    ParsedXml ruler("<annotation type=\"linearmeasure\"><x1>1</x1><y1>99999999999</y1></annotation>");
    CreateAnnotationFromXml(ruler.Element(), Transform(250.0f, 40.0f), false);
    // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW because
    // the error code is compared as well as the exception type.
    ADD_FAILURE() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 9);
  }
  // 2147483648 is 2^31, one more than the largest signed 32-bit value, so this is the smallest
  // positive number that must be refused.
  ParsedXml xml("<annotation type=\"circle\"><x>2147483648</x></annotation>");
  EXPECT_THROW(CreateAnnotationFromXml(xml.Element(), Transform(250.0f, 40.0f), false), qixException);
}

TEST(AnnotationFactory, ClonesAreModelCopies)
{
  qixRectangleAnnotation rectangle(Transform(1.0f, 0.0f), 3);
  rectangle.StartDrawing({1.0f, 2.0f}, qixColor("yellow"), true);
  // The drag goes from (1, 2) to (11, 7) and is deliberately not finished. The clone must
  // therefore carry the anchor and the drawing flag as well as the polygon, which the checks on
  // GetAnchor and IsDrawing cover.
  rectangle.DrawTo({11.0f, 7.0f}, true, 0.0f, 1.0f);
  rectangle.SetOwner("ann");
  std::unique_ptr<qixAnnotation> copy = CloneAnnotation(rectangle);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(typeid(*copy), typeid(qixRectangleAnnotation));
  const auto& r = dynamic_cast<const qixRectangleAnnotation&>(*copy);
  EXPECT_EQ(r.GetPolygon().GetPoints(), rectangle.GetPolygon().GetPoints());
  EXPECT_EQ(r.GetAnchor(), (qixPointF{1.0f, 2.0f}));
  EXPECT_EQ(r.GetColour(), rectangle.GetColour());
  EXPECT_EQ(r.GetOwner(), "ann");
  EXPECT_EQ(r.GetMeasureType(), 3);
  EXPECT_TRUE(r.IsDrawing());

  ViewerFreehand viewer;
  viewer.SetVertices({{0, 0}, {1, 1}});
  std::unique_ptr<qixAnnotation> plain = CloneAnnotation(viewer);
  ASSERT_NE(plain, nullptr);
  // The clone is exactly the model class even though the source is a subclass, so OnChanged
  // overrides and other viewer state do not travel with it.
  EXPECT_EQ(typeid(*plain), typeid(qixFreehandAnnotation));
  EXPECT_EQ(plain->GetPolygon().GetPointCount(), 2u);

  // A bitmap subclass the cloning does not know yields null instead of a copy cut down to its base
  // class.
  EXPECT_EQ(CloneAnnotation(OtherIcon()), nullptr);
  qixPinAnnotation pin(Transform(1.0f, 0.0f));
  pin.SetIcon("flaggreen");
  std::unique_ptr<qixAnnotation> pinCopy = CloneAnnotation(pin);
  EXPECT_EQ(dynamic_cast<qixPinAnnotation&>(*pinCopy).GetIconName(), "flaggreen");
}

// Builds a saved view whose fixed parts cover several spellings at once: an escaped ampersand in
// the title, an empty details element, and flags written as Yes, 0 and 1. There is no owner name
// attribute, so GetOwnerName has to come back empty. The coordinates and the annotation are
// inserted as they are.
std::string ViewState(const std::string& coordinates, const std::string& annotation = "")
{
  return "<qixviewstate id=\"4\" owner=\"ann\" avatar=\"a.png\"><title>T &amp; c</title><details/>" +
         coordinates + "<z>2</z><showtitle>Yes</showtitle><showhistogram>0</showhistogram>"
         "<showlineprofile>1</showlineprofile>" + annotation + "</qixviewstate>";
}

TEST(AnnotationState, ReadsBothCoordinateForms)
{
  const qixAnnotationTransform t = Transform(250.0f, 40.0f);
  ParsedXml pixels(ViewState("<coordformat>pixels</coordformat><scale>2.5</scale><x>1.5</x><y>-2</y>"));
  qixAnnotationState a(pixels.Element(), t);
  // In the pixel form the numbers are taken as they stand: neither the 250 nm per pixel nor the
  // lens of 40 has any influence on centre or scale.
  EXPECT_EQ(a.GetCentre(), (qixPointF{1.5f, -2.0f}));
  EXPECT_FLOAT_EQ(a.GetScale(), 2.5f);
  EXPECT_EQ(a.GetIdentifier(), "4");
  EXPECT_EQ(a.GetOwner(), "ann");
  EXPECT_EQ(a.GetAvatar(), "a.png");
  EXPECT_EQ(a.GetOwnerName(), "");
  EXPECT_EQ(a.GetTitle(), "T & c");
  EXPECT_EQ(a.GetFocalPlane(), 2);
  EXPECT_TRUE(a.GetShowTitle());
  EXPECT_FALSE(a.GetShowHistogram());
  EXPECT_TRUE(a.GetShowLineProfile());
  EXPECT_EQ(a.GetAnnotation(), nullptr);

  // "Pixels" is not "pixels": the nanometre form, lens as magnification.
  ParsedXml other(ViewState("<coordformat>Pixels</coordformat><lens>10</lens><x>2500</x><y>-500</y>"));
  qixAnnotationState b(other.Element(), t);
  // The nanometre form divides by the pixel size: 2500 / 250 = 10 and -500 / 250 = -2. The scale
  // is the image's lens over the saved one, 40 / 10 = 4.
  EXPECT_EQ(b.GetCentre(), (qixPointF{10.0f, -2.0f}));
  EXPECT_FLOAT_EQ(b.GetScale(), 4.0f);

  // A missing lens or scale opens at full resolution instead of dividing
  // by zero.
  ParsedXml noLens(ViewState("<x>0</x><y>0</y>"));
  // This view has no coordformat either, so it is read in the nanometre form, where a lens of zero
  // would be the divisor.
  EXPECT_FLOAT_EQ(qixAnnotationState(noLens.Element(), t).GetScale(), 1.0f);
  ParsedXml noScale(ViewState("<coordformat>pixels</coordformat>"));
  EXPECT_FLOAT_EQ(qixAnnotationState(noScale.Element(), t).GetScale(), 1.0f);

  // 4294967296 is 2^32 and would become plane 0 if it were merely cut to 32 bits, so the reader
  // has to throw.
  ParsedXml badZ("<qixviewstate><z>4294967296</z></qixviewstate>");
  EXPECT_THROW(qixAnnotationState(badZ.Element(), t), qixException);
}

TEST(AnnotationState, WritesTheNanometreForm)
{
  const qixAnnotationTransform t = Transform(250.0f, 40.0f);
  qixAnnotationState state(t, {10.5f, -4.25f}, 2.0f, nullptr);
  state.SetOwner("ann", "", "", "");
  WriteTarget noOwner;
  qixXmlNode* element = state.WriteXml(noOwner.Root(), nullptr, false, 0.0f);
  // An owner is set, but the third argument of WriteXml is false, so it is withheld; the
  // identifier is empty and is left out too. No attribute remains at all.
  EXPECT_EQ(element->first_attribute(), nullptr);
  // An angle of zero is not written, so the absence of the element means an unrotated view.
  EXPECT_EQ(FindXmlElement(element, "angle"), nullptr);
  EXPECT_EQ(ReadXmlChildText(element, "coordformat"), "nanometers");
  // The lens is derived as 40 / 2 = 20. For the centre, 10.5 * 250 = 2625 is exact, while -4.25 *
  // 250 = -1062.5 is rounded half away from zero to -1063.
  EXPECT_EQ(ReadXmlChildText(element, "lens"), "20.000000");
  EXPECT_EQ(ReadXmlChildText(element, "x"), "2625");
  EXPECT_EQ(ReadXmlChildText(element, "y"), "-1063");

  qixAnnotationState back(element, t);
  EXPECT_FLOAT_EQ(back.GetCentre().x, 10.5f);
  // Whole nanometres cost a little precision: -1063 / 250 = -4.252, not the -4.25 that was set. A
  // round trip may move the centre by up to half a nanometre per axis.
  EXPECT_FLOAT_EQ(back.GetCentre().y, -4.252f);
  EXPECT_FLOAT_EQ(back.GetScale(), 2.0f);

  WriteTarget withOwner;
  element = state.WriteXml(withOwner.Root(), nullptr, true, -90.0f);
  ASSERT_NE(element->first_attribute(), nullptr);
  EXPECT_EQ(qixString(element->first_attribute()->name()), "owner");
  // Of the four owner texts only the first is set, and empty ones produce no attribute, so owner
  // must be the sole attribute.
  EXPECT_EQ(element->first_attribute()->next_attribute(), nullptr);
  EXPECT_EQ(ReadXmlChildText(element, "angle"), "-90.000000");
}

TEST(AnnotationState, PixelFormAndTextForm)
{
  auto ruler = std::make_unique<qixRulerAnnotation>(qixtest::PixelTransform(), 1);
  ruler->SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  qixAnnotationState state(qixtest::PixelTransform(), {1.25f, 2.0f}, 0.5f, std::move(ruler));
  // One control character, which XML 1.0 does not allow even when escaped, and one byte that is
  // not valid UTF-8. Both must be dealt with when writing, or the text could not be parsed again.
  state.SetTitle("Bad\x01title\xff");
  state.SetIdentifier("9");
  state.SetOwner("ann", "Ann", "", "");
  float angle = 0.0f;
  const qixString text = state.ToXml(30.0f);
  EXPECT_EQ(text.find("<?xml"), qixString::npos);
  // The owner is set above, yet the text form must not contain it. The search also catches longer
  // names that include the word.
  EXPECT_EQ(text.find("owner"), qixString::npos);
  std::unique_ptr<qixAnnotationState> pasted = ParseAnnotationStateText(text, qixtest::PixelTransform(), &angle);
  ASSERT_NE(pasted, nullptr);
  EXPECT_FLOAT_EQ(angle, 30.0f);
  EXPECT_EQ(pasted->GetIdentifier(), "9");
  // The fraction in 1.25 has to survive, so the pixel form cannot round to whole numbers as the
  // nanometre form does.
  EXPECT_EQ(pasted->GetCentre(), (qixPointF{1.25f, 2.0f}));
  EXPECT_FLOAT_EQ(pasted->GetScale(), 0.5f);
  EXPECT_EQ(pasted->GetTitle(), "Badtitle\xef\xbf\xbd");  // control character dropped, bad byte replaced
  ASSERT_NE(pasted->GetAnnotation(), nullptr);
  // The ends are 3 and 4 pixels apart along the axes, so the length is 5. Without a calibration
  // the ruler gives it in pixels.
  EXPECT_EQ(pasted->GetAnnotation()->GetMeasurementText(), "5 px");

  // Well-formed XML with another root gives null, because a clipboard may hold anything. Broken
  // XML throws instead, as the next test shows.
  EXPECT_EQ(ParseAnnotationStateText("<favourite/>", qixtest::PixelTransform()), nullptr);
}

TEST(AnnotationState, TextFromOutsideIsCheckedBeforeParsing)
{
  std::string nested;
  // The loop runs to the limit inclusive, so it produces one level more than allowed even before
  // the surrounding qixviewstate is counted.
  for (int i = 0; i <= qixLimits::kMaxXmlDepth; ++i)
    nested += "<a>";
  try {
    ParseAnnotationStateText("<qixviewstate>" + nested, qixtest::PixelTransform());
    ADD_FAILURE() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), kXmlErrorCode);
  }
  try {
    // The cast comes before the addition so that the sum is formed in size_t. The text is one byte
    // over the limit and consists of blanks, so nothing but its length can cause this error.
    ParseAnnotationStateText(qixString(static_cast<std::size_t>(kMaxAnnotationXmlBytes) + 1, ' '),
                             qixtest::PixelTransform());
    ADD_FAILURE() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 7);
  }
  EXPECT_THROW(ParseAnnotationStateText("<qixviewstate><title>", qixtest::PixelTransform()), qixException);
}

TEST(AnnotationState, CopiesConversionAndQueries)
{
  const qixAnnotationTransform t = Transform(250.0f, 40.0f);
  auto ruler = std::make_unique<qixRulerAnnotation>(t, 1);
  ruler->SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
  qixAnnotationState state(t, {0.0f, 0.0f}, 2.0f, std::move(ruler));
  qixAnnotationState copy(state);
  ASSERT_NE(copy.GetAnnotation(), nullptr);
  // The copy owns a shape of its own. The conversions below change only the copy, and the label
  // checks further down still see the original ruler.
  EXPECT_NE(copy.GetAnnotation(), state.GetAnnotation());

  copy.ConvertCoordinates(t, {1000, 0});
  // The offset is in nanometres: 1000 / 250 = 4 pixels to the right. It moves the view's centre
  // and the shape alike, while the scale stays because the resolution is the same.
  EXPECT_EQ(copy.GetCentre(), (qixPointF{4.0f, 0.0f}));
  EXPECT_FLOAT_EQ(copy.GetScale(), 2.0f);
  EXPECT_EQ(dynamic_cast<qixRulerAnnotation*>(copy.GetAnnotation())->GetFirstEnd(), (qixPointF{4.0f, 0.0f}));
  // Half the pixel size and double the lens, thus an image of twice the resolution. The scale has
  // to double from 2 to 4 to show the same area.
  const qixAnnotationTransform twice{0, 0, 125.0f, 125.0f, 80.0f};
  copy.ConvertCoordinates(twice, {0, 0});
  EXPECT_FLOAT_EQ(copy.GetScale(), 4.0f);
  EXPECT_EQ(copy.GetTransform(), twice);
  // The view and its shape each hold a transform, and both must be replaced together, or later
  // measurements would use the wrong pixel size.
  EXPECT_EQ(copy.GetAnnotation()->GetTransform(), twice);

  EXPECT_EQ(state.GetLabelText(), state.GetAnnotation()->GetMeasurementText());
  EXPECT_FALSE(state.GetLabelText().empty());
  state.SetTitle("Gland");
  state.SetShowTitle(true);
  // The title joins the label only once it is set and switched on, with one blank before the
  // measurement.
  EXPECT_EQ(state.GetLabelText(), "Gland " + state.GetAnnotation()->GetMeasurementText());
  state.SetAnnotation(std::make_unique<qixPointerAnnotation>(t));
  // A pointer has no measurement text, so the title stands alone without a trailing blank.
  EXPECT_EQ(state.GetLabelText(), "Gland");
  EXPECT_FALSE(state.IsMeasurable());

  auto closedRectangle = std::make_unique<qixRectangleAnnotation>(t, 3);
  auto openLine = std::make_unique<qixFreehandAnnotation>(t, 1, false);
  const struct {
    std::unique_ptr<qixAnnotation> shape;
    bool histogram, profile, measurable;
  } cases[] = {
      {std::move(closedRectangle), true, false, true},
      {std::move(openLine), false, true, true},
      {std::make_unique<qixRulerAnnotation>(t, 1), false, true, true},
      {std::make_unique<qixCircleAnnotation>(t, 3), true, false, true},
      {std::make_unique<qixPinAnnotation>(t), false, false, false},
  };
  for (const auto& c : cases) {
    // The table is const and its shapes are move-only, so each state gets a clone and the row
    // keeps its shape for the failure messages.
    qixAnnotationState s(t, {}, 1.0f, CloneAnnotation(*c.shape));
    // Both flags start as the opposite of what is expected, so a call that leaves one of them
    // unset fails.
    bool histogram = !c.histogram, profile = !c.profile;
    s.GetGraphAvailability(histogram, profile);
    EXPECT_EQ(histogram, c.histogram) << c.shape->GetIconClass();
    EXPECT_EQ(profile, c.profile) << c.shape->GetIconClass();
    EXPECT_EQ(s.IsMeasurable(), c.measurable) << c.shape->GetIconClass();
  }
}

TEST(AnnotationState, ListsLeaveOutStatesWithoutAShape)
{
  // Five children, two of which count: an unknown shape type (2), a foreign element and a view
  // without a shape (3) are skipped without an error, and the rest keep their order.
  ParsedXml xml("<annotations><qixviewstate id=\"1\"><annotation type=\"pin\"><icon>pinred</icon></annotation>"
                "</qixviewstate><qixviewstate id=\"2\"><annotation type=\"blob\"/></qixviewstate><other/>"
                "<qixviewstate id=\"3\"/><qixviewstate id=\"5\"><coordformat>pixels</coordformat>"
                "<annotation type=\"pin\"><x>2500</x><y>-250</y></annotation></qixviewstate></annotations>");
  const qixAnnotationStateList states = ReadAnnotationStates(xml.Element(), Transform(250.0f, 40.0f));
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]->GetIdentifier(), "1");
  EXPECT_EQ(states[1]->GetIdentifier(), "5");
  // Icons are read in nanometres whatever the saved view's form.
  EXPECT_EQ(states[1]->GetAnnotation()->GetCentre(), (qixPointF{10.0f, -1.0f}));
  // A null root is treated as a file without annotations.
  EXPECT_TRUE(ReadAnnotationStates(nullptr, Transform(250.0f, 40.0f)).empty());
}

}  // namespace
