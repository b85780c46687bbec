// The review settings window on its own document (gui/reviewsettings.rml of
// the source tree) in a headless context, working for a test document.
#include "GuiWindowTestSupport.h"

#include "annotations/qixFreehandAnnotation.h"
#include "foundation/qixException.h"
#include "foundation/qixSettingsManagerWin32.h"
#include "platform/registry/Registry.h"
#include "rocket/Core/Input.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/documents/qixvReviewHost.h"
#include "viewer/gui/qixvReviewSettings.h"

#include <filesystem>
#include <fstream>

namespace {

using Rocket::Core::Element;

// Section the window keeps its values under, with a single backslash in the stored name. Tests put
// values here before LoadWindow and read them back after the window closes, so the text has to
// match the section the window itself uses.
constexpr const char* kReviewSettingsSection = "windows\\reviewsettings";

// A host that answers the window's questions from public fields. A test can therefore change the
// view, the magnification or the calibration between two Open calls and see what the window makes
// of it. Finished paths end up here too.
class TestDocument final : public qixvReviewHost {
 public:
  TestDocument()
  {
    // These two values feed the field sizes expected further down: a 1600 x 900 view on a 40x
    // slide.
    navigator.SetViewRect({0, 0, 1600, 900});
    navigator.SetLensMagnification(40.0f);
  }
  const qixvNavigator& GetReviewNavigator() const override { return navigator; }
  qixSize GetReviewImageSize() const override { return size; }
  qixAnnotationTransform GetReviewTransform() const override { return transform; }
  void SetReviewPath(std::unique_ptr<qixvReviewPath> p) override
  {
    // Counted apart from the stored path, because a second path replaces the first and would
    // otherwise leave no trace.
    ++handed;
    path = std::move(p);
  }

  qixvNavigator navigator;
  qixSize size{100000, 50000};
  // The non-zero pixel sizes make the image count as calibrated, which the window needs before it
  // offers area presets.
  qixAnnotationTransform transform{0, 0, 250.0f, 250.0f, 40.0f};
  std::unique_ptr<qixvReviewPath> path;
  int handed = 0;
};

// Loads the window from a private folder with copies of the real documents. Stored settings and
// preset files are read during Load, so a test has to write both before it calls LoadWindow. The
// settings store outlives a single window, which lets a second window of the same test see what
// the first one stored.
class ReviewSettingsTest : public qixvguitest::GuiContextTest {
 protected:
  void SetUp() override
  {
    // The base has to run first: copy_file makes no directories and throws if the target exists,
    // so folder / "gui" must be there and hold none of these files yet.
    GuiContextTest::SetUp();
    const std::filesystem::path source = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui";
    for (const char* file : {"reviewsettings.rml", "reviewsettings.rcss", "base.rcss", "window-lo.css"})
      std::filesystem::copy_file(source / file, folder / "gui" / file);
    // An ofstream does not create missing directories, so without this folder WritePreset would
    // write nothing and report nothing.
    std::filesystem::create_directories(folder / "reviewareas");
    StartContext(1280, 900);
  }

  void WritePreset(const std::string& name, const std::string& text)
  {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a window loads it. An empty text still creates the file, with zero length.
    std::ofstream(folder / "reviewareas" / (name + ".qixa"), std::ios::binary) << text;
  }

  // Gives a new window that has read the settings as they are now but has no host yet. The caller
  // owns it; used as a temporary, as in Value(*LoadWindow(), ...), it is gone at the end of the
  // statement.
  std::unique_ptr<qixvReviewSettings> LoadWindow()
  {
    auto window = std::make_unique<qixvReviewSettings>(nullptr, settings, languages);
    window->Load(context);
    return window;
  }

  // An id that is not in the document gives null, and the helpers below use the result unchecked.
  // Where an element may be missing, test it with ASSERT_NE first.
  Element* Get(qixvReviewSettings& window, const char* id) { return window.GetDocument()->GetElementById(id); }
  std::string Value(qixvReviewSettings& window, const char* id)
  {
    return Get(window, id)->GetAttribute<Rocket::Core::String>("value", "");
  }
  // Moves a slider the way a user would. The event carries no parameters, so the new value can
  // only be taken from the element; that is why the attribute is set before the event is sent.
  void Change(qixvReviewSettings& window, const char* id, int value)
  {
    Get(window, id)->SetAttribute("value", Rocket::Core::String(std::to_string(value)));
    Get(window, id)->DispatchEvent("change", Rocket::Core::Dictionary());
  }
  // Sends a key press to the lens slider without real keyboard input or focus. The event travels
  // through the slider's ancestors as well, so a listener further up in the document hears it.
  void Key(qixvReviewSettings& window, Rocket::Core::Input::KeyIdentifier key)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("key_identifier", static_cast<int>(key));
    Get(window, "lensslider")->DispatchEvent("keydown", parameters);
  }

  // A window keeps a plain pointer to its host. Windows are locals of the test body and so go
  // before this member does.
  TestDocument document;
};

// Ties lens values to slider positions: here 1.25x is index 0, 10x is 3 and 20x is 4. The text,
// the icon class and the slider have to agree.
TEST_F(ReviewSettingsTest, StoredLensSelectsItsSliderIndex)
{
  settings.Put(kReviewSettingsSection, "lens", 20.0f);
  EXPECT_EQ(Value(*LoadWindow(), "lensslider"), "4");
  settings.Put(kReviewSettingsSection, "lens", 10.0f);
  auto window = LoadWindow();
  EXPECT_EQ(Value(*window, "lensslider"), "3");
  EXPECT_EQ(Get(*window, "reviewlenstext")->GetInnerRML(), "10x");
  EXPECT_EQ(Get(*window, "lensicon")->GetClassNames(), "imagecontrolicon lens10");
  // 12x is no step: the slider keeps its document's value.
  settings.Put(kReviewSettingsSection, "lens", 12.0f);
  Change(*window, "lensslider", 0);
  // The class name drops the decimal point: 1.25x gives lens125, just as 10x gives lens10.
  EXPECT_EQ(Get(*window, "lensicon")->GetClassNames(), "imagecontrolicon lens125");
  EXPECT_EQ(Get(*window, "reviewlenstext")->GetInnerRML(), "1.25x");
  // Put again so that the next load sees 12 whatever the slider move above has stored. With 1.25
  // in the settings the slider would show 0 and not 3.
  settings.Put(kReviewSettingsSection, "lens", 12.0f);
  EXPECT_EQ(Value(*LoadWindow(), "lensslider"), "3");
}

// The limit comes with Open, since a window that is only loaded has no slide to ask. A stored 80x
// first shows as index 6; on a 20x slide the maximum becomes 4, and value and text are pulled down
// with it.
TEST_F(ReviewSettingsTest, TheSlideCapsTheLens)
{
  settings.Put(kReviewSettingsSection, "lens", 80.0f);
  auto window = LoadWindow();
  EXPECT_EQ(Value(*window, "lensslider"), "6");
  document.navigator.SetLensMagnification(20.0f);
  window->Open(&document, nullptr, false);
  EXPECT_EQ(Get(*window, "lensslider")->GetAttribute<int>("max", -1), 4);
  EXPECT_EQ(Value(*window, "lensslider"), "4");
  EXPECT_EQ(Get(*window, "reviewlenstext")->GetInnerRML(), "20x");
  // Without a magnification the slide counts as 40x.
  document.navigator.SetLensMagnification(0.0f);
  // The maximum rises from 4 to 5 here, so it is worked out anew on this Open and not merely
  // lowered.
  window->Open(&document, nullptr, false);
  EXPECT_EQ(Get(*window, "lensslider")->GetAttribute<int>("max", -1), 5);
}

// One step of the overlap slider is 5 %, so index 2 reads 10%. Index 0 shows a word instead of a
// number, and the test compares the bracketed translation key so that it does not depend on a
// language's wording.
TEST_F(ReviewSettingsTest, OverlapTextsAndFields)
{
  auto window = LoadWindow();
  window->Open(&document, nullptr, false);
  Change(*window, "overlapslider", 0);
  EXPECT_EQ(Get(*window, "overlaptext")->GetInnerRML(), "[ReviewOverlapNone]");
  Change(*window, "overlapslider", 2);
  EXPECT_EQ(Get(*window, "overlaptext")->GetInnerRML(), "10%");

  // A 1600 x 900 view, a 40x slide at 10x, overlap 1 (5 %).
  Change(*window, "lensslider", 3);
  Change(*window, "overlapslider", 1);
  auto path = window->CreateReviewPath();
  ASSERT_NE(path, nullptr);
  // The scale is slide over lens, 40 / 10 = 4 image pixels per view pixel. The overlap then takes
  // 5 % off each side length: 1600 * 4 * 0.95 = 6080 and 900 * 4 * 0.95 = 3420.
  EXPECT_FLOAT_EQ(path->fieldWidth, 6080.0f);
  EXPECT_FLOAT_EQ(path->fieldHeight, 3420.0f);
  EXPECT_FLOAT_EQ(path->scale, 4.0f);
  EXPECT_EQ(path->framesPerField, 10);
  EXPECT_EQ(path->transitionFrames, 67);

  // An overlap that leaves no field, or an empty view, gives no path
  // whatever the document's slider range says.
  Get(*window, "overlapslider")->SetAttribute("max", 40);
  // Twenty steps of 5 % make 100 %, which leaves a field of width 0. The raised maximum keeps 20
  // within the slider's range, so the refusal has to come from the path calculation.
  Change(*window, "overlapslider", 20);
  EXPECT_EQ(window->CreateReviewPath(), nullptr);
  // Back to a usable overlap, so that the null below can only be due to the empty view.
  Change(*window, "overlapslider", 1);
  document.navigator.SetViewRect({0, 0, 0, 0});
  EXPECT_EQ(window->CreateReviewPath(), nullptr);
}

// The last transition position means no transition at all, and the checked direction and motion
// buttons must arrive in the path.
TEST_F(ReviewSettingsTest, InstantTransitionsAndTheCheckedChoices)
{
  auto window = LoadWindow();
  window->Open(&document, nullptr, false);
  Change(*window, "transitionslider", 5);
  EXPECT_EQ(Get(*window, "transitiontext")->GetInnerRML(), "[ReviewInstant]");
  // A button counts as checked when the attribute is present, whatever its value, so an empty
  // string is enough.
  Get(*window, "direction_scandown")->SetAttribute("checked", Rocket::Core::String());
  Get(*window, "motion_step")->SetAttribute("checked", Rocket::Core::String());
  auto path = window->CreateReviewPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->transitionFrames, 0);
  EXPECT_EQ(path->direction, qixvReviewPath::kScanDown);
  EXPECT_TRUE(path->stepped);
  // Zero transition frames must leave the transition segments out entirely, not add segments of
  // length zero. The cast gives null for any other kind of segment.
  for (const auto& segment : path->GetSegments())
    EXPECT_EQ(dynamic_cast<const qixvTransitionSegment*>(segment.get()), nullptr);
  // The whole slide: corners at half the image size.
  const qixRectF box = path->area.GetBoundingBox();
  // Image coordinates have their origin in the middle of the slide and y grows downwards: 100000 x
  // 50000 pixels reach from -50000 on the left to 25000 at the bottom.
  EXPECT_EQ(box.left, -50000.0f);
  EXPECT_EQ(box.bottom, 25000.0f);
}

// Follows each way out of the window. Escape stores the choices but hands over nothing; Return,
// the start button and an immediate start each hand over exactly one path, which the rising count
// shows.
TEST_F(ReviewSettingsTest, EscapeClosesReturnStartsAndEveryEventStoresAll)
{
  auto window = LoadWindow();
  window->Open(&document, nullptr, false);
  EXPECT_TRUE(window->IsVisible());
  Key(*window, Rocket::Core::Input::KI_ESCAPE);
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(document.handed, 0);
  // Nothing was changed before Escape, so these keys appear because closing writes the full set
  // and not just edited values.
  for (const char* key : {"lens", "direction", "stepped", "transitionspeed", "overlap", "presetarea"})
    EXPECT_TRUE(settings.Has(kReviewSettingsSection, key)) << key;
  EXPECT_FALSE(settings.Get(kReviewSettingsSection, "visible").GetBool());

  window->Open(&document, nullptr, false);
  Key(*window, Rocket::Core::Input::KI_RETURN);
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(document.handed, 1);
  ASSERT_NE(document.path, nullptr);
  EXPECT_GT(document.path->GetTotalFrames(), 0);

  window->Open(&document, nullptr, false);
  Get(*window, "start")->Click();
  EXPECT_EQ(document.handed, 2);
  window->Open(&document, nullptr, true);  // at once, without showing
  EXPECT_EQ(document.handed, 3);
  EXPECT_FALSE(window->IsVisible());
}

// A document that goes while its window stands (its tab closed) leaves a
// window that a later Return or Start cannot hand a path to.
TEST_F(ReviewSettingsTest, ADocumentThatGoesIsForgottenAndGetsNoPath)
{
  auto window = LoadWindow();
  // On the heap so that it can be destroyed while the window still stands.
  auto going = std::make_unique<TestDocument>();
  window->Open(going.get(), nullptr, false);
  window->DocumentGoing(&document);  // another document: no change
  EXPECT_TRUE(window->IsVisible());
  // This has to come before the reset: the window holds only a plain pointer and has no other way
  // to learn that its host is about to go.
  window->DocumentGoing(going.get());
  going.reset();
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(window->GetHost(), nullptr);
  // The elements outlive the closing, so events can still reach them. With the old host pointer
  // kept, both of these would use a deleted document.
  Key(*window, Rocket::Core::Input::KI_RETURN);
  Get(*window, "start")->Click();
  EXPECT_EQ(document.handed, 0);
}

// The stored values must show in the controls after Load alone, and the same values must come back
// when Escape writes them. Overlap is stored as a fraction while the slider counts steps of 5 %,
// so 0.15 becomes 3 and then 0.15 again.
TEST_F(ReviewSettingsTest, SettingsRoundTrip)
{
  settings.Put(kReviewSettingsSection, "lens", 5.0f);
  settings.Put(kReviewSettingsSection, "direction", 9);
  settings.Put(kReviewSettingsSection, "stepped", true);
  settings.Put(kReviewSettingsSection, "transitionspeed", 4);
  settings.Put(kReviewSettingsSection, "overlap", 0.15f);
  auto window = LoadWindow();
  EXPECT_EQ(window->GetChosenLens(), 5.0f);
  EXPECT_EQ(window->GetCheckedDirection(), 9);
  EXPECT_TRUE(window->IsStepped());
  EXPECT_EQ(Value(*window, "transitionslider"), "4");
  EXPECT_EQ(Value(*window, "overlapslider"), "3");
  EXPECT_EQ(Get(*window, "overlaptext")->GetInnerRML(), "15%");
  window->Open(&document, nullptr, false);
  Key(*window, Rocket::Core::Input::KI_ESCAPE);
  EXPECT_FLOAT_EQ(settings.Get(kReviewSettingsSection, "lens").GetFloat(), 5.0f);
  EXPECT_EQ(settings.Get(kReviewSettingsSection, "direction").GetInt(), 9);
  EXPECT_TRUE(settings.Get(kReviewSettingsSection, "stepped").GetBool());
  EXPECT_EQ(settings.Get(kReviewSettingsSection, "transitionspeed").GetInt(), 4);
  EXPECT_FLOAT_EQ(settings.Get(kReviewSettingsSection, "overlap").GetFloat(), 0.15f);
  EXPECT_EQ(settings.Get(kReviewSettingsSection, "presetarea").GetString(), "");
}

// The same round trip through a settings manager on the registry layer, where values have to
// survive being written by one store and read by another.
TEST_F(ReviewSettingsTest, SettingsRoundTripThroughTheRegistry)
{
  // Points the registry layer at the test's own folder, so the stores below work on files there.
  // This must happen before the first store is made.
  platform::registry::SetStoreFolder(folder / "registry");
  {
    // The inner scope ends the window first and its store after it. The second pair therefore
    // shares no memory with the first and can only get its values from what was written.
    qixSettingsManagerWin32 store("ReviewSettingsTest", qixSettingsManagerWin32::CurrentUser);
    auto window = std::make_unique<qixvReviewSettings>(nullptr, store, languages);
    window->Load(context);
    window->Open(&document, nullptr, false);
    Change(*window, "lensslider", 2);
    Change(*window, "overlapslider", 3);
    Change(*window, "transitionslider", 1);
    Get(*window, "direction_fly")->SetAttribute("checked", Rocket::Core::String());
    Get(*window, "motion_step")->SetAttribute("checked", Rocket::Core::String());
    Key(*window, Rocket::Core::Input::KI_ESCAPE);
  }
  qixSettingsManagerWin32 store("ReviewSettingsTest", qixSettingsManagerWin32::CurrentUser);
  auto window = std::make_unique<qixvReviewSettings>(nullptr, store, languages);
  window->Load(context);
  EXPECT_EQ(window->GetChosenLens(), 5.0f);
  EXPECT_EQ(Value(*window, "overlapslider"), "3");
  EXPECT_EQ(Value(*window, "transitionslider"), "1");
  EXPECT_EQ(window->GetCheckedDirection(), qixvReviewPath::kFly);
  EXPECT_TRUE(window->IsStepped());
  EXPECT_EQ(window->GetCheckedPreset(), "");
  // The folder is a process-wide setting and has to be put back for the tests that follow. The
  // checks above are EXPECT and not ASSERT, so a failed one does not return before this line.
  platform::registry::SetStoreFolder({});
}

// Wraps points in a preset document with one closed freehand annotation in pixel coordinates.
std::string Preset(const char* points)
{
  return std::string("<annotations><qixviewstate><coordformat>pixels</coordformat>"
                     "<annotation type=\"freehand\"><measuretype>3</measuretype><closed>1</closed><pointlist>") +
         points + "</pointlist></annotation></qixviewstate></annotations>";
}

// Covers where the review area comes from: a preset named in the settings, or an annotation passed
// to Open, which wins over the preset.
TEST_F(ReviewSettingsTest, PresetAreasAndTheAnnotation)
{
  WritePreset("Square", Preset("<point><x>-1000</x><y>-1000</y></point><point><x>1000</x><y>-1000</y></point>"
                               "<point><x>1000</x><y>1000</y></point><point><x>-1000</x><y>1000</y></point>"));
  WritePreset("empty", "");
  WritePreset("Broken", "<annotations><qixviewstate>");
  WritePreset("Bare", "<annotations/>");
  // Lower case on purpose: the stored name must find the file "Square" without regard to case.
  settings.Put(kReviewSettingsSection, "presetarea", "square");
  auto window = LoadWindow();
  // Broken and Bare are in the list although neither yields an area; loading does not reject them,
  // and their contents matter only once one is chosen.
  EXPECT_EQ(window->GetAreaPresets().size(), 3u);  // the empty file is left out
  ASSERT_NE(Get(*window, "area_Square"), nullptr);
  EXPECT_TRUE(Get(*window, "area_Square")->HasAttribute("checked"));
  window->Open(&document, nullptr, false);
  EXPECT_EQ(window->GetReviewArea().GetBoundingBox(), (qixRectF{-1000, -1000, 1000, 1000}));

  // Presets are offered only for calibrated images.
  Element* entry = Get(*window, "area_Square")->GetParentNode()->GetParentNode();
  EXPECT_EQ(entry->GetProperty("display")->IsKeyword("block"), true);
  document.transform.nmPerPixelX = document.transform.nmPerPixelY = 0.0f;
  window->Open(&document, nullptr, false);
  EXPECT_EQ(entry->GetProperty("display")->IsKeyword("none"), true);

  // An annotation hides the presets and is the area.
  qixFreehandAnnotation outline(qixAnnotationTransform{}, 3, true);
  outline.SetVertices({{0, 0}, {300, 0}, {300, 200}});
  window->Open(&document, &outline, false);
  EXPECT_EQ(Get(*window, "areapanel")->GetProperty("display")->IsKeyword("none"), true);
  EXPECT_EQ(window->GetReviewArea().GetBoundingBox(), (qixRectF{0, 0, 300, 200}));
}

// GetReviewArea throws for a preset it cannot use, while the start button must turn the same
// exception into one report, close the window and hand over nothing.
TEST_F(ReviewSettingsTest, ABrokenPresetIsReportedAndHandsNoPath)
{
  WritePreset("Broken", "<annotations><qixviewstate>");
  WritePreset("Bare", "<annotations><qixviewstate><coordformat>pixels</coordformat></qixviewstate></annotations>");
  auto window = LoadWindow();
  std::vector<qixString> reported;
  window->SetErrorReporter([&](const qixString& text) { reported.push_back(text); });
  window->Open(&document, nullptr, false);

  Get(*window, "area_Broken")->SetAttribute("checked", Rocket::Core::String());
  try {
    window->GetReviewArea();
    // Reached only when the call above did not throw.
    ADD_FAILURE() << "no exception";
  } catch (const qixViewException& e) {
    EXPECT_EQ(e.GetErrorCode(), 6);
    EXPECT_EQ(e.GetMessage(), "Broken - invalid XML annotation document");
  }
  Get(*window, "start")->Click();  // nothing escapes the event
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(document.handed, 0);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Broken - invalid XML annotation document");

  // The failed start closed the window, so it is opened again for the second preset. Bare is
  // well-formed but holds no annotation, which gives a different message after its name.
  window->Open(&document, nullptr, false);
  Get(*window, "area_Bare")->SetAttribute("checked", Rocket::Core::String());
  Get(*window, "start")->Click();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1], "Bare - no suitable annotation found");
  EXPECT_EQ(document.handed, 0);
}

}  // namespace
