// The toolbar base: buttons made or adopted, their events, and the enabled,
// shown, selected and icon-variant states.
#include "foundation/qixException.h"
#include "rocket/Core/Event.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/gui/qixvWindowToolbar.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

// The smallest concrete toolbar: it records the events it hears, and buttonClass lets a test
// choose the extra class for made buttons. UpdateButtons does nothing, so button states change
// only through the calls a test makes.
class TestToolbar final : public qixvWindowToolbar {
 public:
  TestToolbar() : qixvWindowToolbar(nullptr) {}
  void ProcessEvent(Rocket::Core::Event& event) override
  {
    // Records "type id" with the current element, the one whose listener is running. A click that
    // starts on the icon inside a button is therefore still noted under the button's id.
    events.push_back(event.GetType() + " " + event.GetCurrentElement()->GetId());
  }
  void UpdateButtons() override {}
  qixString GetButtonClass() const override { return buttonClass; }

  qixString buttonClass;
  std::vector<std::string> events;
};

class WindowToolbarTest : public MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(400, 100);
    // "btwritten" stands in the markup before the toolbar exists, for the tests of elements that
    // the toolbar did not make itself.
    document = context->LoadDocumentFromMemory(
        "<rml><body><div id='strip'><div id='btwritten' class='toolbarButton'></div></div></body></rml>");
    ASSERT_NE(document, nullptr);
    document->Show(Rocket::Core::ElementDocument::NONE);
    toolbar = std::make_unique<TestToolbar>();
    toolbar->Create(document->GetElementById("strip"));
    ASSERT_NE(toolbar->GetToolbarElement(), nullptr);
    parent = toolbar->GetToolbarElement();
  }

  // The toolbar goes first, since it keeps pointers to elements of the document. The document may
  // be null when SetUp stopped early; otherwise the reference obtained by loading it is given back
  // here.
  void ReleaseMenus() override
  {
    toolbar.reset();
    if (document != nullptr) document->RemoveReference();
    document = nullptr;
  }

  // Counts by walking all div elements, because GetElementById returns a single match and would
  // not reveal a duplicate id.
  int Count(const char* id) const
  {
    int n = 0;
    Rocket::Core::ElementList all;
    document->GetElementsByTagName(all, "div");
    for (Rocket::Core::Element* e : all) n += e->GetId() == id ? 1 : 0;
    return n;
  }

  Rocket::Core::ElementDocument* document = nullptr;
  std::unique_ptr<TestToolbar> toolbar;
  // Not owned: it belongs to the document and is invalid once that is released.
  Rocket::Core::Element* parent = nullptr;
};

TEST_F(WindowToolbarTest, AddButtonMakesTheElementOnceAndHearsItsMouse)
{
  // An empty toolbar already has a width of 4.
  EXPECT_EQ(toolbar->GetTotalWidth(), 4);
  EXPECT_EQ(parent->GetId(), "toolbar");
  // AddButton returns true when it registers a new button and false when the id is already known.
  ASSERT_TRUE(toolbar->AddButton(parent, "btopen", 28, {{"[BrowseOpenFile]", "systemOpen"}}));
  Rocket::Core::Element* button = document->GetElementById("btopen");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetParentNode(), parent);
  EXPECT_EQ(button->GetTagName(), "div");
  EXPECT_EQ(button->GetClassNames(), "toolbarButton");
  EXPECT_EQ(button->GetAttribute("tooltip", ""), "[BrowseOpenFile]");
  ASSERT_EQ(button->GetNumChildren(), 1);
  EXPECT_TRUE(button->GetChild(0)->IsClassSet("toolbarButtonIcon"));
  EXPECT_TRUE(button->GetChild(0)->IsClassSet("systemOpen"));
  // Both spellings must give the same button: the lookup ignores case.
  EXPECT_EQ(toolbar->FindButton("BTOPEN"), toolbar->FindButton("btopen"));
  EXPECT_EQ(toolbar->FindButton("btopen")->width, 28);

  // Again: no second element, shown again.
  toolbar->SetButtonVisible(*toolbar->FindButton("btopen"), false);
  EXPECT_EQ(Property(button, "display"), "none");
  // The second call only shows the hidden button again. Its tooltip and icon are dropped, so the
  // first variant is still "systemOpen" below.
  EXPECT_FALSE(toolbar->AddButton(parent, "btopen", 40, {{"[Other]", "other"}}));
  EXPECT_EQ(Count("btopen"), 1);
  EXPECT_EQ(Property(button, "display"), "inline-block");
  EXPECT_EQ(toolbar->FindButton("btopen")->variants.front().iconClass, "systemOpen");

  // Five types are sent but four are expected: "mousedown" is not among the events the toolbar
  // listens for.
  for (const char* type : {"click", "dblclick", "mouseover", "mouseout", "mousedown"})
    button->DispatchEvent(type, Rocket::Core::Dictionary(), true);
  EXPECT_EQ(toolbar->events,
            (std::vector<std::string>{"click btopen", "dblclick btopen", "mouseover btopen", "mouseout btopen"}));

  // A button needs at least one variant and a parent. The second call passes a valid variant, so
  // the null parent alone must cause the exception.
  EXPECT_THROW(toolbar->AddButton(parent, "btnone", 28, {}), qixViewException);
  EXPECT_THROW(toolbar->AddButton(nullptr, "btnone", 28, {{"", "x"}}), qixViewException);
}

TEST_F(WindowToolbarTest, ButtonsWrittenInTheDocumentAreAdoptedAsTheyAre)
{
  toolbar->buttonClass = "gtoolbarentry";
  // The id already exists in the document, so the element is taken over with its classes and
  // attributes untouched. The call still returns true, because the toolbar did not know the button
  // before.
  ASSERT_TRUE(toolbar->AddButton(document->GetElementById("strip"), "btwritten", 30, {{"[Tip]", "export"}}));
  Rocket::Core::Element* written = document->GetElementById("btwritten");
  EXPECT_EQ(toolbar->FindButton("btwritten")->element, written);
  EXPECT_EQ(written->GetClassNames(), "toolbarButton");
  EXPECT_FALSE(written->HasAttribute("tooltip"));
  // Without an icon element only the pseudo-class and tooltip change.
  toolbar->SetButtonEnabled(*toolbar->FindButton("btwritten"), false);
  EXPECT_TRUE(written->IsPseudoClassSet("disabled"));
  EXPECT_EQ(written->GetNumChildren(), 0);
  // Made buttons carry the toolbar's extra class.
  toolbar->AddButton(parent, "btmade", 28, {{"[Tip]", "export"}});
  EXPECT_EQ(document->GetElementById("btmade")->GetClassNames(), "toolbarButton gtoolbarentry");
}

TEST_F(WindowToolbarTest, EnabledVariantAndSelectedStates)
{
  toolbar->AddButton(parent, "btopen", 28, {{"[BrowseOpenFile]", "systemOpen"}, {"[CloseFile]", "systemClose"}});
  qixvToolbarButton& button = *toolbar->FindButton("btopen");
  Rocket::Core::Element* icon = button.element->GetChild(0);

  toolbar->SetButtonEnabled(button, false);
  EXPECT_TRUE(button.element->IsPseudoClassSet("disabled"));
  // The icon's disabled look is the class of the current variant with "Disabled" appended:
  // "systemOpen" becomes "systemOpenDisabled".
  EXPECT_EQ(icon->GetClassNames(), "toolbarButtonIcon systemOpenDisabled");
  toolbar->SetButtonEnabled(button, true);
  EXPECT_FALSE(button.element->IsPseudoClassSet("disabled"));
  EXPECT_EQ(icon->GetClassNames(), "toolbarButtonIcon systemOpen");

  toolbar->SetButtonIcon(button, 1);
  EXPECT_EQ(button.iconIndex, 1);
  EXPECT_EQ(button.element->GetAttribute("tooltip", ""), "[CloseFile]");
  EXPECT_EQ(icon->GetClassNames(), "toolbarButtonIcon systemClose");
  // Disabled keeps the current variant; switching shows it without suffix.
  toolbar->SetButtonEnabled(button, false);
  EXPECT_EQ(icon->GetClassNames(), "toolbarButtonIcon systemCloseDisabled");
  // A foreign class makes any rewriting of the icon visible: it must survive setting the index
  // already in use and disappear on a real switch.
  icon->SetClassNames("toolbarButtonIcon marker");
  toolbar->SetButtonIcon(button, 1);  // the same index changes nothing
  EXPECT_EQ(icon->GetClassNames(), "toolbarButtonIcon marker");
  toolbar->SetButtonIcon(button, 0);
  EXPECT_EQ(icon->GetClassNames(), "toolbarButtonIcon systemOpen");
  // Two variants allow the indices 0 and 1; 7 is ignored and the button keeps 0.
  toolbar->SetButtonIcon(button, 7);  // no such variant
  EXPECT_EQ(button.iconIndex, 0);

  toolbar->SetButtonSelected("btopen", true);
  EXPECT_TRUE(button.element->IsClassSet("selected"));
  // An id that was never added is accepted and does nothing.
  toolbar->SetButtonSelected("neverAdded", true);
  toolbar->SetButtonSelected(button, false);
  EXPECT_FALSE(button.element->IsClassSet("selected"));

  // The result tells whether the visibility changed: true for the first call, false for the
  // repeated one.
  EXPECT_TRUE(toolbar->SetButtonVisible(button, false));
  EXPECT_FALSE(toolbar->SetButtonVisible(button, false));
}

TEST_F(WindowToolbarTest, WidgetButtonsHoldATextPart)
{
  // An empty icon class makes no icon element, so the text part is the only child. With a class,
  // as for "btfocus" below, the icon comes first and the text second.
  ASSERT_TRUE(toolbar->AddWidgetButton(parent, "btlens", {{"[Lens]", ""}}));
  Rocket::Core::Element* button = document->GetElementById("btlens");
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->GetNumChildren(), 1);
  EXPECT_EQ(button->GetChild(0)->GetId(), "toolbarwidgettext");
  EXPECT_TRUE(button->GetChild(0)->IsClassSet("toolbarwidgettext"));
  // Unlike AddButton, the widget variant does not turn its text into a tooltip. It takes no width
  // either; each such button gets 28.
  EXPECT_FALSE(button->HasAttribute("tooltip"));
  EXPECT_EQ(toolbar->FindButton("btlens")->width, 28);

  ASSERT_TRUE(toolbar->AddWidgetButton(parent, "btfocus", {{"[Focus]", "focusIcon"}}));
  Rocket::Core::Element* focus = document->GetElementById("btfocus");
  ASSERT_EQ(focus->GetNumChildren(), 2);
  EXPECT_TRUE(focus->GetChild(0)->IsClassSet("focusIcon"));

  EXPECT_FALSE(toolbar->AddWidgetButton(parent, "btlens", {{"[Lens]", ""}}));
  // AddWidgetButton does not adopt written elements: an id already present in the document gives
  // false, where AddButton would take the element over.
  EXPECT_FALSE(toolbar->AddWidgetButton(document->GetElementById("strip"), "btwritten", {{"[W]", ""}}));
  for (const char* type : {"click", "dblclick", "mouseover"})
    button->DispatchEvent(type, Rocket::Core::Dictionary(), true);
  // Widget buttons hear clicks and double clicks but not "mouseover", which ordinary buttons do
  // report.
  EXPECT_EQ(toolbar->events, (std::vector<std::string>{"click btlens", "dblclick btlens"}));
}

}  // namespace
