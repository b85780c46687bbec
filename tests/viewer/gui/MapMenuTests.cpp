// The overview map's menu: which entries each state shows and ticks, in the
// map pane's mode and in the small map's mode.
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvMapMenu.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

// Opens the menu for chosen map states and compares the visible entries, dividers included and in
// order, and their ticks. A menu reads its state through the pointer it was built with or, when
// that is null, from the state it holds itself. The state has to be set before Show, which brings
// the entries up to date.
class MapMenuTest : public MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(1000, 900);
  }
  // Drops the menus explicitly because they were created in the base fixture's context; the
  // member's own destructor would run only after TearDown.
  void ReleaseMenus() override { menus.clear(); }

  qixvMapMenu& Make(const qixvMapMenuState* state, bool documentMode)
  {
    menus.push_back(std::make_unique<qixvMapMenu>(&listener, state, documentMode));
    menus.back()->CreateAsRoot(context);
    // The reference stays valid when the vector grows, since only the owning pointers move.
    return *menus.back();
  }

  RecordingMenuListener listener;
  std::vector<std::unique_ptr<qixvMapMenu>> menus;
};

TEST_F(MapMenuTest, EntriesFollowTheMapState)
{
  qixvMapMenuState state;
  qixvMapMenu& menu = Make(&state, true);
  // Exporting is offered once tracking is on or the track map is shown; with nothing mapped only
  // hiding remains.
  const struct {
    const char* name;
    qixvMapMenuState state;
    std::vector<std::string> shown;
  } cases[] = {
      {"nothing mapped", {0.0f, false, false, false}, {"hidemap"}},
      {"mapped", {0.0f, false, false, true},
       {"enabletracking", "showtrackmap", "resettrackmap", "-hidemapdivider", "hidemap"}},
      {"tracking", {0.0f, true, false, true},
       {"enabletracking", "showtrackmap", "resettrackmap", "exporttrackmap", "-hidemapdivider", "hidemap"}},
      {"track map shown", {0.0f, false, true, true},
       {"enabletracking", "showtrackmap", "resettrackmap", "exporttrackmap", "-hidemapdivider", "hidemap"}},
  };
  for (const auto& c : cases) {
    // The menu points at this variable, so assigning to it is enough for the next Show to see the
    // new case.
    state = c.state;
    menu.Show(10, 10, qixvMenuHandle::kModal);
    EXPECT_EQ(Shown(menu), c.shown) << c.name;
    EXPECT_EQ(Checked(menu, "enabletracking"), c.state.tracking) << c.name;
    EXPECT_EQ(Checked(menu, "showtrackmap"), c.state.trackMapShown) << c.name;
    menu.Close();
  }
  EXPECT_NE(menu.FindItem("hidemap")->markup.find("[HideMap]"), qixString::npos);
  EXPECT_EQ(menu.FindItem("hidemap")->shortcutWidth, 0);
}

TEST_F(MapMenuTest, TheSmallMapsMenuOffersSizesAndTheKey)
{
  qixvMapMenu& menu = Make(nullptr, false);
  // With no outside state the menu's own is filled in; the size 4.0 ticks "mediummap" alone.
  menu.GetState() = {4.0f, false, false, true};
  menu.Show(10, 10, qixvMenuHandle::kModal);
  EXPECT_EQ(Shown(menu), (std::vector<std::string>{"smallmap", "mediummap", "largemap", "-", "enabletracking",
                                                   "showtrackmap", "resettrackmap", "-hidemapdivider", "hidemap"}));
  EXPECT_FALSE(Checked(menu, "smallmap"));
  EXPECT_TRUE(Checked(menu, "mediummap"));
  EXPECT_FALSE(Checked(menu, "largemap"));
  // Here the entry has room for a shortcut, whereas in the other mode that width is 0.
  EXPECT_GT(menu.FindItem("hidemap")->shortcutWidth, 0);
  menu.Close();
}

}  // namespace
