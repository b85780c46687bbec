// The annotation details and size windows in a view over a copy of a
// sample slide (CPU device, the program's own documents and texts): an
// edit opened, cancelled or confirmed; the measurement rows by shape; the
// keys that end an edit; shapes of a typed size.
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "image/qixRawBufferImage.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/style/Property.h"
#include "tests/common/TestData.h"
#include "tests/viewer/app_unit/PlainViewTest.h"
#include "tests/viewer/support/CpuViewTestSupport.h"
#include "viewer/annotations/qixvAnnotationTag.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "annotations/qixBitmapAnnotation.h"
#include "viewer/annotationtools/qixvToolAnnotation.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/windows/qixvAnnotationDetails.h"
#include "viewer/windows/qixvAnnotationList.h"
#include "viewer/windows/qixvAnnotationListToolbar.h"
#include "viewer/windows/qixvAnnotationSizeWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// These tests work on one opened slide: annotations are built in code, handed to the document, and
// then edited or listed through the real windows. Drawn offers a new annotation to the details
// window, Stored does not; after that a test sends events to the elements and reads back the
// state, the document, the settings or the layout. The fixtures build on one another, from the
// open slide to the shown list, its controls and its drawn graphs. Much of what the windows show
// changes only in view->Render, and graphs come from a loader thread, so tests draw frames between
// an action and its check, with a limit on any waiting loop.
constexpr int kAnnotationWindowsWidth = 800, kAnnotationWindowsHeight = 600;

// Hears the removals and changes of a document's annotations.
class Heard final : public qixvAnnotationEventListener {
 public:
  // Removals reported as a group are not recorded, so deleted holds just the states reported one
  // at a time.
  void OnAnnotationsDeleted(qixvImageDocument&, const std::vector<qixvState*>&, bool) override {}
  // The pointers are kept for comparison by address. A deleted state may be gone afterwards, so it
  // must not be followed through this list.
  void OnAnnotationDeleted(qixvImageDocument&, qixvState* state, bool) override { deleted.push_back(state); }
  void OnAnnotationChanged(qixvImageDocument&, qixvState* state, bool) override { changed.push_back(state); }
  std::vector<qixvState*> deleted, changed;
};

class AnnotationWindows : public qixvtest::PlainViewTest {
 protected:
  AnnotationWindows() : PlainViewTest({kAnnotationWindowsWidth, kAnnotationWindowsHeight}) {}
  void SetUp() override
  {
    // The direct base's SetUp is passed over: the slide has to be copied and the resources linked
    // before the app starts and the view is made, and the steps below do both themselves. TearDown
    // still goes through PlainViewTest.
    qixvtest::SettingsTest::SetUp();
    const fs::path sample = qixtest::TestDataDir() / "tiff/pyramidal/pathml-small_HE_levels.tiff";
    // An empty data folder is tested as well as the file, because the joined path would then be
    // relative to the working directory.
    if (qixtest::TestDataDir().empty() || !fs::exists(sample)) GTEST_SKIP() << "sample slide absent";
    const fs::path folder = qixvtest::FreshTestFolder("annotation-windows-");
    qixvtest::LinkResources(folder);
    slide = folder / "slide.tiff";
    // The app opens the copy, so nothing that a test stores can alter the sample.
    fs::copy_file(sample, slide);
    // A fatal failure inside a helper returns from that helper alone. The wrapper ends SetUp here,
    // before MakeView would run without an app.
    ASSERT_NO_FATAL_FAILURE(qixvtest::StartApp(system, app));
    MakeView();
    // The quotes keep a path with spaces in one piece. Queue just records the command; it is
    // carried out while RunUntilImageOpen runs.
    runner.Queue("-open \"" + slide.string() + "\"");
    // The slide opens in the frames that follow.
    document = qixvtest::RunUntilImageOpen(runner, *view);
    ASSERT_NE(document, nullptr);
    document->Annotations().AddAnnotationEventListener(&heard);
    details = dynamic_cast<qixvAnnotationDetails*>(view->GetWindowSet().Find("annotationdetails"));
    ASSERT_NE(details, nullptr);
  }
  void TearDown() override
  {
    // The document is null when SetUp was skipped or failed early. Otherwise the listener is taken
    // off before the view is torn down, while both the document and heard still exist.
    if (document != nullptr) document->Annotations().RemoveAnnotationEventListener(&heard);
    PlainViewTest::TearDown();
  }

  std::unique_ptr<qixvState> Shape(std::unique_ptr<qixvAnnotation> annotation)
  {
    // State and shape are both built on the document's own transform, so sizes are measured by the
    // same pixel scale.
    return std::make_unique<qixvState>(qixPointF{0, 0}, 1.0f, document->Annotations().GetAnnotationTransform(),
                                       std::move(annotation));
  }
  std::unique_ptr<qixvState> Circle(float radius = 40)
  {
    qixCircleAnnotation circle(document->Annotations().GetAnnotationTransform(), 0);
    // The centre (10, 10) and default radius 40 are the values
    // CancellingAStoredEditRestoresEverything expects to find again.
    circle.SetCircle({10, 10}, radius);
    return Shape(WrapAnnotation(circle));
  }
  std::unique_ptr<qixvState> Ruler()
  {
    qixRulerAnnotation ruler(document->Annotations().GetAnnotationTransform(), 0);
    ruler.SetEnds({0, 0}, {100, 0});
    return Shape(WrapAnnotation(ruler));
  }
  // A state drawn by the user: the document offers it to the window.
  qixvState* Drawn(std::unique_ptr<qixvState> state)
  {
    // The address is taken before the move, since the document owns the state from then on. The
    // pointer returned is good until the annotation is deleted.
    qixvState* raw = state.get();
    document->Annotations().AddAnnotation(std::move(state), false, true);
    return raw;
  }
  // A stored state (the window not offered).
  qixvState* Stored(std::unique_ptr<qixvState> state)
  {
    qixvState* raw = state.get();
    document->Annotations().AddAnnotation(std::move(state), false, false);
    return raw;
  }
  // Gives null for an unknown id. Most tests use the result directly, so an id renamed in the
  // document shows up as a crash rather than a failed check.
  Rocket::Core::Element* Element(const char* id) const { return details->GetDocument()->GetElementById(id); }
  bool RowShown(const char* id) const
  {
    // The row is two levels above its control. A missing display property counts as shown; just
    // the keyword "none" hides a row. The row's own property is read, not whether the window
    // around it is visible.
    const Rocket::Core::Property* display = Element(id)->GetParentNode()->GetParentNode()->GetProperty("display");
    return display == nullptr || !display->IsKeyword("none");
  }
  void Key(Rocket::Core::Element* at, int key)
  {
    // The event goes straight to the given element, so keyboard focus plays no part in these
    // tests.
    Rocket::Core::Dictionary parameters;
    parameters.Set("key_identifier", key);
    at->DispatchEvent("keydown", parameters, true);
  }
  // Without a fallback an unset key comes back null.
  qixVariant Setting(const char* key, const qixVariant& fallback = qixVariant())
  {
    return app->GetSettings().GetSettingByName("windows\\annotationdetails", key, fallback);
  }

  fs::path slide;
  qixvCommandRunner runner;
  qixvImageDocument* document = nullptr;
  qixvAnnotationDetails* details = nullptr;
  Heard heard;
};

TEST_F(AnnotationWindows, CancellingANewAnnotationRemovesItThroughItsDocument)
{
  qixvState* drawn = Drawn(Circle());
  ASSERT_TRUE(details->IsVisible());
  EXPECT_EQ(details->GetState(), drawn);
  EXPECT_TRUE(drawn->GetIdentifier().empty()) << "not stored before the window answers";
  details->Close("cancel");
  EXPECT_FALSE(details->IsVisible());
  EXPECT_EQ(details->GetState(), nullptr);
  EXPECT_TRUE(document->Annotations().GetAnnotations().empty());
  // The document has already let the state go, so drawn serves here as an address to compare and
  // must not be dereferenced.
  EXPECT_EQ(heard.deleted, std::vector<qixvState*>{drawn});
}

TEST_F(AnnotationWindows, OkTakesTheTextsAndStoresTheState)
{
  qixvState* drawn = Drawn(Circle());
  // No change event follows, so the two texts can reach the state only if confirming reads the
  // fields itself.
  Element("annotationtitle")->SetAttribute("value", "gland");
  Element("annotationdetails")->SetAttribute("value", "a <b>note</b>");
  Key(Element("annotationtitle"), Rocket::Core::Input::KI_RETURN);
  EXPECT_FALSE(details->IsVisible());
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 1u);
  EXPECT_EQ(drawn->GetTitle(), "gland");
  // The details keep their markup exactly as typed, neither escaped nor stripped.
  EXPECT_EQ(drawn->GetDetails(), "a <b>note</b>");
  // A cancelled edit hides the window too; the identifier, empty until then, is what shows that
  // the annotation was stored.
  EXPECT_FALSE(drawn->GetIdentifier().empty());
}

TEST_F(AnnotationWindows, CancellingAStoredEditRestoresEverything)
{
  qixvState* state = Stored(Circle());
  state->SetTitle("before");
  state->SetDetails("old");
  state->SetShowTitle(true);
  state->GetAnnotation()->SetColour(qixColor("red"));
  // The measure type is a set of bits: 1 for the length and 2 for the area. Here just the area is
  // on.
  state->GetAnnotation()->SetMeasureType(2);
  // Cancelling can give back just what the state held when the window opened, so the values to be
  // restored are set before this call.
  details->Open(*document, state, false, true);
  ASSERT_TRUE(details->IsVisible());
  EXPECT_TRUE(Element("red")->IsClassSet("checked"));
  EXPECT_TRUE(details->IsChecked("showtitle"));

  // The edit tool resizes it, the window changes the rest.
  state->GetAnnotation()->MoveBy({25, -5});
  // MoveBy took the centre from (10, 10) to (35, 5). The same centre is passed again here, so this
  // step changes just the radius, from 40 to 90.
  dynamic_cast<qixCircleAnnotation*>(state->GetAnnotation())->SetCircle({35, 5}, 90);
  Element("blue")->Click();
  EXPECT_EQ(state->GetAnnotation()->GetColour(), qixColor("blue"));
  Element("annotationtitle")->SetAttribute("value", "after");
  // Setting the attribute alone tells the window nothing; the change event makes it copy the text
  // into the state while the edit is still open.
  Element("annotationtitle")->DispatchEvent("change", Rocket::Core::Dictionary(), false);
  EXPECT_EQ(state->GetTitle(), "after");
  // These three values are changed on the state itself, behind the window's back, so the restore
  // has to cover the whole state and not just what the window's controls touched.
  state->SetShowTitle(false);
  state->SetShowHistogram(true);
  state->GetAnnotation()->SetMeasureType(1);

  Key(details->GetDocument(), Rocket::Core::Input::KI_ESCAPE);
  EXPECT_FALSE(details->IsVisible());
  ASSERT_EQ(document->Annotations().GetAnnotations().size(), 1u);
  // The shape is fetched from the state again, so the check holds whether cancelling changed the
  // old object back or put another in its place.
  const auto* circle = dynamic_cast<const qixCircleAnnotation*>(state->GetAnnotation());
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->GetCentre().x, 10, 0.01);
  EXPECT_NEAR(circle->GetRadius(), 40, 0.01);
  EXPECT_EQ(state->GetAnnotation()->GetColour(), qixColor("red"));
  EXPECT_EQ(state->GetAnnotation()->GetMeasureType(), 2);
  EXPECT_EQ(state->GetTitle(), "before");
  EXPECT_EQ(state->GetDetails(), "old");
  EXPECT_TRUE(state->GetShowTitle());
  EXPECT_FALSE(state->GetShowHistogram());
  // Unlike a new annotation, a stored one must survive the cancelling of its edit.
  EXPECT_TRUE(heard.deleted.empty());
}

TEST_F(AnnotationWindows, ReopeningTheSameStateChangesNothingAnotherCancelsTheFirst)
{
  qixvState* first = Stored(Circle());
  qixvState* second = Stored(Circle(20));
  first->SetTitle("first");
  details->Open(*document, first, false, false);
  Element("annotationtitle")->SetAttribute("value", "edited");
  Element("annotationtitle")->DispatchEvent("change", Rocket::Core::Dictionary(), false);
  // Opening the state that is already being edited must neither reload the fields nor take a new
  // copy for cancelling.
  details->Open(*document, first, false, false);
  EXPECT_EQ(details->GetState(), first);
  EXPECT_EQ(first->GetTitle(), "edited");
  details->Open(*document, second, false, false);
  EXPECT_EQ(details->GetState(), second);
  // Switching to another state cancels the first edit. Had the repeated Open above taken a new
  // copy, this would read "edited".
  EXPECT_EQ(first->GetTitle(), "first");
  details->Close("cancel");
}

TEST_F(AnnotationWindows, MeasurementRowsByShapeAndTheirStoredKeys)
{
  // A new ruler: its length ticked by the shape's default, no area row.
  qixvState* ruler = Drawn(Ruler());
  EXPECT_FALSE(RowShown("showarea"));
  EXPECT_TRUE(RowShown("showlength"));
  EXPECT_TRUE(details->IsChecked("showlength"));
  // The length is bit 1 of the measure type. It is masked out so that other bits cannot disturb
  // the check.
  EXPECT_EQ(ruler->GetAnnotation()->GetMeasureType() & 1, 1);
  EXPECT_TRUE(RowShown("showlineprofile"));
  EXPECT_FALSE(RowShown("showhistogram"));
  details->Close("cancel");

  // A new circle: both rows, neither ticked; the histogram row only.
  qixvState* circle = Drawn(Circle());
  EXPECT_TRUE(RowShown("showarea"));
  EXPECT_TRUE(RowShown("showlength"));
  EXPECT_FALSE(details->IsChecked("showarea"));
  EXPECT_FALSE(details->IsChecked("showlength"));
  EXPECT_EQ(circle->GetAnnotation()->GetMeasureType(), 0);
  EXPECT_TRUE(RowShown("showhistogram"));
  EXPECT_FALSE(RowShown("showlineprofile"));
  // Ticking the area writes the circle's key and sets bit 1.
  Element("showarea")->SetAttribute("checked", "");
  // The attribute sets the tick and the event reports it, as a click by the user would do in one
  // step.
  Element("showarea")->DispatchEvent("change", Rocket::Core::Dictionary(), false);
  EXPECT_EQ(circle->GetAnnotation()->GetMeasureType(), 2);
  // The key begins with the shape's name, so a ticked area on circles does not tick it on other
  // shapes. It is already written here, before the edit is confirmed.
  EXPECT_TRUE(Setting("AnnotateCircle.showarea", qixVariant(false)).GetBool());
  details->Close("ok");

  // The next circle takes the box as the settings left it.
  qixvState* next = Drawn(Circle(10));
  EXPECT_TRUE(details->IsChecked("showarea"));
  // The new circle was made with no measures, so the 2 comes from the stored tick and not from the
  // shape.
  EXPECT_EQ(next->GetAnnotation()->GetMeasureType(), 2);
  // Keypad Enter confirms as Return does.
  Key(details->GetDocument(), Rocket::Core::Input::KI_NUMPADENTER);
  EXPECT_FALSE(details->IsVisible());
  // Shows that the key confirmed the edit; the hidden window alone would fit a cancelled edit as
  // well.
  EXPECT_FALSE(next->GetIdentifier().empty());
}

TEST_F(AnnotationWindows, ColourButtonsChooseTheDrawingColour)
{
  EXPECT_EQ(details->GetSelectedColour(), qixColor("black"));
  qixvState* drawn = Drawn(Circle());
  Element("yellow")->Click();
  EXPECT_EQ(drawn->GetAnnotation()->GetColour(), qixColor("yellow"));
  EXPECT_EQ(details->GetSelectedColour(), qixColor("yellow"));
  // The choice is stored by its name, not as a colour value.
  EXPECT_EQ(Setting("color").GetString(), "yellow");
  // A circle is being edited, so the row of pin buttons must be hidden.
  const Rocket::Core::Property* pins = Element("pinbuttons")->GetProperty("display");
  EXPECT_TRUE(pins != nullptr && pins->IsKeyword("none"));
  // Each pin button carries its icon's picture, as the toolbar's do.
  Rocket::Core::ElementList buttons;
  Element("pinbuttons")->GetElementsByClassName(buttons, "pin");
  ASSERT_EQ(buttons.size(), 9u);
  for (Rocket::Core::Element* button : buttons) {
    // The buttons are in a hidden section, so the test reads what is declared for them rather than
    // what is drawn. An icon needs both properties: the decorator's kind and the picture it takes.
    Rocket::Core::PropertyDictionary declared;
    button->GetDeclaredProperties(declared);
    const auto decorator = declared.find("icon-decorator");
    EXPECT_TRUE(decorator != declared.end() && decorator->second.text == "image") << button->GetId();
    EXPECT_NE(declared.find("icon-image"), declared.end()) << button->GetId();
  }
  details->Close("ok");
}

TEST_F(AnnotationWindows, TheSizeWindowMakesShapesOfTheTypedSize)
{
  qixvAnnotationSizeWindow* size = view->GetWindowSet().GetAnnotationSizeWindow();
  ASSERT_NE(size, nullptr);
  // A second request must return the same window, so typed values and the active section are not
  // lost between calls.
  EXPECT_EQ(view->GetWindowSet().GetAnnotationSizeWindow(), size);
  Rocket::Core::ElementDocument* d = size->GetDocument();
  const auto set = [&](const char* id, const char* value) {
    auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(d->GetElementById(id));
    // ASSERT leaves just this lambda. After a wrong id the test is marked as failed but carries on
    // with the old value in the field.
    ASSERT_NE(control, nullptr) << id;
    control->SetValue(value);
  };
  qixAnnotationTransform t;
  // The two scales differ on purpose: with equal ones, a mix-up of x and y would go unnoticed.
  t.nmPerPixelX = 500;
  t.nmPerPixelY = 250;

  // One typed length and angle with the two ends they must give. 100 millimetres are 100,000,000
  // nm, and at 250 nm per pixel 400,000 px, from -200,000 to 200,000. Turned by 90 degrees, 100
  // microns lie along x at 500 nm per pixel, so the second end is 200 px to the left of the first,
  // which stays in place.
  struct Ruler {
    const char *length, *lengthUnit, *angle, *angleUnit;
    qixPointF first, second;
  };
  // 100 um at 250 nm per pixel in y: 400 px down from -200.
  for (const Ruler& c : {Ruler{"100", "microns", "0", "degrees", {0, -200}, {0, 200}},
                         Ruler{"100", "millimetres", "0", "degrees", {0, -200000}, {0, 200000}},
                         Ruler{"100", "microns", "90", "degrees", {0, -200}, {-200, -200}}}) {
    SCOPED_TRACE(std::string(c.length) + c.lengthUnit + c.angle);
    set("rulLenText", c.length);
    set("rulLenType", c.lengthUnit);
    set("rulAngText", c.angle);
    set("rulAngType", c.angleUnit);
    // No section has been clicked yet, and the ruler is the one that is active at the start.
    std::unique_ptr<qixvAnnotation> made = size->MakeAnnotation(t, 0.0f);
    auto* ruler = dynamic_cast<qixRulerAnnotation*>(made.get());
    ASSERT_NE(ruler, nullptr);
    EXPECT_NEAR(ruler->GetFirstEnd().x, c.first.x, 0.01);
    EXPECT_NEAR(ruler->GetFirstEnd().y, c.first.y, 0.01);
    EXPECT_NEAR(ruler->GetSecondEnd().x, c.second.x, 0.01);
    EXPECT_NEAR(ruler->GetSecondEnd().y, c.second.y, 0.01);
  }
  // On square pixels the turned ruler keeps its length in pixels.
  t.nmPerPixelX = 250;
  auto square = size->MakeAnnotation(t, 0.0f);
  // The fields still hold the loop's last case, 100 microns at 90 degrees. At 250 nm per pixel in
  // x that is now 400 px instead of 200.
  EXPECT_NEAR(dynamic_cast<qixRulerAnnotation*>(square.get())->GetSecondEnd().x, -400, 0.01);
  // Back to unequal scales for the rectangle below.
  t.nmPerPixelX = 500;

  // Only the clicked entry and its section are marked.
  d->GetElementById("easRectangle")->Click();
  EXPECT_EQ(size->GetActiveSection(), d->GetElementById("asRectangle"));
  EXPECT_TRUE(d->GetElementById("easRectangle")->IsClassSet("annoSizeActive"));
  EXPECT_FALSE(d->GetElementById("easRuler")->IsClassSet("annoSizeActive"));
  EXPECT_FALSE(d->GetElementById("asRuler")->IsClassSet("annoSizeActiveSection"));
  EXPECT_TRUE(d->GetElementById("asRectangle")->IsClassSet("annoSizeActiveSection"));
  set("rectWidthText", "10");
  set("rectHeightText", "20");
  std::unique_ptr<qixvAnnotation> rectangle = size->MakeAnnotation(t, 0.0f);
  ASSERT_NE(rectangle, nullptr);
  const qixRect box = rectangle->GetBoundingRect();
  // The sizes are taken as microns: 10,000 nm / 500 = 20 px wide and 20,000 nm / 250 = 80 px high.
  // A pixel of tolerance is allowed for the bounding box.
  EXPECT_NEAR(box.right - box.left, 20, 1);
  EXPECT_NEAR(box.bottom - box.top, 80, 1);

  // Escape closes without placing anything.
  size->Open();
  ASSERT_TRUE(size->IsVisible());
  Key(d, Rocket::Core::Input::KI_ESCAPE);
  EXPECT_FALSE(size->IsVisible());
  // A state on the tool would mean that closing had placed a shape after all.
  EXPECT_EQ(view->GetToolSet().GetTools()->GetCurrentState(), nullptr);
  // Return places the shape on the pointer tool.
  size->Open();
  // The key is sent to a text field, so it must take effect from inside the form as well.
  Key(d->GetElementById("rectWidthText"), Rocket::Core::Input::KI_RETURN);
  EXPECT_FALSE(size->IsVisible());
  EXPECT_NE(view->GetToolSet().GetTools()->GetCurrentState(), nullptr);
}

// ------------------------------------------------------------ the list

class AnnotationListTest : public AnnotationWindows {
 protected:
  void SetUp() override
  {
    AnnotationWindows::SetUp();
    // A skip or fatal failure in the base returns just from the base's SetUp, so it has to be
    // looked for here before the view and the document are used.
    if (IsSkipped() || HasFatalFailure()) return;
    list = dynamic_cast<qixvAnnotationList*>(view->GetWindowSet().Find("annotationlist"));
    ASSERT_NE(list, nullptr);
    list->Show(qixvGuiDocument::kShow, false, false);
    // The list must have been through a frame before its document and rows are read.
    view->Render();
    ASSERT_EQ(list->GetListedDocument(), document);
  }
  std::string RowText(std::size_t row)
  {
    // A row without an element gives an empty string, so a search for text in it fails cleanly
    // instead of crashing.
    Rocket::Core::Element* element = list->GetGrid().GetRowElement(static_cast<std::int32_t>(row));
    return element != nullptr ? std::string(element->GetInnerRML()) : std::string();
  }
  qixvAnnotationList* list = nullptr;
};

TEST_F(AnnotationListTest, RowsFollowTheDocumentWithoutCountMarks)
{
  qixvState* circle = Stored(Circle());
  qixCountAnnotation mark(document->Annotations().GetAnnotationTransform());
  // The count mark is stored between the circle and the ruler, so leaving it out must also close
  // the gap: the ruler is row 1, not row 2.
  Stored(Shape(WrapAnnotation(mark)));
  qixvState* ruler = Stored(Ruler());
  ruler->SetOwner("u1", "<b>x</b>", "", "");
  // Changing the owner on the state tells nobody; saving it through the document is what brings
  // the list up to date.
  document->Annotations().SaveAnnotation(ruler);
  EXPECT_EQ(list->GetRowStates(), (std::vector<qixvState*>{circle, ruler}));
  ASSERT_EQ(list->GetGrid().GetRowCount(), 2);
  // A name from a store is text, never markup.
  EXPECT_NE(RowText(1).find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos) << RowText(1);

  // Two removed at once, the later first.
  document->Annotations().DeleteAnnotations({ruler, circle});
  // Both rows must go in one call even though the removal order is the reverse of the row order.
  EXPECT_TRUE(list->GetRowStates().empty());
  EXPECT_EQ(list->GetGrid().GetRowCount(), 0);
}

TEST_F(AnnotationListTest, ChangesWhileHiddenAppearOnShow)
{
  list->Show(qixvGuiDocument::kHide, false, false);
  qixvState* circle = Stored(Circle());
  // A hidden list does no work for changes; Show makes up for them in one go.
  EXPECT_TRUE(list->GetRowStates().empty());
  list->Show(qixvGuiDocument::kShow, false, false);
  EXPECT_EQ(list->GetRowStates(), std::vector<qixvState*>{circle});
}

TEST_F(AnnotationListTest, LengthRangesAndNoImage)
{
  // The column is looked up by its id because its position is not fixed: setting 30 puts another
  // column in front of it.
  std::int32_t lengthColumn = -1;
  for (std::int32_t i = 0; i < list->GetColumnCount(); ++i)
    if (list->GetColumns()[static_cast<std::size_t>(i)].id == "length") lengthColumn = i;
  ASSERT_GE(lengthColumn, 0);
  const std::vector<qixvFilterValue> ranges = list->GetFilterValues(lengthColumn);
  ASSERT_EQ(ranges.size(), 6u);
  EXPECT_EQ(ranges[0].id, "tiny");
  EXPECT_EQ(ranges[1].id, "small");
  EXPECT_EQ(ranges[1].value.GetInt(), 10000);
  EXPECT_EQ(ranges[5].id, "gigantic");
  // The first 24 characters are the bracket, the name, the bar and the "greater than" sign. The
  // text after them is not compared.
  EXPECT_EQ(ranges[5].caption.substr(0, 24), "[FilterNumericGigantic|>");
  // A column that is not numeric has no ranges.
  EXPECT_TRUE(list->GetFilterValues(0).empty());

  // No image document: "noimage" shows and nothing is listed.
  Stored(Circle());
  list->SetDocument(nullptr);
  EXPECT_TRUE(list->GetRowStates().empty());
  const Rocket::Core::Property* shown = list->GetDocument()->GetElementById("noimage")->GetProperty("display");
  EXPECT_TRUE(shown != nullptr && shown->IsKeyword("block"));
  list->SetDocument(document);
  // The annotation never left the document, so listing the document again must bring its row back.
  EXPECT_EQ(list->GetRowStates().size(), 1u);
}

TEST_F(AnnotationListTest, AnOtherButtonMarksTheRowUntilTheMenuForgetsItsState)
{
  qixvState* circle = Stored(Circle());
  view->Render();
  ASSERT_EQ(list->GetGrid().GetRowCount(), 1);
  Rocket::Core::Element* row = list->GetGrid().GetRowElement(0);
  qixvToolManager* tools = view->GetToolSet().GetTools();
  // The right button, then the middle one while a rectangle is being
  // drawn: the view is back on the pointer tool before its menu opens.
  for (const int button : {1, 2}) {
    SCOPED_TRACE(button);
    if (button == 2) {
      tools->SetTool(qixvToolAnnotationId, new qixvToolAnnotationConstructParams("rectangle"), false);
      // Without this check the pointer tool found after the click could simply be the one that was
      // active before.
      ASSERT_EQ(tools->GetCurrentToolId(), qixvToolAnnotationId);
    }
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", button);
    parameters.Set("mouse_x", 100);
    parameters.Set("mouse_y", 100);
    // The event goes to the row itself, with the position the menu is to open at.
    row->DispatchEvent("click", parameters, true);
    EXPECT_EQ(tools->GetCurrentToolId(), qixvToolPointerId);
    EXPECT_EQ(list->GetSelectedState(), circle);
    EXPECT_TRUE(row->IsClassSet("bdselected"));
    auto* pointer = dynamic_cast<qixvToolPointer*>(tools->GetTool(qixvToolPointerId));
    ASSERT_NE(pointer, nullptr);
    // The pointer tool's context state is what keeps the row marked while the menu is open.
    EXPECT_EQ(pointer->GetContextState(), circle);
    view->Render();
    EXPECT_TRUE(row->IsClassSet("bdselected")) << "kept while the menu is open";
    // Clearing the context state stands for the menu closing. The list is told nothing directly
    // and finds out in the next frame, hence the Render before the checks.
    pointer->SetContextState(nullptr);
    view->Render();
    EXPECT_EQ(list->GetSelectedState(), nullptr);
    EXPECT_FALSE(row->IsClassSet("bdselected"));
  }
}

// ------------------------------------------------------------ the list's toolbar, filters, pages and graphs

class AnnotationListParts : public AnnotationListTest {
 protected:
  void Click(Rocket::Core::Element* element, int button = 0)
  {
    // On null this returns from Click alone: the test counts as failed, but its remaining lines
    // still run.
    ASSERT_NE(element, nullptr);
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", button);
    element->DispatchEvent("click", parameters, true);
  }
  Rocket::Core::Element* ListElement(const char* id) const { return list->GetDocument()->GetElementById(id); }
  Rocket::Core::Element* Paging(const char* className) const
  {
    Rocket::Core::ElementList found;
    list->GetDocument()->GetElementsByClassName(found, className);
    // Null when no element has the class. PagingShown and PageText follow the result unchecked, so
    // they need a list whose paging elements exist.
    return found.empty() ? nullptr : found.front();
  }
  bool PagingShown() const
  {
    const Rocket::Core::Property* display = Paging("dataPaging")->GetProperty("display");
    return display == nullptr || !display->IsKeyword("none");
  }
  std::string PageText() const { return std::string(Paging("dataPageText")->GetInnerRML()); }
  std::vector<std::int32_t> PassingRows() const
  {
    std::vector<std::int32_t> rows;
    for (const qixvDisplayedRow& row : list->GetGrid().GetDisplayedRows())
      if (row.passesFilters) rows.push_back(row.row);
    // Sorted so that the result does not depend on the order in which the grid displays its rows.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  qixvState* Titled(const char* title)
  {
    qixvState* state = Stored(Circle());
    state->SetTitle(title);
    // The title is set after the state was added, so the list needs this save to learn of it.
    document->Annotations().SaveAnnotation(state);
    return state;
  }
  void SetSetting(int id, bool on) { app->GetSettings().SetSetting(id, qixVariant(on)); }
};

TEST_F(AnnotationListParts, ToolbarButtonsFollowTheSlideAndSettingSeventyTwo)
{
  qixvAnnotationListToolbar* toolbar = list->GetToolbar();
  ASSERT_NE(toolbar, nullptr);
  // Follows the button unchecked, so the ids passed in must belong to the toolbar.
  const auto enabled = [&](const char* id) { return toolbar->FindButton(id)->enabled; };
  ASSERT_NE(toolbar->FindButton("showannotation"), nullptr);
  // A slide without annotations: only the eye works.
  view->Render();
  for (const char* id : {"deleteall", "export", "report"}) EXPECT_FALSE(enabled(id)) << id;
  Stored(Circle());
  // The buttons take their new state in a frame, not at the moment the annotation is added.
  view->Render();
  for (const char* id : {"deleteall", "export", "report"}) EXPECT_TRUE(enabled(id)) << id;
  // Nothing listed: the three are off again and clicks do nothing.
  list->SetDocument(nullptr);
  view->Render();
  for (const char* id : {"deleteall", "export", "report"}) EXPECT_FALSE(enabled(id)) << id;
  // The event is sent even though the button is disabled, so the handler itself has to refuse. The
  // annotation counted next would otherwise be gone.
  Click(toolbar->FindButton("deleteall")->element);
  EXPECT_EQ(document->Annotations().GetAnnotations().size(), 1u);
  EXPECT_TRUE(enabled("showannotation"));

  // The eye twice: setting 72 and the icon come back.
  qixvToolbarButton* eye = toolbar->FindButton("showannotation");
  // The starting value is read instead of assumed, so the test holds whichever way the setting
  // stands.
  const bool before = app->GetSettings().GetSetting(72).GetBool();
  const std::int32_t icon = eye->iconIndex;
  // Icon 1 belongs to shown annotations and icon 0 to hidden ones.
  EXPECT_EQ(icon, before ? 1 : 0);
  Click(eye->element);
  EXPECT_EQ(app->GetSettings().GetSetting(72).GetBool(), !before);
  EXPECT_EQ(document->Annotations().AreAnnotationsShown(), !before);
  Click(eye->element);
  EXPECT_EQ(app->GetSettings().GetSetting(72).GetBool(), before);
  EXPECT_EQ(eye->iconIndex, icon);
  // Changed elsewhere: the icon follows at once.
  SetSetting(72, !before);
  // No frame is drawn before this check: the icon must change with the setting and not with the
  // next Render.
  EXPECT_EQ(eye->iconIndex, before ? 0 : 1);
  SetSetting(72, before);
}

TEST_F(AnnotationListParts, SixtyRowsAPage)
{
  for (int i = 0; i < 60; ++i) Stored(Circle());
  // Sixty rows just fill one page, so the paging stays hidden; the 61st makes a second page
  // necessary.
  view->Render();
  EXPECT_FALSE(PagingShown());
  Stored(Circle());
  view->Render();
  ASSERT_TRUE(PagingShown());
  EXPECT_EQ(PageText(), "1 / 2");
  Click(Paging("dataPagePrev"));
  // Going back from the first page does nothing and does not wrap round to the last.
  EXPECT_EQ(PageText(), "1 / 2");
  Click(Paging("dataPageNext"));
  EXPECT_EQ(PageText(), "2 / 2");
  // 61 rows less the 60 of the first page leave one.
  EXPECT_EQ(list->GetGrid().GetPageRows().size(), 1u);
  Click(Paging("dataPageNext"));
  EXPECT_EQ(PageText(), "2 / 2");
}

TEST_F(AnnotationListParts, EachSlideKeepsItsFiltersAndSettingThirtyClearsThem)
{
  Titled("gland");
  Titled("vessel");
  Titled("glandular");
  view->Render();
  list->ApplyFilter("gland");
  // The text matches anywhere in the name: rows 0 "gland" and 2 "glandular" pass, row 1 "vessel"
  // does not.
  EXPECT_EQ(PassingRows(), (std::vector<std::int32_t>{0, 2}));
  // A column filter beside the text.
  const std::int32_t type = 0;
  // No row has this type. The text filter alone would pass two rows, so an empty result shows that
  // a row must pass both filters.
  list->GetGrid().GetFilterMenu().SetFilters({{type, {"x-no-such-type"}}});
  EXPECT_TRUE(PassingRows().empty());
  list->GetGrid().GetFilterMenu().SetFilters({});
  EXPECT_EQ(PassingRows(), (std::vector<std::int32_t>{0, 2}));

  // Another slide (none) and back: the text and the box come back.
  list->SetDocument(nullptr);
  // The filter text belongs to the listed slide, so with no slide it reads as empty although the
  // slide's own text is kept.
  EXPECT_EQ(list->GetFilterText(), "");
  list->SetDocument(document);
  EXPECT_EQ(list->GetFilterText(), "gland");
  // The input's value is checked as well as the list's text, because a restored filter that the
  // user cannot see in the box would be puzzling.
  EXPECT_EQ(std::string(list->GetFilterBox().GetInput()->GetAttribute<Rocket::Core::String>("value", "")), "gland");
  EXPECT_EQ(PassingRows(), (std::vector<std::int32_t>{0, 2}));

  // Setting 30: a "region" column before "name", the column filters
  // cleared, the text searching the name still.
  list->GetGrid().GetFilterMenu().SetFilters({{type, {"x-no-such-type"}}});
  SetSetting(30, true);
  ASSERT_EQ(list->GetColumns()[1].id, "region");
  // "region" takes index 1 and moves the name from 1 to 2. The text filter has to follow it to the
  // new index.
  EXPECT_EQ(list->GetNameColumn(), 2);
  EXPECT_TRUE(list->GetGrid().GetFilterMenu().GetSelections().empty());
  EXPECT_EQ(PassingRows(), (std::vector<std::int32_t>{0, 2}));
  // The ranges moved with their columns.
  EXPECT_TRUE(list->GetFilterValues(4).empty());
  // With one column inserted near the front, the ranges now answer at index 5, and index 4 must no
  // longer have them.
  EXPECT_EQ(list->GetFilterValues(5).size(), 6u);
  // Filters kept with seven columns are dropped when eight come back.
  list->GetGrid().GetFilterMenu().SetFilters({{type, {"x-no-such-type"}}});
  // Back to seven columns, so that the filter set next is kept under that layout.
  SetSetting(30, false);
  list->GetGrid().GetFilterMenu().SetFilters({{type, {"x-no-such-type"}}});
  list->SetDocument(nullptr);
  // The columns change while the slide is not listed, so its kept filters can be compared with the
  // layout just when it returns. They are stored by column index, and an index from seven columns
  // may mean another column among eight.
  SetSetting(30, true);
  list->SetDocument(document);
  EXPECT_TRUE(list->GetGrid().GetFilterMenu().GetSelections().empty());
  // The text filter survives, since it is tied to the name and not to a column index.
  EXPECT_EQ(PassingRows(), (std::vector<std::int32_t>{0, 2}));
  SetSetting(30, false);
}

TEST_F(AnnotationListParts, SettingThirtyOneHidesWhatTheFiltersLeaveOut)
{
  qixvState* gland = Titled("gland");
  qixvState* vessel = Titled("vessel");
  // An annotation has a tag to look for just while its title is shown.
  for (qixvState* state : {gland, vessel}) state->SetShowTitle(true);
  // Whether the state's title tag stands on the slide.
  const auto tagShown = [&](qixvState* state) {
    // The element is found by the tag's id under the tag's parent. A missing tag, a missing
    // element and display "none" are all reported as not shown.
    const qixvAnnotationTag* tag = state->PeekTag();
    Rocket::Core::Element* element = tag != nullptr ? tag->GetParent()->GetElementById(tag->GetId()) : nullptr;
    const Rocket::Core::Property* display = element != nullptr ? element->GetProperty("display") : nullptr;
    return element != nullptr && (display == nullptr || !display->IsKeyword("none"));
  };
  view->Render();
  // Without a tag at the start, its absence after filtering would prove nothing.
  ASSERT_TRUE(tagShown(vessel)) << "the title tag is drawn";
  SetSetting(31, true);
  list->ApplyFilter("gland");
  EXPECT_FALSE(document->Annotations().IsAnnotationHidden(gland));
  // The hidden flag changes as soon as the filter is applied; the tags follow with the next frame.
  EXPECT_TRUE(document->Annotations().IsAnnotationHidden(vessel));
  // A hidden annotation is not drawn: its title tag goes with it and does
  // not come back while it is hidden; the shown one keeps its own.
  view->Render();
  EXPECT_FALSE(tagShown(vessel));
  EXPECT_TRUE(tagShown(gland));
  list->ApplyFilter("");
  EXPECT_FALSE(document->Annotations().IsAnnotationHidden(vessel));
  view->Render();
  EXPECT_TRUE(tagShown(vessel)) << "shown again with its tag";
  list->ApplyFilter("gland");
  EXPECT_TRUE(document->Annotations().IsAnnotationHidden(vessel));
  // The filter text is still in place here: turning the setting off must by itself bring back what
  // the filter had hidden.
  SetSetting(31, false);
  EXPECT_FALSE(document->Annotations().IsAnnotationHidden(vessel));
}

TEST_F(AnnotationListParts, TheHoveredRowHighlightsItsAnnotation)
{
  view->GetWindowSet().MakeDeferred();
  Stored(Circle());
  qixvState* second = Stored(Circle());
  view->Render();
  Rocket::Core::Element* row = list->GetGrid().GetRowElement(1);
  ASSERT_NE(row, nullptr);
  Rocket::Core::Dictionary none;
  row->DispatchEvent("mouseover", none, true);
  // The list knows the hovered state at once, but the document highlights it just after a frame.
  EXPECT_EQ(list->GetHoveredState(), second);
  view->Render();
  EXPECT_EQ(document->Frame().GetHighlightedState(), second);
  // The other shapes fade over the frames that follow, which the view
  // draws without further input.
  int frames = 0;
  // The limit of 100 frames turns a fade that never ends into a failed check instead of a test
  // that hangs.
  for (; view->IsBusy() && frames < 100; ++frames) view->Render();
  EXPECT_EQ(document->Frame().GetHighlightFrame(), -1) << "the fade stopped after " << frames << " frames";
  row->DispatchEvent("mouseout", none, true);
  view->Render();
  EXPECT_EQ(document->Frame().GetHighlightedState(), nullptr);
}

TEST_F(AnnotationListParts, AListClosedUnderThePointerLeavesNoAnnotationHighlighted)
{
  view->GetWindowSet().MakeDeferred();
  Stored(Circle());
  qixvState* second = Stored(Circle());
  list->Show(qixvGuiDocument::kShow, false, false);
  view->Render();
  Rocket::Core::Element* row = list->GetGrid().GetRowElement(1);
  ASSERT_NE(row, nullptr);
  Rocket::Core::Dictionary none;
  row->DispatchEvent("mouseover", none, true);
  view->Render();
  ASSERT_EQ(document->Frame().GetHighlightedState(), second);
  // Closed by its key with the pointer still on the row: no mouseout comes.
  list->Show(qixvGuiDocument::kHide, true, false);
  view->Render();
  // Hiding the list has to clear the hovered row itself; the highlight and the tooltip depend on
  // it.
  EXPECT_EQ(list->GetHoveredState(), nullptr);
  EXPECT_EQ(document->Frame().GetHighlightedState(), nullptr) << "the closed list's row still highlights its shape";
  EXPECT_TRUE(document->GetTooltip(nullptr).markup.empty()) << "its tooltip stays over whatever opens next";
}

TEST_F(AnnotationListParts, TheShapesTooltipEndsWhenThePointerGoesOverAWindow)
{
  view->GetWindowSet().MakeDeferred();
  Titled("gland");
  view->Render();
  Rocket::Core::Context* context = view->GetContext();
  ASSERT_NE(context, nullptr);
  // A point of the pane over the shape: the pointer moved there is heard by
  // the pane, and the shape's tooltip is offered.
  bool found = false;
  // Where the shape lies in the pane depends on how the view placed the slide, so the pane is
  // searched in steps of 10 pixels, keeping 20 from its edges, until a tooltip appears.
  for (int y = 20; y < kAnnotationWindowsHeight - 20 && !found; y += 10)
    for (int x = 20; x < kAnnotationWindowsWidth - 20 && !found; x += 10) {
      context->ProcessMouseMove(x, y, 0);
      found = !document->GetTooltip(nullptr).markup.empty();
    }
  ASSERT_TRUE(found) << "no point of the pane shows the shape's tooltip";
  // Read from the context because the loop's x and y no longer exist. The pointer is still at the
  // point that was found.
  const Rocket::Core::Vector2i over = context->GetMousePosition();
  // The list opens elsewhere and the pointer goes onto it: the pane hears
  // nothing more, and the shape's tooltip is not offered there.
  list->Show(qixvGuiDocument::kShow, false, false);
  view->Render();
  Rocket::Core::ElementDocument* window = list->GetDocument();
  const Rocket::Core::Vector2f at = window->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f size = window->GetBox().GetSize(Rocket::Core::Box::BORDER);
  // The middle of the list window: its top left corner plus half its size.
  const int x = static_cast<int>(at.x + size.x / 2), y = static_cast<int>(at.y + size.y / 2);
  // If the two points were the same, the pointer would not move and the next check would mean
  // nothing.
  ASSERT_FALSE(x == over.x && y == over.y);
  context->ProcessMouseMove(x, y, 0);
  view->Render();
  EXPECT_TRUE(document->GetTooltip(nullptr).markup.empty()) << "the tooltip of a shape the pointer left";
  // Closed by its key with the pointer still on it: the pane lies under the
  // pointer again, away from the shape.
  list->Show(qixvGuiDocument::kHide, true, false);
  view->Render();
  EXPECT_TRUE(document->GetTooltip(nullptr).markup.empty()) << "the tooltip came back with the list closed";
  // Back over the shape, it is offered again.
  context->ProcessMouseMove(over.x, over.y, 0);
  // Closes the circle: the tooltip was absent because of the pointer's position and not because it
  // had stopped working.
  EXPECT_FALSE(document->GetTooltip(nullptr).markup.empty());
}

TEST_F(AnnotationListParts, ATabSwitchCancelsTheOpenEdit)
{
  qixvState* drawn = Drawn(Circle());
  ASSERT_TRUE(details->IsVisible());
  // Removals heard so far are dropped, so the comparison below sees just what the tab switch
  // caused.
  heard.deleted.clear();
  view->NewTab();
  view->Render();
  EXPECT_FALSE(details->IsVisible());
  EXPECT_EQ(heard.deleted, std::vector<qixvState*>{drawn});
}

TEST_F(AnnotationListParts, ARulerWithItsProfileAndARectangleWithItsHistogramGetAGraphButtonAPinNever)
{
  qixvState* ruler = Stored(Ruler());
  ruler->SetShowLineProfile(true);
  // The save announces the changed flag to the list, which then asks for the graph.
  document->Annotations().SaveAnnotation(ruler);
  qixvState* plain = Stored(Circle());
  // A rectangle with its histogram gets one too; a pin never, whatever its
  // flags say.
  const qixAnnotationTransform transform = document->Annotations().GetAnnotationTransform();
  qixvState* box = Stored(Shape(WrapAnnotation(qixRectangleAnnotation(-60, -40, 60, 40, 0, transform, 0.0f))));
  qixvState* pin = Stored(Shape(WrapAnnotation(qixPinAnnotation(transform))));
  // The pin gets the same flag and the same save as the rectangle, so the kind of shape alone can
  // explain a missing graph.
  for (qixvState* state : {box, pin}) {
    state->SetShowHistogram(true);
    document->Annotations().SaveAnnotation(state);
  }
  // The view's graph loader finishes on its own thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop ends as soon as both graphs are there; the 60 seconds are used up only when one never
  // comes.
  while ((list->GetGraphMarkup(ruler).empty() || list->GetGraphMarkup(box).empty()) &&
         std::chrono::steady_clock::now() < deadline) {
    view->Render();
    // Leaves time for the loader's thread between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(list->GetGraphMarkup(ruler).empty());
  ASSERT_FALSE(list->GetGraphMarkup(box).empty());
  // Looked at after the other two have arrived, so that a graph asked for by mistake has had a
  // chance to show up.
  EXPECT_TRUE(list->GetGraphMarkup(plain).empty());
  EXPECT_TRUE(list->GetGraphMarkup(pin).empty());
  const std::int32_t histogram = 2;
  // The numbers 0 to 3 used below hold just for this order.
  ASSERT_EQ(list->GetRowStates(), (std::vector<qixvState*>{ruler, plain, box, pin}));
  EXPECT_NE(list->GetRow(0).cells[histogram].text.find("aeGraphButtonOn"), std::string::npos);
  EXPECT_TRUE(list->GetRow(1).cells[histogram].text.empty());
  EXPECT_NE(list->GetRow(2).cells[histogram].text.find("aeGraphButtonOn"), std::string::npos);
  EXPECT_TRUE(list->GetRow(3).cells[histogram].text.empty());
  // The button shows and hides the picture in the row.
  Rocket::Core::Element* row = list->GetGrid().GetRowElement(0);
  ASSERT_NE(row, nullptr);
  Rocket::Core::ElementList pictures, buttons;
  row->GetElementsByClassName(pictures, "aeGraph");
  row->GetElementsByClassName(buttons, "aeGraphButtonOn");
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(buttons.size(), 1u);
  Click(buttons.front());
  const Rocket::Core::Property* display = pictures.front()->GetProperty("display");
  EXPECT_TRUE(display != nullptr && display->IsKeyword("none"));
  // The profile turned off: the button and the picture go.
  ruler->SetShowLineProfile(false);
  // The flag was changed without saving, so the list has to notice it while drawing a frame.
  view->Render();
  EXPECT_TRUE(list->GetGraphMarkup(ruler).empty());
  EXPECT_TRUE(list->GetRow(0).cells[histogram].text.empty());
  // Turned on again without a notice, as a cancelled edit does: the graph
  // comes back.
  ruler->SetShowLineProfile(true);
  const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Frames go on until the graph is back. Nothing announces the change, so these frames are the
  // one way for the list to learn of it.
  while (list->GetGraphMarkup(ruler).empty() && std::chrono::steady_clock::now() < again) {
    view->Render();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(list->GetGraphMarkup(ruler).empty());
  EXPECT_NE(list->GetRow(0).cells[histogram].text.find("aeGraphButtonOn"), std::string::npos);
}

TEST_F(AnnotationListParts, AGraphMadeOnTheLoadersThreadArrivesInFramesTheViewAsksForItself)
{
  // The main loop draws only while the view says it is busy (or input
  // came): with no input after the change, a graph made on the loader's
  // thread must keep the frames going until it stands in its row.
  const auto settle = [&] {
    // Draws until the view has nothing more to do, at most 200 frames, so a view that never rests
    // fails the next check instead of hanging.
    for (int frames = 0; view->IsBusy() && frames < 200; ++frames) view->Render();
  };
  settle();
  // Starting from rest matters: a view that was busy for another reason would keep drawing and
  // hide a graph that asks for no frame.
  ASSERT_FALSE(view->IsBusy());
  qixvState* ruler = Stored(Ruler());
  ruler->SetShowLineProfile(true);
  document->Annotations().SaveAnnotation(ruler);
  view->Render();  // the frame the change itself brings
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int frames = 0;
  while (list->GetGraphMarkup(ruler).empty() && std::chrono::steady_clock::now() < deadline) {
    // A frame is drawn just when the view asks for one, as in the main loop. If the finished graph
    // does not make the view busy, this loop sleeps until the deadline and the assertion after it
    // fails.
    if (view->IsBusy()) {
      view->Render();
      ++frames;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_FALSE(list->GetGraphMarkup(ruler).empty()) << "the finished graph waited for input";
  // The row's picture is laid out in the frames that follow, and then the
  // view rests again: a delivered graph keeps no frames going.
  int after = 0;
  for (; view->IsBusy() && after < 200; ++after) view->Render();
  EXPECT_FALSE(view->IsBusy()) << "still busy " << after << " frames after the graph arrived";
  Rocket::Core::Element* row = list->GetGrid().GetRowElement(0);
  ASSERT_NE(row, nullptr);
  Rocket::Core::ElementList pictures;
  row->GetElementsByClassName(pictures, "annotationgraphimage");
  ASSERT_EQ(pictures.size(), 1u);
  // An image element can exist without room of its own; a height above 0 shows that layout has
  // reached it.
  EXPECT_GT(pictures.front()->GetOffsetHeight(), 0.0f) << "the picture was never laid out";
}


// ------------------------------------------------------------ the list's graphs as drawn

// The rows' graphs laid out and drawn: a line profile (labels left of the
// picture and under it) and a histogram (labels under it).
class AnnotationListChart : public AnnotationListParts {
 protected:
  // Holds edges in window pixels rather than a position and a size, so that comparing two boxes
  // needs no sums.
  struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    // The comparisons are strict, so boxes that merely touch do not overlap: a label ending at 50
    // is clear of a picture starting at 50.
    bool Overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    bool Inside(const Box& o) const
    {
      // Half a pixel of slack on each side absorbs fractions from the layout.
      return left >= o.left - 0.5f && right <= o.right + 0.5f && top >= o.top - 0.5f && bottom <= o.bottom + 0.5f;
    }
  };
  static Box BoxOf(Rocket::Core::Element* e)
  {
    // The border box is used for the position and for the size alike; mixing two kinds of box
    // would shift the edges by the padding or border.
    const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const Rocket::Core::Vector2f size = e->GetBox().GetSize(Rocket::Core::Box::BORDER);
    return {at.x, at.y, at.x + size.x, at.y + size.y};
  }
  static Rocket::Core::Element* First(Rocket::Core::Element* root, const char* className)
  {
    Rocket::Core::ElementList found;
    root->GetElementsByClassName(found, className);
    return found.empty() ? nullptr : found.front();
  }
  // Relative luminance and contrast ratio of two colours (as the web's
  // accessibility guidelines define them).
  static double Luminance(const Rocket::Core::Colourb& c)
  {
    // Turns a stored channel into linear light before the channels are weighed: 255 gives 1, 0
    // gives 0, and the plot's grey of 70 gives about 0.061. The weights add up to 1, so white has
    // luminance 1.
    const auto channel = [](std::uint8_t v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
  }
  static double Contrast(const Rocket::Core::Colourb& a, const Rocket::Core::Colourb& b)
  {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter and the
    // result is at least 1. White on the grey of 70 gives 1.05 / 0.111, about 9.4.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }
  // What a label is read against: the plot's grey where it lies over a
  // picture of the list, else the nearest background of its own or its
  // ancestors'.
  Rocket::Core::Colourb Behind(Rocket::Core::Element* label) const
  {
    Rocket::Core::ElementList pictures;
    // Pictures of the whole list are considered, so a label that strayed over another row's graph
    // is judged against that graph.
    list->GetDocument()->GetElementsByTagName(pictures, "img");
    for (Rocket::Core::Element* picture : pictures)
      if (BoxOf(label).Overlaps(BoxOf(picture))) return {70, 70, 70, 255};
    for (Rocket::Core::Element* e = label; e != nullptr; e = e->GetParentNode())
      if (e->GetComputedValues().background_color.alpha > 0) return e->GetComputedValues().background_color;
    return {0, 0, 0, 255};
  }
  // Waits for both graphs; the rows' elements.
  void ShowGraphs()
  {
    // The ruler is stored first, so it becomes row 0 and the rectangle row 1; the chart tests
    // count on that.
    ruler = Stored(Ruler());
    ruler->SetShowLineProfile(true);
    document->Annotations().SaveAnnotation(ruler);
    const qixAnnotationTransform transform = document->Annotations().GetAnnotationTransform();
    box = Stored(Shape(WrapAnnotation(qixRectangleAnnotation(-60, -40, 60, 40, 0, transform, 0.0f))));
    box->SetShowHistogram(true);
    document->Annotations().SaveAnnotation(box);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((list->GetGraphMarkup(ruler).empty() || list->GetGraphMarkup(box).empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      view->Render();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(list->GetGraphMarkup(ruler).empty());
    ASSERT_FALSE(list->GetGraphMarkup(box).empty());
    // The markup is there, but the rows still have to be laid out with it before positions are
    // measured, so two more frames are drawn.
    view->Render();
    view->Render();
  }
  qixvState* ruler = nullptr;
  qixvState* box = nullptr;
};

TEST_F(AnnotationListChart, LabelsStandReadableInsideTheChartBesideAndUnderThePicture)
{
  // ShowGraphs can fail fatally, which ends just that function. The wrapper stops the test before
  // it uses rows without graphs.
  ASSERT_NO_FATAL_FAILURE(ShowGraphs());
  ASSERT_EQ(list->GetRowStates(), (std::vector<qixvState*>{ruler, box}));
  for (std::int32_t index : {0, 1}) {
    SCOPED_TRACE(index == 0 ? "line profile" : "histogram");
    Rocket::Core::Element* row = list->GetGrid().GetRowElement(index);
    ASSERT_NE(row, nullptr);
    Rocket::Core::Element* chart = First(row, "annotationgraph");
    ASSERT_NE(chart, nullptr) << row->GetInnerRML();
    Rocket::Core::ElementList pictures;
    chart->GetElementsByTagName(pictures, "img");
    ASSERT_EQ(pictures.size(), 1u);
    const Box picture = BoxOf(pictures.front()), whole = BoxOf(chart);
    // The picture at its own size (a UI scale of 1): 256 wide.
    EXPECT_NEAR(picture.right - picture.left, 256, 1);
    // Collects the labels of both axes. An axis the chart does not have is skipped here, and the
    // count below decides whether that was right.
    std::vector<Rocket::Core::Element*> labels;
    for (const char* axis : {"annotationgraphmeasures", "annotationgraphmeasuresx"})
      if (Rocket::Core::Element* measures = First(chart, axis))
        for (int i = 0; i < measures->GetNumChildren(); ++i) labels.push_back(measures->GetChild(i));
    // The line profile has labels on both sides, the histogram just those under the picture.
    ASSERT_EQ(labels.size(), index == 0 ? 10u : 5u);
    bool hundred = false;
    for (Rocket::Core::Element* label : labels) {
      const std::string text = label->GetInnerRML();
      SCOPED_TRACE(text);
      const Box at = BoxOf(label);
      EXPECT_FALSE(at.Overlaps(picture)) << "a label over its plot";
      EXPECT_TRUE(at.Inside(whole)) << "a label cut off the chart";
      // 4.5 is the least contrast accepted; the grey of 70 on black, about 2.2, would fail.
      EXPECT_GE(Contrast(label->GetComputedValues().color, Behind(label)), 4.5);
      // The remaining checks need a label whose exact place is known, and the one at the end of
      // the scale meets a corner of the picture.
      if (text != "100%") continue;
      hundred = true;
      // Beside the picture, its top at the picture's top; under it, its
      // right edge at the picture's right edge.
      const bool vertical = label->GetParentNode()->IsClassSet("annotationgraphmeasures");
      if (vertical) {
        EXPECT_LE(at.right, picture.left + 0.5f);
        EXPECT_NEAR(at.top, picture.top, 1.5f);
      } else {
        EXPECT_GE(at.top, picture.bottom - 0.5f);
        EXPECT_NEAR(at.right, picture.right, 1.5f);
      }
    }
    // Without this, a chart that has no such label would skip the position checks and still pass.
    EXPECT_TRUE(hundred) << "no 100% label";
    // The row holds its graph: nothing of it lies over the next row.
    EXPECT_TRUE(whole.Inside(BoxOf(row)));
    // The last row has no successor, so the second chart is compared just with its own row.
    if (Rocket::Core::Element* next = list->GetGrid().GetRowElement(index + 1)) {
      EXPECT_GE(BoxOf(next).top, whole.bottom - 0.5f);
    }
  }
}

TEST_F(AnnotationListChart, TheGraphButtonHidesThePictureWithItsRoomAndShowsItAgain)
{
  ASSERT_NO_FATAL_FAILURE(ShowGraphs());
  Rocket::Core::Element* row = list->GetGrid().GetRowElement(0);
  ASSERT_NE(row, nullptr);
  Rocket::Core::Element* graph = First(row, "aeGraph");
  Rocket::Core::Element* button = First(row, "aeGraphButtonOn");
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(button, nullptr);
  // The plot's grey in the part of the picture that the window shows.
  const auto plotPixels = [&] {
    // Draws first, so the count describes the state after the latest click.
    view->Render();
    Rocket::Core::ElementList pictures;
    row->GetElementsByTagName(pictures, "img");
    if (pictures.empty()) return 0;
    // The list may show just a part of the picture, so the count is limited to where the picture
    // and the content area meet.
    const Box at = BoxOf(pictures.front()), shown = BoxOf(list->GetContent());
    const std::unique_ptr<qixRawBufferImage> frame = device.ReadBack({});
    int n = 0;
    // One pixel is left out along each edge, where the colours may be blended with what lies next
    // to the picture.
    for (int y = static_cast<int>(std::max(at.top, shown.top)) + 1; y < std::min(at.bottom, shown.bottom) - 1; ++y)
      for (int x = static_cast<int>(std::max(at.left, shown.left)) + 1; x < std::min(at.right, shown.right) - 1; ++x) {
        const std::uint8_t* c = frame->GetPixelAddress({x, y}, true);
        // A pixel counts when all three channels lie between 68 and 72. For a grey the order of
        // the channels makes no difference.
        n += std::abs(c[0] - 70) <= 2 && std::abs(c[1] - 70) <= 2 && std::abs(c[2] - 70) <= 2 ? 1 : 0;
      }
    return n;
  };
  // The distance between the tops of two neighbouring rows is the height of the first. In spite of
  // the name, this is row 0 with its graph still open.
  const float plain = BoxOf(list->GetGrid().GetRowElement(1)).top - BoxOf(row).top;
  const int before = plotPixels();
  EXPECT_GT(before, 2000) << "the profile is not drawn in its row";

  Click(button);
  view->Render();
  const Rocket::Core::Property* display = graph->GetProperty("display");
  EXPECT_TRUE(display != nullptr && display->IsKeyword("none"));
  // The row is a plain row again: the next one moved up by the graph.
  const float hidden = BoxOf(list->GetGrid().GetRowElement(1)).top - BoxOf(row).top;
  // Under 30 is the height of a row of text. Together with the next check it shows that the
  // graph's room, more than 200 pixels, went along with the picture.
  EXPECT_LT(hidden, 30);
  EXPECT_LT(hidden, plain - 200);

  // The button is looked up again instead of using the earlier pointer, and it still has the same
  // class while the graph is hidden.
  Click(First(row, "aeGraphButtonOn"));
  view->Render();
  display = graph->GetProperty("display");
  EXPECT_TRUE(display == nullptr || !display->IsKeyword("none"));
  EXPECT_NEAR(BoxOf(list->GetGrid().GetRowElement(1)).top - BoxOf(row).top, plain, 1);
  // A tenth may be missing, for small differences in what is drawn or visible: with 2,500 pixels
  // before, 2,250 are enough.
  EXPECT_GE(plotPixels(), before * 9 / 10) << "the picture did not come back";
}

}  // namespace
