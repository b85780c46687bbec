// The TMA window over a slide document in a GUI context: its states for
// each kind of document, the core-size box, scoring with F5-F12 and Return,
// layout files (saved, listed, loaded and deleted by their listed path;
// unusable names refused), score-mode files (the built-in default, the
// editor's XML, unsafe ids refused, an unwritable folder), and the CSV on
// the real slide checked by an independent script.
#include "foundation/qixTextCodecs.h"
#include "image/qixImageFormatRegistry.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "tests/viewer/tools/TmaTestSupport.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/tools/qixvToolTma.h"
#include "viewer/windows/qixvTma.h"
#include "viewer/windows/qixvTmaFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Rocket::Core::Element;
using Select = Rocket::Controls::ElementFormControlSelect;

// Binary mode keeps line ends and a leading byte order mark as they are on disk, which the exact
// comparison of the editor's XML relies on. A file that cannot be opened gives an empty string,
// not a failure, so tests check fs::exists first where the difference matters.
std::string ReadText(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A pane's document that holds no image (yet): a slide still loading.
class LoadingDocument final : public qixvDocument {
 public:
  LoadingDocument() : qixvDocument(nullptr, nullptr) {}
  std::unique_ptr<qixvDocument> Clone(qixvDocumentContainer&) override { return nullptr; }
  std::int32_t Render(qixvRenderDevice&, Rocket::Core::Element*) override { return 0; }
  void RequestTiles(qixvRenderDevice&) override {}
  qixString GetTitle() override { return "loading"; }
  void RequestStop() override {}
  void OnMouseEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnMouseWheel(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnKey(std::int32_t, std::int32_t, std::int32_t) override {}
  // This answer sets the double apart: the state test expects the "no image" text for it, while a
  // document that has an image but no grid set gets the "not available" text.
  bool IsPlaceholder() override { return true; }
};

// Fixture that gives each test its own data folder, slide, tool manager and window. The callbacks
// set in MakeSlide capture the fixture and read its members when called, so a test may change
// saveTo at any time before the export asks for it.
class TmaWindowTest : public qixvguitest::MenuContextTest {
 protected:
  // The data folder has to be in the environment before qixvTmaFiles::Folder() is asked and before
  // the window is built, or the tests would read and write the user's own layouts and modes.
  void SetUp() override
  {
    MenuContextTest::SetUp();
    data = qixtest::TempDir("TmaWindow");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Asked from the code under test, so the tests look where the window writes. It is not created
    // here; tests that need it beforehand create it themselves.
    folder = fs::path(qixvTmaFiles::Folder().c_str());
    StartContext(1200, 900);
    MakeSlide(tmatest::SlideTransform());
  }
  void ReleaseMenus() override
  {
    // The window goes first because it was given a pointer to the slide's document and its
    // callbacks reach the array and the tools. The environment variable is unset only after all
    // three are gone.
    window.reset();
    slide.reset();
    tools.reset();
    ::unsetenv("XDG_DATA_HOME");
  }

  // A new slide, tool manager and window (the window shown and given the
  // slide).
  void MakeSlide(const qixAnnotationTransform& transform, qixvSize extent = {20000, 16000})
  {
    // Drops the old objects before new ones are made, in the order of ReleaseMenus. Assigning the
    // new slide straight away would destroy the old document while the old window still pointed to
    // it.
    window.reset();
    slide.reset();
    tools.reset();
    slide = std::make_unique<tmatest::Slide>(transform);
    slide->document.navigator.SetImageExtent(extent);
    tools = std::make_unique<qixvToolManager>(qixvWithTmaTool(qixvViewToolFactory(nullptr)));
    tools->SetActiveDocument(&slide->document);
    tools->SetPointerDocument(&slide->document);
    slide->array->SetToolManager(tools.get());
    auto* tool = dynamic_cast<qixvToolTma*>(tools->GetTool(qixvToolTmaId));
    // Answers for this slide's document and with null for others. The window gets the same rule
    // below, so a second document in a test counts as one without a grid set.
    tool->findArray = [this](qixvDocument* d) { return d == &slide->document ? slide->array.get() : nullptr; };
    window = std::make_unique<qixvTma>(nullptr, settings, languages);
    window->findArray = [this](qixvDocument* d) { return d == &slide->document ? slide->array.get() : nullptr; };
    window->findTools = [this] { return tools.get(); };
    // Collects the message texts in place of showing them; the first argument is dropped. Tests
    // count the entries to see that a refusal was reported once.
    window->showMessage = [this](const qixString&, const qixString& text) { messages.push_back(text); };
    window->saveDialog = [this](const qixString&, const qixString&, const qixString&) { return saveTo; };
    // The elements exist only after Load, so lookups by id come later than this. The document is
    // set last, on a window already shown.
    window->Load(context);
    window->Show(qixvGuiDocument::kShow, false, false);
    window->SetDocument(&slide->document);
  }

  // Judges the display property of the element alone and not whether a parent is hidden. The id
  // must exist in the window, since the element is used unchecked; an element without the property
  // counts as not shown.
  bool Shown(const char* id)
  {
    const Rocket::Core::Property* display = window->GetElement(id)->GetProperty("display");
    return display != nullptr && !display->IsKeyword("none");
  }
  // Zero-based index in the core order, read from the tool manager and not from the window, so it
  // shows what the tools see as well.
  std::int32_t Current() const { return tools->subRegions.GetSelected(); }
  // A grid locked for scoring and the first core current (state 4).
  void StartScoring(std::int32_t columns, std::int32_t rows)
  {
    // The order matters: the grid must exist before state 2 locks it, and NextCore then selects
    // the first core. The step from state 2 to 4 comes in the window's Update, not in NextCore,
    // hence the Update before the check.
    slide->array->AddGrid(columns, rows, tmatest::kRadiusNm);
    window->SetState(2, true);
    window->NextCore();
    Frame();
    window->Update(*device);
    ASSERT_EQ(window->GetTmaState(), 4);
  }
  // As the GUI delivers a key to the window's document.
  void PressKey(Rocket::Core::Input::KeyIdentifier key)
  {
    // The context sends keys to the element with the focus, so the window's document takes it
    // first. This also takes the focus from a form field; a test of keys typed inside a field must
    // use the context directly.
    window->GetDocument()->Focus();
    context->ProcessKeyDown(key, 0);
    window->Update(*device);
  }
  void Change(Element* element, const qixString& value)
  {
    // A select keeps its choice through SetValue, a text input through its "value" attribute. The
    // event is sent by hand afterwards so that the window's handler finds the new value in place.
    if (auto* select = dynamic_cast<Select*>(element))
      select->SetValue(value);
    else
      element->SetAttribute("value", value);
    element->DispatchEvent("change", Rocket::Core::Dictionary(), false);
  }
  std::vector<std::string> Files() const
  {
    // A missing folder gives an empty list, so a test can ask for "nothing written" without caring
    // whether the folder was made. The names are sorted because a directory iterator has no fixed
    // order.
    std::vector<std::string> names;
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The temporary data home, and the folder for layouts and score modes that follows from it.
  fs::path data, folder;
  qixvguitest::MemorySettings settings;
  // The window is declared after the slide and the tools it refers to, so that it is also
  // destroyed before them when the fixture goes without ReleaseMenus.
  std::unique_ptr<tmatest::Slide> slide;
  std::unique_ptr<qixvToolManager> tools;
  std::unique_ptr<qixvTma> window;
  std::vector<qixString> messages;
  qixString saveTo;
};

// ---------------------------------------------------------------------------
// States

TEST_F(TmaWindowTest, DocumentsThatCannotCarryGridsForceStateZeroWithTheirReason)
{
  // Each of these transforms differs from the good one in a single respect, so a forced state 0
  // can be put down to that value.
  qixAnnotationTransform noObjective = tmatest::SlideTransform();
  noObjective.lens = 0.0f;
  qixAnnotationTransform noResolution = tmatest::SlideTransform();
  noResolution.nmPerPixelX = noResolution.nmPerPixelY = 0.0f;
  struct Case {
    const char* name;
    qixAnnotationTransform transform;
    int document;  // 0 none, 1 the slide, 2 a document without grid set, 3 one without image yet
    std::int32_t state;
    const char* text;
  } cases[] = {
      {"slide", tmatest::SlideTransform(), 1, 1, nullptr},
      {"no document", tmatest::SlideTransform(), 0, 0, "[ImageControlsNoImage]"},
      {"still loading", tmatest::SlideTransform(), 3, 0, "[ImageControlsNoImage]"},
      {"case view", tmatest::SlideTransform(), 2, 0, "[TmaNotAvailable]"},
      {"objective 0", noObjective, 1, 0, "[TmaNotAvailable]"},
      {"no physical resolution", noResolution, 1, 0, "[TmaNotAvailable]"},
  };
  // It has a usable transform, so what keeps the window in state 0 is that findArray returns null
  // for it.
  tooltest::ImageDocumentDouble caseView(tmatest::SlideTransform());
  LoadingDocument loading;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeSlide(c.transform);
    // Built inside the loop because MakeSlide replaces the slide, and with it the address of its
    // document, for each case. The index is Case::document.
    qixvDocument* const documents[] = {nullptr, &slide->document, &caseView, &loading};
    window->SetDocument(documents[c.document]);
    // A document that went away says so after the next frame.
    window->Update(*device);
    window->Update(*device);
    // A document that can carry grids reaches each state asked for; the others must stay at 0 even
    // though the state is set with true. For "objective 0" the answers are 0, 0, 0, for "slide" 1,
    // 2, 4.
    for (std::int32_t asked : {1, 2, 4}) {
      window->SetState(asked, true);
      EXPECT_EQ(window->GetTmaState(), c.state == 0 ? 0 : asked);
    }
    EXPECT_EQ(Shown("tmaNotAvailable"), c.state == 0);
    if (c.text != nullptr) {
      qixString expected;
      // The expected text goes through the same translation as the window's, so the test does not
      // depend on the wording of the language in use.
      Rocket::Core::GetSystemInterface()->TranslateString(expected, c.text);
      EXPECT_EQ(qixString(window->GetElement("tmaNotAvailable")->GetInnerRML()), expected);
    }
  }
}

// A loaded slide takes its loader's place: the windows lose the loader in
// one frame and get the slide in the next. The window says that no image
// is open only when no document followed.
TEST_F(TmaWindowTest, ADocumentTakenAwayShowsNoImageOnlyWhenNoneFollowsByTheNextFrame)
{
  window->Update(*device);
  ASSERT_TRUE(Shown("tmaMain"));
  window->SetDocument(nullptr);
  // One update without a document is the grace period: the main panel must still be there. The new
  // document comes before a second update, so the notice never gets its turn.
  window->Update(*device);
  EXPECT_TRUE(Shown("tmaMain")) << "the frame the document went in";
  window->SetDocument(&slide->document);
  window->Update(*device);
  EXPECT_TRUE(Shown("tmaMain"));
  EXPECT_FALSE(Shown("tmaNotAvailable"));

  window->SetDocument(nullptr);
  // Two updates with no document between them use up the grace period, and the notice appears.
  window->Update(*device);
  window->Update(*device);
  EXPECT_EQ(window->GetTmaState(), 0);
  EXPECT_TRUE(Shown("tmaNotAvailable"));
  qixString expected;
  Rocket::Core::GetSystemInterface()->TranslateString(expected, "[ImageControlsNoImage]");
  EXPECT_EQ(qixString(window->GetElement("tmaNotAvailable")->GetInnerRML()), expected);
}

// The view draws on events only: a change the window makes (here in its
// own update, when the first core becomes current) is drawn only if the
// window asks for the frames after it; at rest it asks for none.
TEST_F(TmaWindowTest, AChangeAsksForTheFramesThatDrawItAndRestAsksForNone)
{
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  // Runs updates until the window asks for no more frames, five at most. The limit turns a window
  // that never comes to rest into a failed check and not an endless loop.
  const auto settle = [&] {
    for (int i = 0; i < 5 && window->NeedsFrames(); ++i) window->Update(*device);
    return !window->NeedsFrames();
  };
  ASSERT_TRUE(settle());
  window->SetState(2, true);
  EXPECT_TRUE(window->NeedsFrames());
  ASSERT_TRUE(settle());
  // The state changes inside the next Update, so the request checked after it must have been made
  // by that update. One counted down only from the click would be too short to draw the scoring
  // panel.
  window->NextCore();
  window->Update(*device);
  ASSERT_EQ(window->GetTmaState(), 4);
  EXPECT_TRUE(window->NeedsFrames()) << "the scoring panel came in the update";
  EXPECT_TRUE(settle());
  // Hidden, it never asks (its update, which would count down, stops).
  window->Show(qixvGuiDocument::kHide, false, false);
  // A state change asks for frames while the window is shown, as checked above; here the same kind
  // of change must leave no request behind.
  window->SetState(1, true);
  EXPECT_FALSE(window->NeedsFrames());
}

TEST_F(TmaWindowTest, EachStateShowsExactlyItsPanels)
{
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  // The position in this list is the state that shows the panel, so the comparison panel == state
  // checks at once that the right panel is shown and the four others are hidden. State 0 has its
  // own test.
  const char* panels[] = {"tmaNotAvailable", "tmaMain", "tmaScoreSetup", "tmaScoreSetupNew", "tmaScoring"};
  for (std::int32_t state = 1; state <= 4; ++state) {
    SCOPED_TRACE(state);
    window->SetState(state, true);
    for (std::int32_t panel = 0; panel < 5; ++panel) EXPECT_EQ(Shown(panels[panel]), panel == state) << panels[panel];
    EXPECT_EQ(Shown("tmaProgress"), state == 4);
  }
  // Returns from state 4, to check that the scoring state puts the TMA tool in charge and tells it
  // to score.
  window->SetState(2, true);
  EXPECT_EQ(tools->GetCurrentToolId(), qixvToolTmaId);
  auto* tool = dynamic_cast<qixvToolTma*>(tools->GetCurrentTool());
  EXPECT_TRUE(tool->IsScoring());
}

TEST_F(TmaWindowTest, TheCoreSizeIsClampedAtOnceAndGivesTheGridsItsRadiusOnBlur)
{
  qixvTmaGrid* grid = slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  Element* box = window->GetElement("tmaSize");
  // The box holds a diameter in micrometres, the grid a radius in nanometres. Sizes are held to
  // 100 to 5000, and text without a number gives 100. The half is taken in whole micrometres: 1001
  // / 2 = 500, so the radius is 500000 and not 500500. In "250um" the leading number counts.
  const struct {
    const char* typed;
    std::int32_t size;
    std::int32_t radiusNm;
  } cases[] = {{"50", 100, 50000}, {"1001", 1001, 500000}, {"abc", 100, 50000}, {"9999", 5000, 2500000},
               {"250um", 250, 125000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The change event updates the size the window reports but must not rewrite the box, or a user
    // typing "250" would see the "2" replaced by "100". The blur then writes the clamped number
    // into the box, and the grid has its radius.
    Change(box, c.typed);
    EXPECT_EQ(window->GetCoreSize(), c.size);
    EXPECT_EQ(qixString(GetFormControlValue(box)), qixString(c.typed)) << "left as typed until the blur";
    box->DispatchEvent("blur", Rocket::Core::Dictionary(), false);
    EXPECT_EQ(qixString(GetFormControlValue(box)), FormatString("%d", c.size));
    EXPECT_EQ(grid->GetRadiusNm(), c.radiusNm);
  }
}

// ---------------------------------------------------------------------------
// Scoring

TEST_F(TmaWindowTest, F7InTheDefaultModeStoresThreeAndMovesOnWrappingAtTheEnd)
{
  StartScoring(2, 1);
  // The function keys need a mode of one select field; this makes sure the default mode is the one
  // in use.
  ASSERT_EQ(window->GetFieldIds(), (std::vector<qixString>{"score"}));
  // F5 stands for the first option, so F7 gives the third, "3", and F12 the eighth, "8". With two
  // cores the first key moves from 0 to 1 and the second wraps to 0.
  PressKey(Rocket::Core::Input::KI_F7);
  EXPECT_EQ(slide->array->GetCoreScores(0).Get("score"), "3");
  EXPECT_EQ(Current(), 1);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "[TmaScoreSet|3]");
  PressKey(Rocket::Core::Input::KI_F12);
  EXPECT_EQ(slide->array->GetCoreScores(1).Get("score"), "8");
  EXPECT_EQ(Current(), 0) << "past the last core to the first";
  EXPECT_TRUE(slide->array->GetCoreOrder()[0]->IsScored());
}

// A user (or a busy machine) may deliver the click on "lock" and the click
// on the toolbar's "next" before the window's next frame: the second click
// must still reach the first core.
TEST_F(TmaWindowTest, NextRightAfterLockReachesTheFirstCoreWithoutAFrameBetween)
{
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  // Sends the event straight to the element, with no layout or update in between; a click by
  // pointer position would need a frame and so hide the case under test.
  const auto click = [](Element* element) {
    ASSERT_NE(element, nullptr);
    element->DispatchEvent("click", Rocket::Core::Dictionary(), false);
  };
  window->Update(*device);
  click(window->GetElement("tmaLock"));
  ASSERT_EQ(window->GetTmaState(), 2);
  qixvToolbarButton* next = window->GetToolbar().FindButton("right");
  ASSERT_NE(next, nullptr);
  click(next->element);
  // The selection moves at once with the click, while the scoring state follows in the next
  // update.
  EXPECT_EQ(Current(), 0);
  window->Update(*device);
  EXPECT_EQ(window->GetTmaState(), 4);
}

TEST_F(TmaWindowTest, AModeOfTwoFieldsIgnoresFunctionKeysAndShowsNoShortcuts)
{
  // A field with a comma-separated list of options becomes a select, one with no options a text
  // input. With two fields it would be unclear which one a function key is meant for.
  ASSERT_TRUE(window->SaveScoreMode("Grade", {{"Grade", "1,2,3"}, {"Comment", ""}}));
  StartScoring(2, 1);
  window->SelectScoreMode(window->GetElement("tmaScoreBody"), "Grade");
  ASSERT_EQ(window->GetFieldIds(), (std::vector<qixString>{"Grade", "Comment"}));
  PressKey(Rocket::Core::Input::KI_F7);
  // The key must leave the scores alone and also not move on, since moving without a score would
  // skip a core unnoticed.
  EXPECT_TRUE(slide->array->GetCoreScores(0).empty());
  EXPECT_EQ(Current(), 0);
  auto* grade = dynamic_cast<Select*>(window->GetFieldElements().at("Grade"));
  ASSERT_EQ(grade->GetNumOptions(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(qixString(grade->GetOption(i)->GetInnerRML()).find("selectShortcut"), qixString::npos);
  // The form stores what is chosen and typed in the current core.
  Change(window->GetFieldElements().at("Grade"), "2");
  // The comma is stored as typed; quoting is left to the CSV export.
  Change(window->GetFieldElements().at("Comment"), "a,b");
  EXPECT_EQ(slide->array->GetCoreScores(0).Get("Grade"), "2");
  EXPECT_EQ(slide->array->GetCoreScores(0).Get("Comment"), "a,b");
}

TEST_F(TmaWindowTest, ReturnMovesOnExceptDuringAnInputMethodComposition)
{
  ASSERT_TRUE(window->SaveScoreMode("Notes", {{"Note", ""}}));
  StartScoring(3, 1);
  window->SelectScoreMode(window->GetElement("tmaScoreBody"), "Notes");
  auto* input = dynamic_cast<Rocket::Controls::ElementFormControlInput*>(window->GetFieldElements().at("Note"));
  ASSERT_NE(input, nullptr);
  // The focus must be in the input, so the keys go to the context directly; PressKey would move
  // the focus to the document first.
  input->Focus();
  context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  EXPECT_EQ(Current(), 1);
  // The cast holds because a field without options is built as a text input.
  auto* widget = static_cast<Rocket::Controls::InputTypeText*>(input->GetInputType())->GetWidget();
  // Puts one uncommitted character in the field. Return then confirms that text for the input
  // method, so moving on would take the user away in the middle of a word.
  widget->SetComposition(u"\u304b", 1);
  ASSERT_TRUE(input->IsComposing());
  context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  EXPECT_EQ(Current(), 1) << "the key belongs to the composition";
  // An empty composition ends the one begun above, so the field is not torn down while composing.
  widget->SetComposition(u"", 0);
}

// ---------------------------------------------------------------------------
// Layout files

TEST_F(TmaWindowTest, ALayoutIsSavedListedLoadedAndDeletedByItsListedPath)
{
  slide->array->AddGrid(3, 2, tmatest::kRadiusNm);
  ASSERT_TRUE(window->SaveLayoutAs("series 1"));
  const fs::path file = folder / "series 1.tmap";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_TRUE(tmatest::XmlLintAccepts(ReadText(file), "layout.xml"));
  // The list maps the bare name to the full path, and loading and deleting go by that path.
  EXPECT_EQ(window->GetLayoutFiles().Get("series 1"), qixString(file.c_str()));
  // A new window lists it from disk.
  MakeSlide(tmatest::SlideTransform());
  // The new slide starts without grids and the new window has saved nothing, so the entry and the
  // grid checked below can only come from the file.
  ASSERT_EQ(window->GetLayoutFiles().size(), 1u);
  window->LoadLayout("series 1");
  ASSERT_EQ(slide->array->GetGrids().size(), 1u);
  EXPECT_EQ(slide->array->GetGrids()[0]->GetColumns(), 3);
  // The box shows the size of the loaded grid, while the size for new grids, checked below, is a
  // separate value that loading leaves at 1000.
  EXPECT_EQ(qixString(GetFormControlValue(window->GetElement("tmaSize"))), "200");
  EXPECT_EQ(window->GetLayoutName(), "series 1");
  EXPECT_EQ(window->GetCoreSize(), 1000) << "new grids keep their size until the box is edited";
  // Both the file and its entry must go; an entry left behind would offer a layout that can no
  // longer be loaded.
  window->DeleteLayout("series 1");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(window->GetLayoutFiles().empty());
}

// The add-grid popup lies over the window's own buttons: a click on its
// "Add" (the pointer pressed and released over it) places the grid asked
// for, as Return does.
TEST_F(TmaWindowTest, AClickOnTheAddButtonOfTheGridPopupPlacesTheGrid)
{
  window->SetState(1, true);
  window->Update(*device);
  // The click goes by position, so the panel needs a frame to be laid out before it. The same
  // holds for each Update and Frame ahead of a click below.
  Frame();
  // A new layout named in its popup, confirmed with Return.
  Click(window->GetElement("tmaNewLayout"));
  qixvPopupForm& named = window->GetPopup(2);
  ASSERT_NE(named.GetContainer(), nullptr);
  // The popup reads the field when it is confirmed, so setting the attribute is enough and no
  // change event is sent.
  named.GetContainer()->GetElementById("tmaLayoutName")->SetAttribute("value", "series 1");
  context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  context->ProcessKeyUp(Rocket::Core::Input::KI_RETURN, 0);
  ASSERT_EQ(window->GetLayoutName(), "series 1");
  window->Update(*device);
  Frame();
  Click(window->GetElement("tmaNew"));
  qixvPopupForm& popup = window->GetPopup(0);
  ASSERT_NE(popup.GetContainer(), nullptr) << "the popup opens";
  Element* rows = popup.GetContainer()->GetElementById("tmaRows");
  ASSERT_NE(rows, nullptr);
  // Only the rows are changed; the columns keep the popup's own value of 5, which the last checks
  // rely on.
  rows->SetAttribute("value", "3");
  Frame();
  Click(popup.GetConfirm());
  Frame();
  EXPECT_EQ(Property(popup.GetContainer(), "display"), "none") << "the popup closes";
  auto* tool = dynamic_cast<qixvToolTma*>(tools->GetCurrentTool());
  ASSERT_NE(tool, nullptr);
  // The grid is already in the slide's set while the tool is still placing it, so the count of one
  // below holds before the user has put it down.
  EXPECT_TRUE(tool->IsPlacing());
  ASSERT_EQ(slide->array->GetGrids().size(), 1u);
  EXPECT_EQ(slide->array->GetGrids()[0]->GetColumns(), 5);
  EXPECT_EQ(slide->array->GetGrids()[0]->GetRows(), 3);
}

TEST_F(TmaWindowTest, NamesThatAreNoPlainFileNamesAreRefusedAndWriteNothing)
{
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  // Names that would leave the folder, reach a subfolder, hide the file or carry a control
  // character. Layouts and score modes go through the same refusal, and each call reports once,
  // which makes two messages a name.
  for (const char* name : {"../x", "a/b", ".hidden", "a\\b", "tab\there", ""}) {
    SCOPED_TRACE(name);
    messages.clear();
    EXPECT_FALSE(window->SaveLayoutAs(name));
    EXPECT_FALSE(window->SaveScoreMode(name, {{"Grade", "1,2"}}));
    EXPECT_EQ(messages.size(), 2u);
  }
  EXPECT_FALSE(window->SaveLayoutAs(std::string(101, 'a')));
  EXPECT_TRUE(Files().empty());
  EXPECT_FALSE(fs::exists(data / "x.tmap"));
  EXPECT_TRUE(window->GetLayoutFiles().empty());
}

// ---------------------------------------------------------------------------
// Score-mode files

TEST_F(TmaWindowTest, TheEmptyFolderGetsTheDefaultModeWhichTheFormShowsWithShortcuts)
{
  // The window was built before this folder existed, so the default file must be written on
  // entering state 2 and not only at construction.
  fs::create_directories(folder);
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  window->SetState(2, true);
  const fs::path file = folder / "qixDefault.xml";
  ASSERT_TRUE(fs::exists(file));
  const std::string text = ReadText(file);
  EXPECT_TRUE(tmatest::XmlLintAccepts(text, "default.xml"));
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
  // The file stores the text key in brackets and not a translation, so it is not tied to the
  // language in which it was written.
  EXPECT_NE(text.find("<name>[TmaScoreModeDefault]</name>"), std::string::npos);
  auto* select = dynamic_cast<Select*>(window->GetFieldElements().at("score"));
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(select->GetNumOptions(), 8);
  for (int i = 0; i < 8; ++i) {
    const qixString option(select->GetOption(i)->GetInnerRML());
    // Option i carries the score i + 1 and the key F(i + 5): the first is "1" with F5, the last
    // "8" with F12.
    EXPECT_EQ(option.substr(0, 1), FormatString("%d", i + 1));
    EXPECT_NE(option.find(FormatString(">F%d<", i + 5)), qixString::npos) << option;
  }
  auto* list = dynamic_cast<Select*>(window->GetElement("scoreModeList"));
  EXPECT_EQ(list->GetNumOptions(), 2) << "no option for the default file";
}

TEST_F(TmaWindowTest, TheEditorsModeIsWrittenAsExpectedAndListedOnce)
{
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  window->SetState(3, true);
  Rocket::Core::ElementList inputs;
  // The elements come in document order: the name of the mode, then the field's name and its
  // options.
  window->GetElement("tmaScoreSetupNewFields")->GetElementsByClassName(inputs, "text");
  ASSERT_EQ(inputs.size(), 3u) << "the name row and one empty field row";
  inputs[0]->SetAttribute("value", "Grade 1,2,3 / Comment");
  inputs[1]->SetAttribute("value", "Grade");
  inputs[2]->SetAttribute("value", "1,2,3");
  window->AddScoreFieldRow("Comment", "");
  // A row without a field name is left out when saving, even though it has options; the expected
  // XML below has two data blocks, not three.
  window->AddScoreFieldRow("", "dropped");
  // The refused save must keep the rows, since the second save changes nothing but the name and
  // still expects both fields.
  window->SaveEditedScoreMode();
  EXPECT_FALSE(fs::exists(folder / "Grade 1,2,3 / Comment.xml")) << "a name with \"/\" is refused";
  EXPECT_EQ(window->GetTmaState(), 3) << "the editor stays open";
  inputs[0]->SetAttribute("value", "Grade and Comment");
  window->SaveEditedScoreMode();
  const fs::path file = folder / "Grade and Comment.xml";
  ASSERT_TRUE(fs::exists(file));
  const std::string text = ReadText(file);
  EXPECT_TRUE(tmatest::XmlLintAccepts(text, "mode.xml"));
  // The whole text is compared, so the order of the elements, the tabs and the blank line at the
  // end are all fixed. A select field has its options written before its type; a text field has no
  // options element.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
            "<form>\n"
            "\t<name>Grade and Comment</name>\n"
            "\t<data>\n"
            "\t\t<id>Grade</id>\n"
            "\t\t<name>Grade</name>\n"
            "\t\t<options>\n"
            "\t\t\t<option>\n\t\t\t\t<name>1</name>\n\t\t\t\t<value>1</value>\n\t\t\t</option>\n"
            "\t\t\t<option>\n\t\t\t\t<name>2</name>\n\t\t\t\t<value>2</value>\n\t\t\t</option>\n"
            "\t\t\t<option>\n\t\t\t\t<name>3</name>\n\t\t\t\t<value>3</value>\n\t\t\t</option>\n"
            "\t\t</options>\n"
            "\t\t<type>select</type>\n"
            "\t</data>\n"
            "\t<data>\n"
            "\t\t<id>Comment</id>\n"
            "\t\t<name>Comment</name>\n"
            "\t\t<type>text</type>\n"
            "\t</data>\n"
            "</form>\n\n");
  EXPECT_EQ(window->GetTmaState(), 2);
  EXPECT_EQ(window->GetFieldIds(), (std::vector<qixString>{"Grade", "Comment"}));
  auto* list = dynamic_cast<Select*>(window->GetElement("scoreModeList"));
  // Counted after the first save, so that saving again under the same name can be seen to replace
  // the entry and not add one.
  const int options = list->GetNumOptions();
  ASSERT_TRUE(window->SaveScoreMode("Grade and Comment", {{"Grade", "1,2"}}));
  EXPECT_EQ(list->GetNumOptions(), options) << "saved again under its name: no second option";
  EXPECT_EQ(qixString(GetSelectValue(list)), "Grade and Comment");
  window->DeleteScoreMode("Grade and Comment");
  EXPECT_FALSE(fs::exists(file));
  // With its mode gone the list falls back to its second entry and is not left without a choice.
  EXPECT_EQ(list->GetSelection(), 1);
}

TEST_F(TmaWindowTest, ModeFilesWithUnsafeIdsOrMarkupInNamesAreDefused)
{
  fs::create_directories(folder);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the window reads it. The first id would end a quoted attribute and add a handler if it
  // were put into markup; the names turn into tags once the XML entities are decoded.
  std::ofstream(folder / "odd.xml")
      << "<form><name>odd</name>"
         "<data><id>x' onclick='y</id><name>bad id</name><type>text</type></data>"
         "<data><id>ok</id><name>&lt;b&gt;bold&lt;/b&gt;</name><type>select</type>"
         "<options><option><name>&lt;i&gt;1&lt;/i&gt;</name><value>1</value></option></options></data>"
         "</form>";
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  window->SetState(2, true);
  ASSERT_TRUE(window->SelectScoreMode(window->GetElement("tmaScoreBody"), "odd"));
  // The field with the bad id is left out, but the rest of the file stays usable.
  EXPECT_EQ(window->GetFieldIds(), (std::vector<qixString>{"ok"}));
  Rocket::Core::ElementList bold;
  window->GetElement("tmaScoreBody")->GetElementsByTagName(bold, "b");
  EXPECT_TRUE(bold.empty()) << "names are text, not markup";
  Rocket::Core::ElementList italic;
  window->GetElement("tmaScoreBody")->GetElementsByTagName(italic, "i");
  EXPECT_TRUE(italic.empty());
}

TEST_F(TmaWindowTest, AFolderThatCannotBeWrittenReportsTheFailureAndListsNothingNew)
{
  // The "tma" path is a file: nothing can be created below it, not even by
  // the superuser.
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "not a folder";
  slide->array->AddGrid(2, 2, tmatest::kRadiusNm);
  auto* list = dynamic_cast<Select*>(window->GetElement("scoreModeList"));
  // The list has entries of its own even without files, so the check below compares with this
  // count and not with zero.
  const int options = list->GetNumOptions();
  messages.clear();
  EXPECT_FALSE(window->SaveScoreMode("Grade", {{"Grade", "1,2"}}));
  EXPECT_FALSE(window->SaveLayoutAs("series"));
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(list->GetNumOptions(), options);
  EXPECT_TRUE(window->GetLayoutFiles().empty());
  EXPECT_TRUE(window->GetScoreModeFiles().empty());
  // The failed saves must not have replaced the file that stands in the folder's place.
  EXPECT_EQ(ReadText(folder), "not a folder");
}

// ---------------------------------------------------------------------------
// CSV on the real slide

TEST_F(TmaWindowTest, TheCsvOfTwoScoredGridsMatchesTheScriptInEveryEncoding)
{
  QIX_REQUIRE_TESTDATA("svs/CMU-1-Small-Region.svs");
  // The command fails both when the interpreter is missing and when the module is, and either way
  // the test is skipped, not failed.
  if (std::system("/usr/bin/python3 -c 'import openslide' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-openslide is needed";
  std::unique_ptr<qixFileImage> image = OpenImage(testdata_path.c_str());
  ASSERT_TRUE(image);
  const qixDefaultView view = image->GetDefaultView();
  const qixSize size = image->GetRawPixelDimensions();
  // Uses the image's own centre, resolution and magnification, so that core positions convert to
  // real pixels and the script can work them out from the same slide.
  MakeSlide({view.centreX, view.centreY, view.nmPerPixelX, view.nmPerPixelY, view.magnification},
            {size.width, size.height});
  // Two grids of 50 um cores, their corners placed by the test.
  const struct {
    std::int32_t columns, rows;
    // In the order top left, top right, bottom left, bottom right, as the calls below use them.
    // The corners form no exact rectangle, so centres taken from a plain regular raster would not
    // match.
    qixPointF corners[4];
  } placed[] = {{3, 2, {{-800, -1000}, {-300, -990}, {-810, -600}, {-290, -610}}},
                {2, 2, {{200, 300}, {600, 320}, {190, 700}, {610, 690}}}};
  for (const auto& p : placed) {
    qixvTmaGrid* grid = slide->array->AddGrid(p.columns, p.rows, 50000);
    const std::int32_t c = p.columns - 1, r = p.rows - 1;
    grid->SetCoreFixed(0, 0, true, p.corners[0], false);
    grid->SetCoreFixed(c, 0, true, p.corners[1], false);
    grid->SetCoreFixed(0, r, true, p.corners[2], false);
    grid->SetCoreFixed(c, r, true, p.corners[3], true);
  }
  qixvTmaGrid* second = slide->array->GetGrids()[1].get();
  // The quote in the id makes the export escape a grid name, and the hidden core below makes it
  // leave out a row.
  second->SetId("b\"2");
  second->SetCoreVisible(1, 1, false);
  slide->array->RebuildOrder();

  // Grid 1 through F keys in the default mode, grid 2 through the form.
  window->SetState(2, true);
  window->NextCore();
  window->Update(*device);
  ASSERT_EQ(window->GetTmaState(), 4);
  // Scores the cores 0, 1 and 2 with 1, 3 and 8, each key moving on to the next core.
  for (auto key : {Rocket::Core::Input::KI_F5, Rocket::Core::Input::KI_F7, Rocket::Core::Input::KI_F12})
    PressKey(key);
  window->SelectScoreMode(window->GetElement("tmaScoreBody"), "qixDefault");
  // Reuses the id "score", so the values given in the default mode and those given here share one
  // CSV column.
  ASSERT_TRUE(window->SaveScoreMode("Mixed", {{"score", "1,2,3,4,5,6,7,8"}, {"note", ""}}));
  while (Current() < 6) window->NextCore();  // the first core of the second grid
  // The first grid has 3 x 2 = 6 cores with the indices 0 to 5, so the second starts at 6. The
  // update brings the form to that core before the fields are changed.
  window->Update(*device);
  Change(window->GetFieldElements().at("note"), "a,b");
  Change(window->GetFieldElements().at("score"), "2");

  // The visible cores in export order, with their pixel centres.
  const fs::path out = qixtest::TempDir("TmaCsv");
  // Separated by tabs, since a note holds a comma and a grid id a quote.
  std::ofstream cores(out / "cores.txt");
  std::vector<qixColor> colours;
  for (const auto& grid : slide->array->GetGrids())
    for (std::int32_t r = 0; r < grid->GetRows(); ++r)
      for (std::int32_t c = 0; c < grid->GetColumns(); ++c) {
        const qixvTmaCore* core = grid->GetCore(c, r);
        // Taken before hidden cores are skipped, so there is one colour for each of the 6 + 4 = 10
        // cores. The comparison at the end walks them without skipping and would otherwise be out
        // of step.
        colours.push_back(core->state->GetAnnotation()->GetColour());
        if (core->hidden) continue;
        const qixPointF centre = core->GetCentre();
        cores << grid->GetId() << '\t' << core->rowNumber << '\t' << core->columnNumber << '\t' << centre.x << '\t'
              << centre.y;
        for (const char* field : {"score", "note"}) cores << '\t' << core->scores.Get(field);
        cores << '\n';
      }
  // Closing writes out what is still buffered; the script opens the file while this test is
  // running.
  cores.close();
  for (const char* encoding : {"local", "utf8bom", "utf8"}) {
    SCOPED_TRACE(encoding);
    saveTo = (out / (std::string(encoding) + ".csv")).c_str();
    // Calls the menu handler directly with the encoding as the item's id. The handler gets the
    // path from saveDialog, which returns saveTo, and remembers the encoding in the settings.
    window->OnMenuItem(&window->GetCsvMenu(), encoding, 0, nullptr, nullptr);
    EXPECT_EQ(settings.Get("general", "csv").GetString(true), qixString(encoding));
    // The script gets the slide, the CSV, the encoding, the list of cores and the slide's centre.
    // It answers with its exit status, and its output goes to a log that is printed if the check
    // fails.
    const std::string command = "/usr/bin/python3 '" + std::string(QIX_TEST_SOURCE_DIR) +
                                "/tests/viewer/app_unit/tma_csv_oracle.py' '" + testdata_path.string() + "' '" +
                                saveTo + "' " + encoding + " '" + (out / "cores.txt").string() + "' " +
                                std::to_string(view.centreX) + " " + std::to_string(view.centreY) + " > '" +
                                (out / "oracle.log").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(out / "oracle.log");
  }
  const std::string text = ReadText(out / "utf8.csv");
  // Each line ends with a comma before the line break, in the header as in the rows, which is why
  // the check for the quoted note below looks for one too.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "GridID,CoreY,CoreX,PhysY,PhysX,score,note,\n");
  EXPECT_NE(text.find("\"b\"\"2\","), std::string::npos) << "a quote in the grid id is doubled";
  EXPECT_NE(text.find(",2,\"a,b\",\n"), std::string::npos) << "a score with a comma is quoted";
  // Writing twice changed no core's colour.
  std::size_t i = 0;
  // Walks grids, rows and columns in the same order as the loop that filled the colours, so i
  // finds the matching entry.
  for (const auto& grid : slide->array->GetGrids())
    for (std::int32_t r = 0; r < grid->GetRows(); ++r)
      for (std::int32_t c = 0; c < grid->GetColumns(); ++c)
        EXPECT_EQ(grid->GetCore(c, r)->state->GetAnnotation()->GetColour(), colours[i++]);
  // Nor whether a core counts as scored: an empty "note" (sorted before
  // "score") added by the export would turn the scored cores red.
  slide->array->DrawCores({-1.0e9f, -1.0e9f}, true);
  // The three cores scored by function keys have a "score" but no "note", so they are the ones
  // that would change if the export left an empty note behind.
  for (std::int32_t core = 0; core < 3; ++core)
    EXPECT_EQ(slide->array->GetCoreOrder()[static_cast<std::size_t>(core)]->state->GetAnnotation()->GetColour(),
              qixColor("green"));
}

}  // namespace
