// GUI documents: loading by name from the resource folder, and showing,
// hiding and toggling them in their context.
#include "foundation/qixException.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvGuiDocument.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qixvguitest;

// Loads small RML documents through a minimal subclass of qixvGuiDocument and checks three things
// side by side: the wrapper's own visible flag, the state of the libRocket document behind it, and
// the order of the "show" and "hide" events. The fixture writes gui/panel.rml, and LoadPanel loads
// it and binds both events to the document object, whose ProcessEvent appends their types to a
// list. Tests clear that list between steps when an expectation is to cover a single Show call.
class NamedDocument final : public qixvGuiDocument {
 public:
  NamedDocument(qixLanguageManager& languages, qixSettingsManager& settings, const char* name)
      : qixvGuiDocument(languages, settings), m_name(name)
  {
  }
  void ProcessEvent(Rocket::Core::Event& event) override { events.push_back(event.GetType()); }
  qixString GetName() const override { return m_name; }
  std::vector<std::string> events;
  // Gone before the base gives up the document.
  qixvEventBindingList bindings;

 private:
  qixString m_name;
};

// Keep is a plain function with no object to write to, so the log is global and a test clears it
// before installing the hook.
std::vector<qixString> g_logged;
void Keep(const qixString& text)
{
  g_logged.push_back(text);
}

class GuiDocumentTest : public GuiContextTest {
 protected:
  void SetUp() override
  {
    GuiContextTest::SetUp();
    StartContext(200, 100);
    WriteDocument("panel", "<rml><head><style>body { position: absolute; left: 0px; top: 0px; "
                           "width: 100px; height: 50px; }</style></head><body><p id='text'>x</p></body></rml>");
  }

  // A loaded document that records its "show" and "hide" events.
  std::unique_ptr<NamedDocument> LoadPanel(const char* name = "panel")
  {
    auto document = std::make_unique<NamedDocument>(languages, settings, name);
    // Load comes first because GetDocument() supplies the element the two bindings listen on.
    // Events sent during the load itself are therefore not recorded.
    document->Load(context);
    AddEventBinding(document->bindings, document->GetDocument(), "show", document.get(), false);
    AddEventBinding(document->bindings, document->GetDocument(), "hide", document.get(), false);
    return document;
  }
};

TEST_F(GuiDocumentTest, AMissingDocumentThrowsFileErrorWithItsPathAndLogsOnce)
{
  NamedDocument missing(languages, settings, "nosuchwindow");
  const qixExceptionLogHook saved = GetExceptionLogHook();
  g_logged.clear();
  SetExceptionLogHook(&Keep);
  try {
    missing.Load(context);
    ADD_FAILURE() << "no exception";
  } catch (const qixViewException& e) {
    EXPECT_EQ(e.GetErrorCode(), 6);
    EXPECT_EQ(e.GetMessage(), (folder / "gui" / "nosuchwindow.rml").string());
  }
  // ADD_FAILURE records a failure without leaving the function, so the saved hook is put back even
  // when Load throws nothing. Otherwise Keep would go on collecting the log of later tests.
  SetExceptionLogHook(saved);
  EXPECT_EQ(g_logged.size(), 1u);
  EXPECT_EQ(missing.GetDocument(), nullptr);
  EXPECT_EQ(context->GetNumDocuments(), 0);

  // Malformed markup is refused the same way.
  WriteDocument("broken", "<rml><body><p>unclosed</body></rml>");
  // Here the body's end tag arrives while the paragraph is still open.
  NamedDocument broken(languages, settings, "broken");
  EXPECT_THROW(broken.Load(context), qixViewException);
  EXPECT_EQ(broken.GetDocument(), nullptr);
}

TEST_F(GuiDocumentTest, TogglingTwiceReturnsAndEachHidingToggleSendsShowThenHide)
{
  auto panel = LoadPanel();
  EXPECT_FALSE(panel->IsVisible());
  panel->Show(qixvGuiDocument::kToggle, false, false);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_TRUE(panel->GetDocument()->IsVisible());
  EXPECT_EQ(panel->events, (std::vector<std::string>{"show"}));
  panel->events.clear();
  panel->Show(qixvGuiDocument::kToggle, false, false);
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_FALSE(panel->GetDocument()->IsVisible());
  // The hiding toggle sends "show" as well, although the document was already visible, so a
  // listener must not take "show" alone as the final state.
  EXPECT_EQ(panel->events, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(GuiDocumentTest, HidingAModalDocumentLeavesNoModalDocument)
{
  auto panel = LoadPanel();
  panel->Show(qixvGuiDocument::kShow, false, true);
  EXPECT_TRUE(panel->GetDocument()->IsModal());
  panel->Show(qixvGuiDocument::kHide, false, false);
  // Hiding was called with the modal argument false, so the modal state has to end with the hiding
  // itself. The loop asks every document of the context, not just the panel.
  for (int i = 0; i < context->GetNumDocuments(); ++i) EXPECT_FALSE(context->GetDocument(i)->IsModal());
  // The focus may go elsewhere again.
  WriteDocument("other", "<rml><body><input id='field' type='text'/></body></rml>");
  auto other = LoadPanel("other");
  other->Show(qixvGuiDocument::kShow, false, false);
  // libRocket refuses the focus to an ordinary document while a modal one holds it, so focus
  // inside "other" shows that the hidden panel no longer blocks it.
  EXPECT_TRUE(other->GetDocument()->Contains(context->GetFocusElement()));
}

TEST_F(GuiDocumentTest, ModeThreeAppliesTheStateAgain)
{
  auto panel = LoadPanel();
  panel->Show(qixvGuiDocument::kShow, false, false);
  panel->events.clear();
  panel->Show(3, false, false);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_TRUE(panel->GetDocument()->IsVisible());
  // Mode 3 keeps the visible flag but still goes through the showing again, hence a fresh "show"
  // for a document that was already open.
  EXPECT_EQ(panel->events, (std::vector<std::string>{"show"}));

  panel->Show(qixvGuiDocument::kHide, false, false);
  panel->events.clear();
  panel->Show(3, false, false);
  EXPECT_FALSE(panel->IsVisible());
  // For a hidden document the repeated state gives the same pair of events as a hiding toggle.
  EXPECT_EQ(panel->events, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(GuiDocumentTest, HoverFollowsTheDocumentThatAppearsUnderThePointer)
{
  auto panel = LoadPanel();
  context->Update();
  // The point (20, 20) lies inside the panel's 100 x 50 box at the origin, but the panel is still
  // hidden. No further mouse move follows, so both later hover changes must come from Show.
  context->ProcessMouseMove(20, 20, 0);
  EXPECT_FALSE(panel->GetDocument()->Contains(context->GetHoverElement()));
  panel->Show(qixvGuiDocument::kShow, false, false);
  EXPECT_TRUE(panel->GetDocument()->Contains(context->GetHoverElement()));
  panel->Show(qixvGuiDocument::kHide, false, false);
  EXPECT_FALSE(panel->GetDocument()->Contains(context->GetHoverElement()));
}

}  // namespace
