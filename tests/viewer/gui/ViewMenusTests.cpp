// The menus of tabs, views and panes: which entries each shows (and
// checks) for its owner's state, what their choices mean, and the grid and
// empty-pane menus.
#include "foundation/qixSettingsManager.h"
#include "foundation/qixSettingsValue.h"
#include "tests/common/MemorySettings.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvNullDocument.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvImageGridSubMenu.h"
#include "viewer/gui/qixvOpenMenus.h"
#include "viewer/gui/qixvTabMenu.h"
#include "viewer/gui/qixvViewMenus.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

// The viewer's view settings with their defaults.
class ViewSettings final : public qixtest::MemorySettings {
 public:
  ViewSettings() : MemorySettings(ViewerTable{}) {}
};

class ViewMenusTest : public MenuContextTest {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(1000, 900);
  }
  // The base fixture's hook for letting go of whatever the test made in its context; here that is
  // each menu Make has stored.
  void ReleaseMenus() override { menus.clear(); }

  // Builds a menu of the given type with the recording listener and makes it a root menu of the
  // fixture's context. The fixture owns it. The reference stays valid when more menus are made,
  // because a growing vector moves the pointers and not the menus.
  template <class M>
  M& Make()
  {
    auto menu = std::make_unique<M>(&listener);
    M& raw = *menu;
    raw.CreateAsRoot(context);
    menus.push_back(std::move(menu));
    return raw;
  }

  RecordingMenuListener listener;
  ViewSettings settings;
  // Declared after listener on purpose: members are destroyed in reverse order, so the menus go
  // before the listener whose address they were given.
  std::vector<std::unique_ptr<qixvMenu>> menus;
};

// The expected layout entries in the order shown, each "layout" plus its code; a leading "-" marks
// a divider. Not to be confused with qixvTabMenu::kLayouts, which holds the bare numeric codes.
const std::vector<std::string> kLayouts = {"layout11", "layout21", "layout22", "layout31", "layout32",
                                           "layout33", "layout34", "layout35", "layout36", "layout41",
                                           "-layoutdivider", "layout61", "layout81", "layout91", "layout121"};

// The first list is taken by value, so extending it leaves the shared kLayouts untouched.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ViewMenusTest, TabMenuEntriesFollowTheTab)
{
  auto& menu = Make<qixvTabMenu>();
  // The fields follow the argument order of SetState. A tab that is not current gets only close
  // entries, even with both sync flags set. For the current tab, others decides between
  // "closefinaltab" and the pair "closeothertabs", "closecurrenttab".
  const struct {
    const char* name;
    int layout;
    bool others, current, sync, desync;
    std::vector<std::string> shown;
  } cases[] = {
      {"single tab, layout 22", 22, false, true, false, false, Join(kLayouts, {"-tabdivider", "closefinaltab"})},
      {"another tab", 22, true, false, true, true, {"closeothertabs", "closetab"}},
      {"current of two, two images", 41, true, true, true, false,
       Join(kLayouts, {"-syncdivider", "sync", "-tabdivider", "closeothertabs", "closecurrenttab"})},
      {"synchronised", 21, false, true, false, true,
       Join(kLayouts, {"-syncdivider", "desync", "-tabdivider", "closefinaltab"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One menu serves all four cases, so entries hidden by one case must come back in a later one:
    // the layouts vanish for the second case and return for the third.
    menu.SetState(c.layout, c.others, c.current, c.sync, c.desync);
    menu.Show(20, 20, qixvMenuHandle::kModal);
    EXPECT_EQ(Shown(menu), c.shown);
    // Only the current tab's menu lists layouts, so only there are the check marks compared. With
    // layout 22, "layout22" must be checked and each other code unchecked.
    if (c.current) {
      for (int code : qixvTabMenu::kLayouts)
        EXPECT_EQ(Checked(menu, FormatString("layout%d", code).c_str()), code == c.layout) << code;
    }
    menu.Close();
  }
  // Entries that do not apply are hidden, not removed: 14 layouts, 3 dividers, 2 sync entries and
  // 4 close entries make 23 whatever the last state was.
  EXPECT_EQ(menu.GetItems().size(), 23u);
  // The sync entries show Shift and S; closing the last tab Ctrl and W.
  for (const char* id : {"sync", "desync"}) {
    const qixString markup = menu.FindItem(id)->markup;
    EXPECT_NE(markup.find(">Shift</div>"), qixString::npos);
    EXPECT_NE(markup.find(">S</div>"), qixString::npos);
  }
  EXPECT_EQ(menu.FindItem("closefinaltab")->shortcutWidth, 69);
  EXPECT_EQ(menu.FindItem("closetab")->shortcutWidth, 0);
}

TEST_F(ViewMenusTest, TabMenuChoiceReportsTheLayout)
{
  auto& menu = Make<qixvTabMenu>();
  menu.SetState(11, false, true, false, false);
  menu.Show(20, 20, qixvMenuHandle::kModal);
  Frame();
  Click(menu.GetMenuElement()->GetElementById("layout121"));
  ASSERT_EQ(listener.items.size(), 1u);
  EXPECT_EQ(listener.items[0].id, "layout121");
  // "layout" is six characters long, so the rest of the id is the code: "layout121" gives 121.
  // Codes may have two or three digits.
  EXPECT_EQ(std::stoi(listener.items[0].id.substr(6)), 121);
}

TEST_F(ViewMenusTest, ShowHideMenuFromTheSettings)
{
  auto& menu = Make<qixvShowHideMenu>();
  menu.SetState(nullptr, settings);
  menu.Show(10, 10, qixvMenuHandle::kModal);
  // Each entry names the change it would make, so "hidemap" means that the map is shown now. The
  // bare "-" is a divider without an id.
  EXPECT_EQ(Shown(menu), (std::vector<std::string>{"hideannotation", "-showannotationdivider", "hidemap",
                                                   "showscalebar", "hidemagnifier", "hidewidgets", "showgrid",
                                                   "-", "showimagetitle", "showlabel"}));
  menu.Close();

  // Title never shown counts as not shown; choosing it writes 1. A view in
  // a synchronisation (set by SetState from its navigator) offers its sync
  // points.
  settings.SetSetting(60, qixVariant(0));
  // Setting 8 at 1 must offer "hidelabel", and 3 at true "hidegrid". 73 is false so that the sync
  // points, once available, are offered as "showsyncpoints".
  settings.SetSetting(8, qixVariant(1));
  settings.SetSetting(73, qixVariant(false));
  settings.SetSetting(3, qixVariant(true));
  menu.SetState(nullptr, settings);
  menu.Show(10, 10, qixvMenuHandle::kModal);
  const auto shown = Shown(menu);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "showimagetitle"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "hidelabel"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "hidegrid"), shown.end());
  const qixvShowHideChoice title = ShowHideChoice("showimagetitle");
  EXPECT_EQ(title.setting, 60);
  EXPECT_EQ(title.value.GetInt(), 1);

  // SetState was given no navigator, so the flag is set by hand. The menu is still open: Refresh
  // alone has to bring the new entries in, without another Show.
  menu.syncPointsAvailable = true;
  menu.Refresh();
  const auto synced = Shown(menu);
  EXPECT_NE(std::find(synced.begin(), synced.end(), "-syncshowdivider"), synced.end());
  EXPECT_NE(std::find(synced.begin(), synced.end(), "showsyncpoints"), synced.end());
}

TEST_F(ViewMenusTest, ShowHideChoicesNameTheirSettings)
{
  // The image title (60) and the label (8) are hidden with 2, as their 0 means something else; the
  // other settings listed are plain 0 or 1. An unknown id gives setting -1.
  const struct {
    const char* id;
    int setting;
    const char* value;
  } cases[] = {
      {"showannotation", 72, "1"}, {"hideannotation", 72, "0"}, {"showmap", 70, "1"},   {"hidemap", 70, "0"},
      {"showscalebar", 0, "1"},    {"hidemagnifier", 74, "0"},  {"showwidgets", 53, "1"}, {"hidegrid", 3, "0"},
      {"showsyncpoints", 73, "1"}, {"hideimagetitle", 60, "2"}, {"showlabel", 8, "1"},   {"hidelabel", 8, "2"},
      {"somethingelse", -1, ""},
  };
  for (const auto& c : cases) {
    const qixvShowHideChoice choice = ShowHideChoice(c.id);
    EXPECT_EQ(choice.setting, c.setting) << c.id;
    // The unknown id has an empty value text, on which std::stoi would throw, so its value is not
    // compared.
    if (c.setting >= 0) {
      EXPECT_EQ(choice.value.GetInt(), std::stoi(c.value)) << c.id;
    }
  }
}

TEST_F(ViewMenusTest, SyncAndSyncPointMenus)
{
  auto& sync = Make<qixvSyncMenu>();
  sync.ShowAt(30, 30);
  EXPECT_TRUE(sync.IsVisible());
  EXPECT_EQ(Shown(sync), (std::vector<std::string>{"sync", "syncall"}));
  EXPECT_EQ(sync.FindItem("sync")->shortcutWidth, 69);
  sync.Close();
  auto& points = Make<qixvSyncPointMenu>();
  points.Show(30, 30, qixvMenuHandle::kModal);
  EXPECT_EQ(Shown(points), (std::vector<std::string>{"hidesyncpoints", "resetsyncpoints"}));
}

TEST_F(ViewMenusTest, TitleTagMenuRebuildsOnTheCaseSettings)
{
  auto& menu = Make<qixvTitleTagMenu>();
  // Cuts an entry's caption out of its markup; 27 is the length of the opening span tag searched
  // for. A missing entry gives an empty string, so the comparison fails instead of the test
  // crashing.
  const auto caption = [&](const char* id) {
    const qixvMenuItem* item = menu.FindItem(id);
    if (item == nullptr) return std::string();
    const qixString& m = item->markup;
    const auto start = m.find("<span class='menuitemtext'>") + 27;
    return std::string(m.substr(start, m.find("</span>") - start));
  };
  // Not a case view: the three title entries only.
  menu.RefreshFromSettings(settings);
  menu.ShowAt(5, 5, settings);
  // Two of the three are visible because "showtitle" and "hidetitle" exclude each other.
  EXPECT_EQ(Shown(menu), (std::vector<std::string>{"nevershowtitle", "showtitle"}));
  menu.Close();

  menu.isCaseView = true;
  menu.RefreshFromSettings(settings);
  // Changed after the refresh, yet "hidetitle" is expected below: ShowAt reads the title setting
  // itself, while the case entries are rebuilt by RefreshFromSettings.
  settings.SetSetting(60, qixVariant(1));
  menu.ShowAt(5, 5, settings);
  EXPECT_EQ(Shown(menu), (std::vector<std::string>{"nevershowtitle", "hidetitle", "-", "showcaselabels"}));
  EXPECT_EQ(caption("showcaselabels"), "[ShowSingleDropDown]");
  menu.Close();

  // 91 on: a separate-label entry too, once the tag refreshes.
  settings.SetSetting(91, qixVariant(true));
  menu.ShowAt(5, 5, settings);
  // A null result means that the entry does not exist at all; it is not just hidden.
  EXPECT_EQ(menu.FindItem("showseparatecaseviewlabel"), nullptr);
  menu.Close();
  menu.RefreshFromSettings(settings);
  menu.ShowAt(5, 5, settings);
  EXPECT_NE(menu.FindItem("showseparatecaseviewlabel"), nullptr);
  menu.Close();

  // 89 off: the case-label entry offers the separate titles.
  settings.SetSetting(89, qixVariant(false));
  menu.RefreshFromSettings(settings);
  menu.ShowAt(5, 5, settings);
  EXPECT_EQ(caption("showcaselabels"), "[ShowCaseTitlesDropDown]");
  EXPECT_EQ(menu.FindItem("showseparatecaseviewlabel"), nullptr);
  menu.Close();
  // Together the steps cover the caption's choice: 89 off with 91 on gives the titles text, and
  // both off gives the labels text. The separate entry needed both on, as it was gone above while
  // 91 was still true.
  settings.SetSetting(91, qixVariant(false));
  menu.RefreshFromSettings(settings);
  menu.ShowAt(5, 5, settings);
  EXPECT_EQ(caption("showcaselabels"), "[ShowCaseLabelsDropDown]");
}

TEST_F(ViewMenusTest, MultiOpenChoices)
{
  auto& menu = Make<qixvMultiOpenMenu>();
  EXPECT_FALSE(qixvMultiOpenMenu::Offers(1));
  EXPECT_TRUE(qixvMultiOpenMenu::Offers(2));
  // Three files on pane 2 of a tab in layout 41, as one case view.
  menu.SetDrop(qixvMultiOpenMenu::kCurrentTab, 2, {"/a.qixi", "/b.qixi", "/c.qixi"});
  menu.Show(40, 40, qixvMenuHandle::kModal);
  EXPECT_EQ(Shown(menu), (std::vector<std::string>{"caseview", "splitscreen"}));
  Frame();
  Click(menu.GetMenuElement()->GetElementById("caseview"));
  ASSERT_EQ(listener.items.size(), 1u);
  // The second argument is the number of panes: 41 / 10 = 4, so pane 2 exists and is activated. A
  // case view carries its files as one string joined with "|" and leaves splitPaths empty.
  qixvMultiOpenMenu::Plan plan = menu.Choose(listener.items[0].id, 41 / 10);
  EXPECT_EQ(plan.activatePane, 2);
  EXPECT_EQ(plan.caseView, "/a.qixi|/b.qixi|/c.qixi");
  EXPECT_TRUE(plan.splitPaths.empty());
  EXPECT_EQ(plan.target, qixvMultiOpenMenu::kCurrentTab);
  // A pane beyond the layout is not made active.
  EXPECT_EQ(menu.Choose("caseview", 1).activatePane, -1);

  // Two on the tab strip, side by side in a new tab.
  menu.SetDrop(qixvMultiOpenMenu::kNewTab, 0, {"/a.svs", "/b.svs"});
  // Choose works from the last SetDrop and needs neither Show nor a click. The split plan keeps
  // the paths separate, and activatePane is -1 although pane 0 lies within the one pane passed.
  plan = menu.Choose("splitscreen", 1);
  EXPECT_EQ(plan.activatePane, -1);
  EXPECT_TRUE(plan.caseView.empty());
  EXPECT_EQ(plan.splitPaths, (std::vector<qixString>{"/a.svs", "/b.svs"}));
  EXPECT_EQ(plan.target, qixvMultiOpenMenu::kNewTab);
}

TEST_F(ViewMenusTest, GridAndEmptyPaneMenus)
{
  auto& grid = Make<qixvImageGridSubMenu>();
  grid.Show(5, 5, qixvMenuHandle::kModal);
  EXPECT_EQ(Shown(grid), (std::vector<std::string>{"exportcell", "copycell"}));
  grid.Close();

  // The empty-pane menu always offers the map, and its choice reaches the
  // empty document.
  qixvNullDocument::s_badgeFade = 1.0f;
  // The order of these locals matters: the menu points to the document, which was given the logos,
  // so they are destroyed in the reverse order.
  qixvLogos logos;
  qixvNullDocument empty(nullptr, nullptr, logos);
  qixvNullDocumentMenu pane(&empty);
  pane.CreateAsRoot(context);
  // The second round checks that closing the menu does not lose or double its entry.
  for (int i = 0; i < 2; ++i) {
    pane.Show(100, 100, qixvMenuHandle::kModal);
    EXPECT_EQ(Shown(pane), (std::vector<std::string>{"useasmap"}));
    EXPECT_NE(pane.FindItem("useasmap")->markup.find("[UseAsMap]"), qixString::npos);
    pane.Close();
  }
  // The fade is static and would otherwise carry over into later tests of the same process.
  qixvNullDocument::s_badgeFade = 0.0f;
}

}  // namespace
