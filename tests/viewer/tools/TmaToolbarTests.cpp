// The TMA toolbar and core menu in a GUI context: the buttons and their
// states by the window's state, "left" and "right" stepping through the
// cores with wrap-around, "up" and "export", and the core menu's entries as
// shown for a target.
#include "rocket/Core/Element.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "tests/viewer/tools/TmaTestSupport.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvViewTools.h"
#include "viewer/tools/qixvTmaCoreMenu.h"
#include "viewer/tools/qixvTmaToolbar.h"

namespace {

// Plays the window for the toolbar: answers with the state a test has set and records what the
// toolbar asks for.
class Host final : public qixvTmaToolbarHost {
 public:
  std::int32_t GetTmaState() const override { return state; }
  // Records the request without applying it, so a click does not change the state the toolbar
  // sees; the test has to set it.
  void SetTmaState(std::int32_t s, bool) override { states.push_back(s); }
  qixvTmaArray* GetTmaArray() override { return array; }
  qixvToolManager* GetToolManager() override { return tools; }
  // Steps by sending key 70 to the current tool. If no region is selected afterwards (-1), it does
  // so once more, and the loop's limit of two ends it when there is nothing to select.
  void NextCore() override
  {
    ++nexts;
    for (int i = 0; i < 2; ++i) {
      tools->GetCurrentTool()->OnKey(1, 70, 0);
      tools->GetCurrentTool()->OnKey(2, 70, 0);
      if (tools->subRegions.GetSelected() != -1) break;
    }
  }
  void ShowExportMenu(std::int32_t x, std::int32_t y) override { exportAt = {x, y}; }

  std::int32_t state = 1;
  std::vector<std::int32_t> states;
  qixvTmaArray* array = nullptr;
  qixvToolManager* tools = nullptr;
  int nexts = 0;
  qixPoint exportAt{-1, -1};
};

class TmaToolbarTest : public qixvguitest::MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(600, 300);
    document = context->LoadDocumentFromMemory("<rml><body><div id='strip'></div></body></rml>");
    ASSERT_NE(document, nullptr);
    document->Show(Rocket::Core::ElementDocument::NONE);
    tools = std::make_unique<qixvToolManager>(qixvViewToolFactory(nullptr));
    tools->SetActiveDocument(&slide.document);
    tools->SetPointerDocument(&slide.document);
    // Has to come before a test adds grids, as the set passes its core regions to this manager.
    slide.array->SetToolManager(tools.get());
    host.array = slide.array.get();
    host.tools = tools.get();
    toolbar = std::make_unique<qixvTmaToolbar>(nullptr, host);
    toolbar->Create(document->GetElementById("strip"));
  }
  // Toolbar and menu go first, while the document and the tools they work with still exist. The
  // set goes before the tool manager it was given.
  void ReleaseMenus() override
  {
    toolbar.reset();
    menu.reset();
    slide.array.reset();
    tools.reset();
    // Loading the document gave the fixture a reference, which is given back here. The pointer is
    // null if SetUp stopped before or at the load.
    if (document != nullptr) document->RemoveReference();
    document = nullptr;
  }
  // As the GUI delivers a click on the button.
  void ClickButton(const char* id)
  {
    // The event is sent to the element whether or not the button is enabled, so a test can check
    // that a disabled one does nothing.
    toolbar->FindButton(id)->element->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  }

  tmatest::Slide slide;
  Host host;
  std::unique_ptr<qixvToolManager> tools;
  std::unique_ptr<qixvTmaToolbar> toolbar;
  std::unique_ptr<qixvTmaCoreMenu> menu;
  Rocket::Core::ElementDocument* document = nullptr;
};

TEST_F(TmaToolbarTest, FourButtonsAndTheProgressElementFollowTheWindowsState)
{
  Rocket::Core::Element* strip = toolbar->GetToolbarElement();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(toolbar->GetButtons().size(), 4u);
  // 28 for each of the four buttons and 4 on top, 116 in all.
  EXPECT_EQ(toolbar->GetTotalWidth(), 4 + 4 * 28);
  ASSERT_NE(document->GetElementById("tmaProgress"), nullptr);
  EXPECT_EQ(document->GetElementById("tmaProgress")->GetParentNode(), strip);
  EXPECT_EQ(qixString(toolbar->FindButton("left")->element->GetAttribute<Rocket::Core::String>("tooltip", "")),
            "[TmaPrev]");
  struct Row {
    std::int32_t state;
    bool up, left, right, exportButton;
  };
  // State 1 disables all four buttons and state 4 enables them all. State 2 allows "up" and
  // "right", while 3 and -1 leave just "up".
  for (const Row& row : {Row{1, false, false, false, false}, Row{2, true, false, true, false},
                         Row{3, true, false, false, false}, Row{4, true, true, true, true},
                         Row{-1, true, false, false, false}}) {
    host.state = row.state;
    // The host does not announce a change of state, so the toolbar has to be refreshed after every
    // one.
    toolbar->Refresh();
    EXPECT_EQ(toolbar->FindButton("up")->enabled, row.up) << row.state;
    EXPECT_EQ(toolbar->FindButton("left")->enabled, row.left) << row.state;
    EXPECT_EQ(toolbar->FindButton("right")->enabled, row.right) << row.state;
    EXPECT_EQ(toolbar->FindButton("export")->enabled, row.exportButton) << row.state;
  }
  // "up": scoring and layout go back to editing, editing to the start; a
  // disabled button does nothing.
  host.state = 4;
  toolbar->Refresh();
  ClickButton("up");
  host.state = 2;
  toolbar->Refresh();
  ClickButton("up");
  host.state = 1;
  toolbar->Refresh();
  ClickButton("up");
  // Three clicks but two requests: state 4 asks for 2, state 2 asks for 1, and in state 1 the
  // button is disabled.
  EXPECT_EQ(host.states, (std::vector<std::int32_t>{2, 1}));
  host.state = 4;
  toolbar->Refresh();
  ClickButton("export");
  const Rocket::Core::Vector2f at = toolbar->FindButton("export")->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  EXPECT_EQ(host.exportAt.x, static_cast<int>(at.x));
  // The menu opens 34 pixels below the button's top edge and level with its left one: a button at
  // (60, 10) gives (60, 44).
  EXPECT_EQ(host.exportAt.y, static_cast<int>(at.y) + 34);
}

TEST_F(TmaToolbarTest, LeftAndRightStepThroughTheCoresAndWrapAroundBothEnds)
{
  // Three columns and one row, so the core regions have the indices 0, 1 and 2.
  slide.array->AddGrid(3, 1, tmatest::kRadiusNm);
  ASSERT_EQ(tools->subRegions.GetRegions().size(), 3u) << "the core regions reach the tool manager";
  host.state = 4;
  toolbar->Refresh();
  std::vector<std::int32_t> seen;
  // One click more than there are cores, so the last has to wrap from 2 to 0.
  for (int i = 0; i < 4; ++i) {
    ClickButton("right");
    seen.push_back(tools->subRegions.GetSelected());
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 0}));
  seen.clear();
  // Starts from region 0, where the loop above ended, so the first click already wraps, to 2.
  for (int i = 0; i < 2; ++i) {
    ClickButton("left");
    seen.push_back(tools->subRegions.GetSelected());
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 1})) << "past the first core to the last";
  // Six clicks, but NextCore ran for the four on "right"; "left" steps without it.
  EXPECT_EQ(host.nexts, 4);
}

TEST_F(TmaToolbarTest, TheCoreMenuMakesItsSixEntriesAndShowsThoseOfItsTarget)
{
  menu = std::make_unique<qixvTmaCoreMenu>(nullptr);
  menu->CreateAsRoot(context);
  qixvTmaGrid* grid = slide.array->AddGrid(3, 3, tmatest::kRadiusNm);
  menu->target.grid = grid;
  // There is no TMA tool here to fill the target on a right click, so the test does it by hand.
  menu->target.coreState = grid->GetCore(1, 1)->state.get();
  menu->target.column = 1;
  menu->target.row = 1;
  menu->target.unlockable = true;
  menu->Show(10, 10, qixvMenuHandle::kModal);
  // All six entries exist whatever the target is; those that do not apply are made invisible, not
  // left out.
  ASSERT_EQ(menu->GetItems().size(), 6u);
  std::vector<std::string> visible;
  for (const qixvMenuItem& item : menu->GetItems())
    if (item.visible) visible.push_back(item.id);
  EXPECT_EQ(visible, (std::vector<std::string>{"hidecore", "unlockcore"}));
  EXPECT_NE(menu->FindItem("setblockid")->markup.find("[TmaSetBlockID]"), std::string::npos);
  EXPECT_NE(menu->FindItem("deletesection")->markup.find("tmadelete"), std::string::npos);
  menu->Close();
  // Without a core state the target means the outline. The unlockable flag is still set from
  // before, yet "unlockcore" must not appear.
  menu->target.coreState = nullptr;
  menu->target.column = menu->target.row = 0;
  // Visibility is worked out when the menu is shown, so a changed target needs a new Show.
  menu->Show(10, 10, qixvMenuHandle::kModal);
  visible.clear();
  for (const qixvMenuItem& item : menu->GetItems())
    if (item.visible) visible.push_back(item.id);
  // A vector this time, so the order of the entries in the menu counts too.
  EXPECT_EQ(visible, (std::vector<std::string>{"setblockid", "deletesection"}));
  menu->Close();
}

}  // namespace
