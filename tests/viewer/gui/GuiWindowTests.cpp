// GUI windows: the frame's load, the stored open state, the collapsible
// panels and their stored states, and the frame's bindings.
#include "foundation/qixException.h"
#include "rocket/Core/ElementUtilities.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

const char* const kGuiWindowSection = "windows\\test";

const char* const kPanels =
    "<cpanel id='first'><div id='cpaneltitle'>First</div><div id='cpanelcontents'>1</div></cpanel>"
    "<cpanel id='second' expanded=''><div id='cpaneltitle'><div class='cpanelarrow'></div>Second</div>"
    "<div id='cpanelcontents'>2</div></cpanel>"
    "<cpanel id='quiet' nosavestate=''><div id='cpaneltitle'>Quiet</div><div id='cpanelcontents'>3</div></cpanel>"
    "<cpanel><div id='cpaneltitle'>Anonymous</div><div id='cpanelcontents'>4</div></cpanel>"
    "<cpanel id='fixed'><div id='cpaneltitle'>Fixed</div><div id='cpanelcontents'>5</div></cpanel>"
    "<input id='field' type='text'/>";

class GuiWindowTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartContext(1000, 700);
    WriteDocument("test", FrameDocument(kPanels, kAllHandles));
  }

  std::unique_ptr<TestWindow> LoadWindow()
  {
    auto window = std::make_unique<TestWindow>(settings, languages, "test");
    window->Load(context);
    return window;
  }

  static Element* Title(TestWindow& window, const char* panel)
  {
    return qixvGui::FindDescendantById(window.GetDocument()->GetElementById(panel), "cpaneltitle");
  }
  static bool Open(TestWindow& window, const char* panel)
  {
    Element* contents = qixvGui::FindDescendantById(window.GetDocument()->GetElementById(panel), "cpanelcontents");
    return Title(window, panel)->IsPseudoClassSet("expanded") && contents->GetProperty("display")->IsKeyword("block");
  }
  static void ClickWith(Element* element, int button)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", button);
    element->DispatchEvent("click", parameters, true);
  }
};

TEST_F(GuiWindowTest, TheStoredOpenStateDecidesTheNextStart)
{
  // Never stored: hidden.
  auto first = LoadWindow();
  EXPECT_FALSE(first->IsVisible());
  EXPECT_FALSE(first->GetDocument()->IsVisible());

  // Stored open: shown at load, without writing it again.
  settings.Put(kGuiWindowSection, "visible", true);
  const int writes = settings.writes;
  auto opened = LoadWindow();
  EXPECT_TRUE(opened->IsVisible());
  EXPECT_TRUE(opened->GetDocument()->IsVisible());
  EXPECT_EQ(settings.Get(kGuiWindowSection, "visible").GetBool(), true);

  // Hidden by code without storing: opens again at the next start.
  opened->Show(qixvGuiDocument::kHide, false, false);
  EXPECT_TRUE(LoadWindow()->IsVisible());

  // Closed by its close button: stays closed.
  opened->Show(qixvGuiDocument::kShow, false, false);
  opened->GetDocument()->GetElementById("closeWindow")->Click();
  EXPECT_FALSE(opened->IsVisible());
  EXPECT_FALSE(settings.Get(kGuiWindowSection, "visible").GetBool());
  EXPECT_GT(settings.writes, writes);
  EXPECT_FALSE(LoadWindow()->IsVisible());
}

TEST_F(GuiWindowTest, TheTitleIsFilledAndTheIconChosen)
{
  auto window = LoadWindow();
  EXPECT_EQ(window->GetDocument()->GetElementById("title")->GetInnerRML(), "Test window");
  EXPECT_EQ(window->GetContent(), window->GetDocument()->GetElementById("content"));
  window->SetIcon("settings big");
  EXPECT_TRUE(window->GetDocument()->GetElementById("icon")->IsClassSet("settings"));
  EXPECT_EQ(window->GetDocument()->GetElementById("icon")->GetClassNames(), "settings big");
}

TEST_F(GuiWindowTest, ADoubleClickOnTheIconClosesOnlyWithAVisibleCloseButton)
{
  auto window = LoadWindow();
  window->Show(qixvGuiDocument::kShow, true, false);
  window->GetDocument()->GetElementById("icon")->DispatchEvent("dblclick", Rocket::Core::Dictionary());
  EXPECT_FALSE(window->IsVisible());
  EXPECT_FALSE(settings.Get(kGuiWindowSection, "visible").GetBool());

  WriteDocument("test", FrameDocument(kPanels, kAllHandles, "#closeWindow { display: none; }"));
  auto noClose = LoadWindow();
  noClose->Show(qixvGuiDocument::kShow, true, false);
  Element* icon = noClose->GetDocument()->GetElementById("icon");
  icon->DispatchEvent("dblclick", Rocket::Core::Dictionary());
  EXPECT_TRUE(noClose->IsVisible());
  EXPECT_EQ(noClose->Heard(icon, "dblclick"), 0);
}

TEST_F(GuiWindowTest, PanelsTakeTheirStoredOrInitialStateAndStoreTheirIds)
{
  settings.Put(kGuiWindowSection, "fixed.expanded", true);
  auto window = LoadWindow();
  EXPECT_FALSE(Title(*window, "first")->IsPseudoClassSet("expanded"));
  EXPECT_FALSE(settings.Has(kGuiWindowSection, "first.expanded"));
  // "expanded" without a stored state: open, and stored.
  EXPECT_TRUE(Open(*window, "second"));
  EXPECT_TRUE(settings.Get(kGuiWindowSection, "second.expanded").GetBool());
  EXPECT_TRUE(Open(*window, "fixed"));
  EXPECT_EQ(window->GetPanels().size(), 5u);
}

TEST_F(GuiWindowTest, ALeftClickTogglesOnlyThatPanelOtherClicksDoNothing)
{
  auto window = LoadWindow();
  Element* first = Title(*window, "first");
  ClickWith(first, 1);
  EXPECT_FALSE(first->IsPseudoClassSet("expanded"));
  EXPECT_FALSE(settings.Has(kGuiWindowSection, "first.expanded"));

  ClickWith(first, 0);
  EXPECT_TRUE(Open(*window, "first"));
  EXPECT_TRUE(settings.Get(kGuiWindowSection, "first.expanded").GetBool());
  EXPECT_TRUE(Open(*window, "second"));
  EXPECT_FALSE(Title(*window, "quiet")->IsPseudoClassSet("expanded"));
  ClickWith(first, 0);
  EXPECT_FALSE(Open(*window, "first"));
  EXPECT_FALSE(settings.Get(kGuiWindowSection, "first.expanded").GetBool());

  // No state stored for "nosavestate" or a panel without id.
  ClickWith(Title(*window, "quiet"), 0);
  EXPECT_TRUE(Open(*window, "quiet"));
  EXPECT_FALSE(settings.Has(kGuiWindowSection, "quiet.expanded"));
  Element* anonymous = window->GetPanels()[3];
  ClickWith(qixvGui::FindDescendantById(anonymous, "cpaneltitle"), 0);
  EXPECT_TRUE(qixvGui::FindDescendantById(anonymous, "cpaneltitle")->IsPseudoClassSet("expanded"));
  EXPECT_FALSE(settings.Has(kGuiWindowSection, ".expanded"));

  // A title marked "nothing" ignores clicks.
  Element* second = Title(*window, "second");
  second->SetPseudoClass("nothing", true);
  ClickWith(second, 0);
  EXPECT_TRUE(Open(*window, "second"));
}

TEST_F(GuiWindowTest, BindingTheFrameAgainLeavesOneBindingAndOneArrowEach)
{
  auto window = LoadWindow();
  window->BindFrameEvents();
  window->BindFrameEvents();
  for (const char* panel : {"first", "second", "quiet", "fixed"}) {
    Rocket::Core::ElementList arrows;
    Title(*window, panel)->GetElementsByClassName(arrows, "cpanelarrow");
    EXPECT_EQ(arrows.size(), 1u) << panel;
    EXPECT_EQ(Title(*window, panel)->GetChild(0), arrows[0]) << panel;
  }
  Element* first = Title(*window, "first");
  ClickWith(first, 0);
  EXPECT_EQ(window->Heard(first, "click"), 1);
  EXPECT_EQ(window->Heard(window->GetDocument(), "click"), 1);
  EXPECT_TRUE(Open(*window, "first"));
  Element* field = window->GetDocument()->GetElementById("field");
  field->DispatchEvent("change", Rocket::Core::Dictionary());
  EXPECT_EQ(window->Heard(field, "change"), 1);
  Element* close = window->GetDocument()->GetElementById("closeWindow");
  close->Click();
  EXPECT_EQ(window->Heard(close, "click"), 1);
}

TEST_F(GuiWindowTest, ARebuiltContentIsBoundAfreshWithoutTheRemovedElements)
{
  auto window = LoadWindow();
  Element* content = window->GetContent();
  Element* first = window->GetDocument()->GetElementById("first");
  window->AddEventListener(Title(*window, "first"), "mousedown", false);
  window->RemoveBindingsWithin(first);
  content->RemoveChild(first);
  EXPECT_EQ(window->GetPanels().size(), 4u);
  // The rest goes too; what is removed is released at the next update, and
  // nothing may refer to it after.
  window->RemoveBindingsWithin(content);
  content->SetInnerRML("<cpanel id='rebuilt'><div id='cpaneltitle'>New</div><div id='cpanelcontents'>n</div></cpanel>");
  context->Update();
  window->BindFrameEvents();
  ASSERT_EQ(window->GetPanels().size(), 1u);
  ClickWith(Title(*window, "rebuilt"), 0);
  EXPECT_TRUE(Open(*window, "rebuilt"));
  EXPECT_TRUE(settings.Get(kGuiWindowSection, "rebuilt.expanded").GetBool());
}

// Elements removed with their bindings left (the frame's "change" of an
// input, a window binding, a panel): once the UI library releases them, the
// window holds nothing of them, and unbinding, rebinding and going away
// never reach them.
TEST_F(GuiWindowTest, AnElementReleasedWithBindingsLeftTakesThemAlong)
{
  auto window = LoadWindow();
  Element* content = window->GetContent();
  Element* first = window->GetDocument()->GetElementById("first");
  window->AddEventListener(Title(*window, "first"), "mousedown", false);
  window->AddEventListener(content, "mousedown", false);
  ASSERT_EQ(window->WindowBindingCount(), 2u);
  content->RemoveChild(first);
  content->RemoveChild(window->GetDocument()->GetElementById("field"));
  EXPECT_EQ(window->GetPanels().size(), 5u) << "held until released";
  context->Update();
  EXPECT_EQ(window->WindowBindingCount(), 1u);
  EXPECT_EQ(window->GetPanels().size(), 4u);
  window->RemoveBindingsWithin(content);
  EXPECT_EQ(window->WindowBindingCount(), 0u);
  window->BindFrameEvents();
  ClickWith(Title(*window, "second"), 0);
  EXPECT_FALSE(Open(*window, "second"));
  window.reset();
}

TEST_F(GuiWindowTest, ADocumentWithoutItsFrameIsRefusedWithThePathAndTheMissingId)
{
  for (const char* missing : {"content", "head", "title_bar"}) {
    SCOPED_TRACE(missing);
    std::string rml = FrameDocument("", "");
    const std::string id = std::string("id='") + missing + "'";
    rml.replace(rml.find(id), id.size(), "id='other'");
    WriteDocument("test", rml);
    TestWindow window(settings, languages, "test");
    try {
      window.Load(context);
      ADD_FAILURE() << "no exception";
    } catch (const qixViewException& e) {
      EXPECT_EQ(e.GetErrorCode(), 6);
      EXPECT_NE(e.GetMessage().find((folder / "gui" / "test.rml").string()), std::string::npos);
      EXPECT_NE(e.GetMessage().find(std::string("'") + missing + "'"), std::string::npos);
    }
    EXPECT_EQ(window.GetDocument(), nullptr);
    context->Update();
    EXPECT_EQ(context->GetNumDocuments(), 0);
  }
}

TEST_F(GuiWindowTest, AWindowGoingAwayDetachesFromItsStillLoadedDocument)
{
  Element* title = nullptr;
  Rocket::Core::ElementDocument* document = nullptr;
  {
    auto window = LoadWindow();
    document = window->GetDocument();
    document->AddReference();
    title = Title(*window, "first");
  }
  // Without the window's bindings the click reaches nobody.
  ClickWith(title, 0);
  EXPECT_FALSE(title->IsPseudoClassSet("expanded"));
  document->RemoveReference();
}

}  // namespace

namespace {

// Every drop-down list the GUI's own documents hold, each document loaded
// with its own sheets from the shipped folder: the list has a box to be
// seen in (an opaque background and a border) and its opened list lies on
// an opaque box, so that its options do not show through over what lies
// below (the column editor's, the export window's and the annotation size
// window's lists opened as bare text over the window).
TEST_F(GuiContextTest, EveryDropDownListOfTheShippedDocumentsIsDrawnInABox)
{
  namespace fs = std::filesystem;
  const fs::path gui = fs::path(QIX_TEST_SOURCE_DIR) / "gui";
  for (const auto& entry : fs::directory_iterator(gui))
    fs::copy(entry.path(), folder / "gui" / entry.path().filename(), fs::copy_options::overwrite_existing);
  StartContext(1280, 800);
  int lists = 0;
  for (const auto& entry : fs::directory_iterator(folder / "gui")) {
    if (entry.path().extension() != ".rml") continue;
    Rocket::Core::ElementDocument* document = context->LoadDocument((folder / "gui" / entry.path().filename()).string());
    if (document == nullptr) continue;
    document->Show();
    context->Update();
    Rocket::Core::ElementList selects;
    document->GetElementsByTagName(selects, "select");
    for (Rocket::Core::Element* select : selects) {
      SCOPED_TRACE(entry.path().filename().string() + " #" + std::string(select->GetId()));
      ++lists;
      EXPECT_EQ(select->GetComputedValues().background_color.alpha, 255);
      EXPECT_GT(select->GetComputedValues().border_width[0], 0.0f);
      Rocket::Core::Element* box = SelectBoxOf(select);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->GetComputedValues().background_color.alpha, 255);
    }
    context->UnloadDocument(document);
    document->RemoveReference();
  }
  // The browser's search form, the settings, the TMA window, the export
  // window and the annotation size window hold them.
  EXPECT_GE(lists, 10);
}

}  // namespace
