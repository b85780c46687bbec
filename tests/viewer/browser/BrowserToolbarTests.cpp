// The browser's toolbar and menus in the real "browse" document: button
// states on the home page and in folders with different selections, the
// favourite and sort-direction buttons, the open dialog, the search form,
// the layout menu, column visibility kept under "windows\browse\details"
// and the entry menu's items for each kind of selection; on the loopback
// slide server the account button and its menu.
#include "tests/common/TestData.h"
#include "tests/viewer/browser/BrowserWindowTestSupport.h"
#include "tests/viewer/support/ServeDouble.h"

#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/ElementDocument.h"

#include <gmock/gmock.h>

using namespace browsertest;
using Rocket::Core::Element;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

class BrowserToolbarTest : public BrowserWindowTest {
 protected:
  // "enabled/visible/variant" of a button.
  std::string State(const char* id)
  {
    // A frame runs before the lookup, so the text shows the button after the browser has handled
    // whatever the previous step changed.
    browser->Update(*device);
    const qixvToolbarButton* button = browser->GetToolbar().FindButton(id);
    if (button == nullptr) return "missing";
    // The icon index is appended only when the button has more than one variant. A visible,
    // enabled button with two variants at index 0 gives "on 0", the same button hidden gives "on
    // hidden 0", and a button with a single variant gives just "on".
    return std::string(button->enabled ? "on" : "off") + (button->visible ? "" : " hidden") +
           (button->variants.size() > 1 ? " " + std::to_string(button->iconIndex) : "");
  }
  // A click on the button as the user makes it: after a frame.
  void Press(const char* id)
  {
    browser->Update(*device);
    browser->GetToolbar().Press(id);
  }
  // Reduces a menu to its item ids, so that ElementsAre checks both which items there are and
  // their order.
  std::vector<std::string> ItemIds(const std::vector<qixvMenuItem>& items) const
  {
    std::vector<std::string> ids;
    for (const qixvMenuItem& item : items) ids.push_back(item.id);
    return ids;
  }
  // The value and the metadata key are the same for each field, so the columns differ just in
  // identifier and label. Those two make the column key: -3 with "[MetadataCreator]" becomes
  // "MetadataCreator-3".
  static qixMetadataDisplayItem Field(int id, const char* label)
  {
    return qixMetadataDisplayItem(qixVariant("v"), qixMetadataKey(), id, qixMetadataFormatString, label, 0);
  }
};

TEST_F(BrowserToolbarTest, ButtonStatesFollowThePageAndTheSelection)
{
  const fs::path a = MakeFolder("a", {"f1", "f2"});
  Open();
  struct Row {
    const char* button;
    // Holds the expected State text; the folder and search tables below reuse this member although
    // they describe other pages.
    const char* home;
  };
  // The favourite button is hidden here but stays enabled, while the profile button is both hidden
  // and disabled, so the two parts of the text have to be compared together.
  const std::vector<Row> homeRows{{"bthome", "off"},       {"btback", "off"},     {"btforward", "off"},
                                  {"btup", "off"},         {"btviewmode", "off 1"}, {"btfavourite", "on hidden 0"},
                                  {"btcaseview", "off"},   {"btgotourl", "on"},   {"btsearch", "on"},
                                  {"btopen", "on"},        {"btprofile", "off hidden"}};
  for (const Row& row : homeRows) EXPECT_EQ(State(row.button), row.home) << row.button << " on the home page";

  Go(a);
  // The home page is the first history entry, so a folder reached from it can go back, but nothing
  // lies ahead of it yet.
  const std::vector<Row> folderRows{{"bthome", "on"},  {"btback", "on"},         {"btforward", "off"},
                                    {"btup", "on"},    {"btviewmode", "on 1"},   {"btfavourite", "on 0"},
                                    {"btcaseview", "off"}, {"btprofile", "off hidden"}};
  for (const Row& row : folderRows) EXPECT_EQ(State(row.button), row.home) << row.button << " in a folder";
  browser->Back();
  Settle();
  EXPECT_EQ(State("btforward"), "on");
  // Setting 46 holds the layout, with 2 for the list. It is changed while the home page shows, so
  // the folder's button can reach index 2 only by reading the setting when the folder is shown
  // again.
  settings.SetSetting(46, qixVariant(2));
  browser->Forward();
  Settle();
  EXPECT_EQ(State("btviewmode"), "on 2");

  // Two folders selected: no case view.
  browser->CollectSelection(nullptr);
  EXPECT_EQ(State("btcaseview"), "off");

  // A search page in the folder: the folder's buttons.
  qixvBrowserSearchQuery query;
  // Only the words are set, and the search runs in the current folder. They match the sub-folder
  // f1 on purpose: a search that finds nothing returns to the page before it, and the table below
  // would then describe the wrong page.
  query.Text = "f1";
  browser->Search(query);
  Settle();
  ASSERT_TRUE(IsSearchPath(browser->GetCurrentPath())) << browser->GetCurrentPath();
  // The search page was added at the end of the history, so forward is off again, and the view
  // button keeps index 2 from setting 46.
  const std::vector<Row> searchRows{{"bthome", "on"},      {"btback", "on"},       {"btforward", "off"},
                                    {"btup", "on"},        {"btviewmode", "on 2"}, {"btfavourite", "on 0"},
                                    {"btcaseview", "off"}, {"btsearch", "on"},     {"btprofile", "off hidden"}};
  for (const Row& row : searchRows) EXPECT_EQ(State(row.button), row.home) << row.button << " on a search page";
}

// Adds a loopback slide server and a connection manager that already knows two accounts when the
// browser is made. The tests rely on alice being signed in before bob, since the first connection
// of the server is the one the button shows.
class BrowserToolbarServerTest : public BrowserToolbarTest {
 protected:
  void SetUp() override
  {
    // The base goes first because it creates root, under which the server keeps its files.
    BrowserToolbarTest::SetUp();
    server = std::make_unique<servetest::ServeDouble>(root / "double", "browse");
    manager = std::make_unique<qixServeConnectionManager>(nullptr, servetest::TestSettings());
    // The host keeps a plain pointer and does not own the manager, so the manager has to outlive
    // every use the browser makes of it.
    host.connections = manager.get();
    for (const auto& [user, password] : std::vector<std::pair<const char*, const char*>>{{"alice", "secret"},
                                                                                          {"bob", "hunter2"}})
      manager->GetSignedInConnection(qixUrl(server->Url("/slides/connect/view")), user, password, -1, false);
    location = server->Url("/slides/serve/view");
  }
  // The order matters: the base destroys the browser first, while the manager it reaches through
  // the host still exists, then the connections go, and the server they talk to goes last. Left to
  // the destructors, these members would be destroyed before the browser, which belongs to the
  // base class.
  void TearDown() override
  {
    BrowserToolbarTest::TearDown();
    manager.reset();
    server.reset();
  }
  // Needs an opened browser, as the button itself is not checked for null. A missing text element
  // gives a marker text, which keeps that case apart from an account with an empty name.
  std::string ProfileText()
  {
    Element* button = browser->GetToolbar().FindButton("btprofile")->element;
    Element* text = qixvGui::FindDescendantById(button, "btprofiletext");
    return text != nullptr ? std::string(text->GetInnerRML()) : "<none>";
  }
  // Returns the users of all connections to the loopback host, in the manager's order; the front
  // one is the account in use.
  std::vector<std::string> FirstUsers()
  {
    std::vector<std::string> users;
    for (const auto& connection : manager->FindConnections("127.0.0.1")) users.push_back(connection->GetUserName());
    return users;
  }
  // A real click (pointer down and up) on the element.
  void Click(Element* element)
  {
    // A fatal assertion in a helper leaves only the helper, so after a null element the test goes
    // on without the click.
    ASSERT_NE(element, nullptr);
    const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    // Aims at the middle of the border box: an element at x 100 that is 40 wide is hit at x 120.
    // The move has to come first because the button events carry no position of their own.
    context->ProcessMouseMove(static_cast<int>(at.x + element->GetOffsetWidth() / 2),
                              static_cast<int>(at.y + element->GetOffsetHeight() / 2), 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
  }
  // The remove box of the account's entry.
  Element* RemoveBox(const char* id)
  {
    Element* entry = AccountEntry(id);
    // A missing entry or box comes back as null, which Click then reports as a failed assertion.
    if (entry == nullptr) return nullptr;
    Rocket::Core::ElementList boxes;
    entry->GetElementsByClassName(boxes, "menuremove");
    return boxes.empty() ? nullptr : boxes.front();
  }
  // The host creates the account menu when the profile button is first pressed, so before that
  // there is no menu and the result is null.
  Element* AccountEntry(const char* id)
  {
    qixvMenu* menu = browser->GetToolbar().GetAccountMenu();
    return menu != nullptr ? qixvGui::FindDescendantById(menu->GetMenuElement(), id) : nullptr;
  }

  std::unique_ptr<servetest::ServeDouble> server;
  std::unique_ptr<qixServeConnectionManager> manager;
  std::string location;
};

TEST_F(BrowserToolbarServerTest, ServerPagesShowTheFirstAccountAndLocalFoldersHideIt)
{
  const fs::path local = MakeFolder("local", {"f1"});
  Open();
  browser->BrowseTo(location, true);
  Settle();
  // rfind with position 0 matches only at the start, so this accepts the location itself and any
  // longer path that begins with it.
  ASSERT_EQ(browser->GetCurrentPath().rfind(location, 0), 0u) << "the server's top level";
  struct Row {
    const char* button;
    const char* state;
  };
  const std::vector<Row> serverRows{{"bthome", "on"},      {"btback", "on"},       {"btforward", "off"},
                                    {"btup", "on"},        {"btviewmode", "on 1"}, {"btfavourite", "on 0"},
                                    {"btcaseview", "off"}, {"btgotourl", "on"},    {"btsearch", "on"},
                                    {"btopen", "on"},      {"btprofile", "on"}};
  for (const Row& row : serverRows) EXPECT_EQ(State(row.button), row.state) << row.button << " on the server";
  EXPECT_EQ(ProfileText(), "alice") << "the server's first account";
  ASSERT_NE(browser->GetToolbar().GetConnection(), nullptr);

  // A local folder belongs to no connection, so the toolbar has to drop the one it held as well as
  // hide the button. Going back must find the account again from the server's path.
  Go(local);
  EXPECT_EQ(State("btprofile"), "off hidden");
  EXPECT_EQ(browser->GetToolbar().GetConnection(), nullptr);
  browser->Back();
  Settle();
  EXPECT_EQ(State("btprofile"), "on");
  EXPECT_EQ(ProfileText(), "alice");
}

TEST_F(BrowserToolbarServerTest, TheAccountMenuListsTheServersAccountsAndItsChoicesAct)
{
  Open();
  browser->BrowseTo(location, true);
  Settle();
  // Drops what was recorded while the page loaded, so that the next Take holds just the request
  // for the menu.
  host.Take();
  Press("btprofile");
  EXPECT_THAT(host.Take(), ElementsAre("accounts " + browser->GetCurrentPath()));
  qixvMenu* menu = browser->GetToolbar().GetAccountMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsVisible());
  // The accounts stand in the order in which they signed in, and the entry for another account
  // closes the list.
  EXPECT_THAT(ItemIds(menu->GetItems()), ElementsAre("u-alice", "u-bob", "int-other"));
  // Below the button, 5 px left of its edge.
  const Rocket::Core::Vector2f at =
      browser->GetToolbar().FindButton("btprofile")->element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  // The offset is cut to a whole number before the subtraction: a button at 612.6 puts the menu at
  // 607.
  EXPECT_EQ(menu->GetX(), static_cast<int>(at.x) - 5);

  // Choosing bob makes him first, shows him and lists again with him.
  const std::size_t listings = server->Count("getchildren");
  Click(AccountEntry("u-bob"));
  Settle();
  EXPECT_THAT(FirstUsers(), ElementsAre("bob", "alice"));
  EXPECT_EQ(ProfileText(), "bob");
  // Compared with "greater" because a new listing may send more than one request; the test needs
  // only to know that the page was listed again.
  EXPECT_GT(server->Count("getchildren"), listings);

  // Removing an account that is not the first leaves the button.
  Press("btprofile");
  // Pressing the button filled the menu again from the manager, now as bob, alice. The box found
  // here therefore belongs to the second account, and the connection the page uses is not touched.
  Click(RemoveBox("u-alice"));
  Settle();
  EXPECT_THAT(FirstUsers(), ElementsAre("bob"));
  EXPECT_EQ(State("btprofile"), "on");
  EXPECT_EQ(ProfileText(), "bob");

  // "int-other": a new connection without an account goes first.
  Press("btprofile");
  Click(AccountEntry("int-other"));
  Settle();
  const auto all = manager->FindConnections("127.0.0.1");
  // Fatal, because front and back below need entries to read. The two connections are the new one
  // without a user and bob, who moved to second place.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all.front()->GetUserName().empty());
  EXPECT_TRUE(all.front()->IsSignInNeeded());
  EXPECT_EQ(all.back()->GetUserName(), "bob");
}

TEST_F(BrowserToolbarServerTest, RemovingTheShownAccountHidesTheButtonUntilThePageListsAgain)
{
  Open();
  browser->BrowseTo(location, true);
  Settle();
  Press("btprofile");
  const std::size_t listings = server->Count("getchildren");
  Click(RemoveBox("u-alice"));
  // The fields are read directly and not through State, because State runs a frame, which could
  // already take in the new listing and show the button again.
  const qixvToolbarButton* profile = browser->GetToolbar().FindButton("btprofile");
  EXPECT_FALSE(profile->visible);
  EXPECT_FALSE(profile->enabled);
  EXPECT_EQ(browser->GetToolbar().GetConnection(), nullptr);
  EXPECT_THAT(FirstUsers(), ElementsAre("bob"));
  // The page lists again, now with the account left.
  Settle();
  // Once the page is listed again, the button returns with bob, the first account left on the
  // server.
  EXPECT_GT(server->Count("getchildren"), listings);
  EXPECT_EQ(State("btprofile"), "on");
  EXPECT_EQ(ProfileText(), "bob");
}

// Adds a folder with one sub-folder and two slides. Both names are links to the same sample, so
// the slides have different paths without the file being copied.
class BrowserToolbarSlidesTest : public BrowserToolbarTest {
 protected:
  void SetUp() override
  {
    BrowserToolbarTest::SetUp();
    // GTEST_SKIP in a base SetUp returns from that function only, so a derived SetUp has to look
    // for itself and stop.
    if (IsSkipped()) return;
    const fs::path svs = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
    // The empty check is needed beside the file check: with an empty data folder the path would be
    // relative and could match something in the working directory.
    if (qixtest::TestDataDir().empty() || !fs::exists(svs)) GTEST_SKIP() << "sample slide absent";
    slides = MakeFolder("slides", {"sub"});
    for (const char* name : {"a.svs", "b.svs"}) fs::create_symlink(svs, slides / name);
  }
  // Looks inside the entry's own element, found by "file:" and the path, because the check box id
  // is the same in the different entries.
  Element* Box(const std::string& name) const
  {
    return qixvGui::FindDescendantById(browser->GetDocument()->GetElementById(("file:" + (slides / name).string()).c_str()),
                                       "bdcheckbox");
  }
  fs::path slides;
};

TEST_F(BrowserToolbarSlidesTest, CaseViewNeedsTwoSlidesAndOpensThemTogether)
{
  Open();
  Go(slides);
  EXPECT_EQ(State("btcaseview"), "off") << "nothing selected";
  browser->SetEntryChecked(Box("a.svs"), true, false);
  EXPECT_EQ(State("btcaseview"), "off") << "one slide";
  browser->SetEntryChecked(Box("b.svs"), true, false);
  EXPECT_EQ(State("btcaseview"), "on") << "two slides";
  host.Take();
  Press("btcaseview");
  // Both paths travel as one text joined by "|", so the host writes a single "place" line; entries
  // meant to stand side by side would be written as "places".
  EXPECT_THAT(host.Take(),
              ElementsAre("place -2 " + (slides / "a.svs").string() + "|" + (slides / "b.svs").string()));
}

TEST_F(BrowserToolbarTest, FavouriteSortDirectionOpenSearchAndGoToLocation)
{
  const fs::path a = MakeFolder("a", {"f1"});
  Open();
  Go(a);
  Press("btfavourite");
  // Favourites are keyed by the folder's path, and the icon index follows: 1 while the folder is
  // among them, 0 after the second press has removed it.
  EXPECT_EQ(browser->GetFavourites().Items.count(a.string()), 1u);
  EXPECT_EQ(State("btfavourite"), "on 1");
  Press("btfavourite");
  EXPECT_TRUE(browser->GetFavourites().Items.empty());
  EXPECT_EQ(State("btfavourite"), "on 0");

  Press("btsortdir");
  // The button's index runs opposite to the setting: false shows icon 1 and true shows icon 0.
  EXPECT_FALSE(static_cast<bool>(settings.GetSetting(48)));
  EXPECT_EQ(State("btsortdir"), "on 1");
  Press("btsortdir");
  EXPECT_TRUE(static_cast<bool>(settings.GetSetting(48)));
  EXPECT_EQ(State("btsortdir"), "on 0");

  host.Take();
  Press("btopen");  // cancelled: nothing opens
  const fs::path chosen = root / "x.svs";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // button is pressed.
  std::ofstream(chosen) << "x";
  host.dialogAnswer = chosen.string();
  Press("btopen");
  host.dialogAnswer = (root / "gone.svs").string();
  Press("btopen");  // gone since: reported, nothing opens
  Press("btgotourl");
  // Three presses give three dialogs, but only the file that exists reaches the pane. The
  // cancelled dialog adds no further line, and the missing file adds an error with its path.
  EXPECT_THAT(host.Take(), ElementsAre("dialog [BrowseOpen]", "dialog [BrowseOpen]", "pane " + chosen.string(),
                                       "dialog [BrowseOpen]", "error [InvalidUrl] (" + (root / "gone.svs").string() + ")",
                                       "gotourl " + a.string()));

  Element* form = browser->GetDocument()->GetElementById("searchPopup");
  ASSERT_NE(form, nullptr);
  Press("btsearch");
  EXPECT_EQ(form->GetProperty("display")->ToString(), "block");
  Press("btsearch");
  EXPECT_EQ(form->GetProperty("display")->ToString(), "none");

  // A disabled button does nothing.
  browser->BrowseTo("", true);
  Settle();
  // Press goes by id and not by pointer, so it reaches the button even while it is off on the home
  // page; the path must stay empty.
  Press("btup");
  EXPECT_EQ(browser->GetCurrentPath(), "");
}

TEST_F(BrowserToolbarTest, TheLayoutMenuChecksTheStyleAndAChoiceChangesTheDesign)
{
  const fs::path a = MakeFolder("a", {"f1"});
  Open();
  Go(a);
  qixvChooseViewMenu& menu = browser->GetToolbar().GetViewMenu();
  // Pairs a style with the one item that should carry the mark. Style 5 belongs to no item, so
  // nothing may stay marked from the round before.
  for (const auto& [style, checked] : std::vector<std::pair<int, const char*>>{
           {0, "viewsetoverview"}, {2, "viewsetlist"}, {3, "viewsetdetails"}, {5, ""}}) {
    menu.CurrentStyle = style;
    menu.Refresh();
    // Collects the ids of all marked items in one text, so two marks at once fail the comparison
    // just as a missing one does.
    std::string found;
    for (const qixvMenuItem& item : menu.GetItems()) {
      Element* row = qixvGui::FindDescendantById(menu.GetMenuElement(), item.id);
      Element* icon = row != nullptr ? qixvGui::FindDescendantById(row, "menuitemicon") : nullptr;
      if (icon != nullptr && icon->IsClassSet("checked0")) found += item.id;
    }
    EXPECT_EQ(found, checked) << "style " << style;
  }
  // Hands the choice to the toolbar directly, as the menu's listener. One choice must reach three
  // places: the setting, the design of the page and the button's icon.
  browser->GetToolbar().OnMenuItem(&menu, "viewsetlist", 0, nullptr, nullptr);
  Settle();
  EXPECT_EQ(static_cast<int>(settings.GetSetting(46)), 2);
  EXPECT_EQ(browser->GetDesign()->GetKind(), 2);
  EXPECT_EQ(State("btviewmode"), "on 2");
}

TEST_F(BrowserToolbarTest, ColumnVisibilityIsStoredPerKeyAndReadBackByANewMenu)
{
  const qixString section = "windows\\browse\\details";
  // Uses count, so that asking about a key does not add it. The lambda after it uses [], which
  // would add a missing key, and so it is called only for keys that a toggle has written.
  const auto stored = [&](const qixString& key) { return settings.stored.count(section + "/" + key) != 0; };
  const auto value = [&](const qixString& key) { return static_cast<bool>(settings.stored[section + "/" + key]); };
  qixvGuiViewSortMenu menu(nullptr, nullptr, &settings, section);
  // Given out of order on purpose: the menu arranges the columns by rising identifier, here -5003,
  // -3, -2, 7. Each key is the label without its brackets followed by the identifier.
  menu.SetFields({Field(7, "[Custom]"), Field(-3, "[MetadataCreator]"), Field(-2, "[MetadataLens]"),
                  Field(-5003, "[MetadataFullPath]")});
  std::vector<std::string> keys;
  for (const auto& field : menu.Fields) keys.push_back(field.ColumnKey);
  EXPECT_THAT(keys, ElementsAre("MetadataFullPath-5003", "MetadataCreator-3", "MetadataLens-2", "Custom7"));
  EXPECT_TRUE(menu.IsColumnVisible("Custom7")) << "identifier 7: shown by default";
  EXPECT_FALSE(menu.IsColumnVisible("MetadataCreator-3")) << "identifier -3: hidden by default";
  EXPECT_TRUE(menu.IsColumnVisible("MetadataLens-2"));
  EXPECT_FALSE(stored("MetadataLens-2v")) << "a default is not stored";

  EXPECT_FALSE(menu.ToggleColumn("name"));
  // A toggle turns the current state round and stores the result under the column key with "v"
  // added. The lens column was shown, so false is stored; the creator column was hidden, so true
  // is stored.
  EXPECT_TRUE(menu.ToggleColumn("MetadataLens-2"));
  EXPECT_TRUE(menu.ToggleColumn("MetadataCreator-3"));
  EXPECT_FALSE(value("MetadataLens-2v"));
  EXPECT_TRUE(value("MetadataCreator-3v"));
  menu.ShowVisibility = false;
  EXPECT_FALSE(menu.ToggleColumn("MetadataLens-2")) << "marks off: nothing toggles";

  // A second menu shares only the settings and the section with the first. Both columns now show
  // the opposite of their defaults, so the values can only have come from the store.
  qixvGuiViewSortMenu reopened(nullptr, nullptr, &settings, section);
  reopened.SetFields({Field(-2, "[MetadataLens]"), Field(-3, "[MetadataCreator]")});
  EXPECT_FALSE(reopened.IsColumnVisible("MetadataLens-2"));
  EXPECT_TRUE(reopened.IsColumnVisible("MetadataCreator-3"));

  // A label of a server longer than 200 bytes is shown but not stored.
  const std::string longLabel = "[" + std::string(220, 'x') + "]";
  reopened.SetFields({Field(9, longLabel.c_str())});
  // The key is 220 letters and the digit 9, 221 bytes in all. The assertion after it makes sure
  // that this still lies above the limit, without which the last check would prove nothing.
  const qixString longKey = reopened.Fields.back().ColumnKey;
  ASSERT_GT(longKey.size(), qixvGuiViewSortMenu::kMaxKeyBytes);
  EXPECT_TRUE(reopened.ToggleColumn(longKey));
  EXPECT_FALSE(stored(longKey + "v"));
}

TEST_F(BrowserToolbarTest, TheEntryMenuOffersWhatTheSelectionAllows)
{
  // The two flags say whether the selection holds folders and slides; then come the paths and the
  // page elements. Without an element the favourite items are not offered, even for a single
  // folder.
  EXPECT_THAT(ItemIds(qixvFileMenu::ItemsFor(true, false, {"/f"}, {})), ElementsAre("openfolder"));
  EXPECT_TRUE(qixvFileMenu::ItemsFor(true, true, {"/f", "/s.svs"}, {}).empty()) << "a folder and a slide";
  EXPECT_TRUE(qixvFileMenu::ItemsFor(true, false, {"/f", "/g"}, {}).empty()) << "two folders";
  EXPECT_THAT(ItemIds(qixvFileMenu::ItemsFor(false, true, {"/s.svs"}, {})), ElementsAre("open", "openinnewtab"));
  EXPECT_THAT(ItemIds(qixvFileMenu::ItemsFor(false, true, {"/s.svs", "/t.svs"}, {})),
              ElementsAre("open", "openinnewtab", "caseview"));

  // A favourite on the home page: open, rename, delete.
  const fs::path a = MakeFolder("a", {"x"});
  Open();
  // Written straight into the list and saved, so the page has to be listed again before the entry
  // has an element.
  browser->GetFavourites().Items[a.string()] = "Alpha";
  browser->GetFavourites().Save();
  browser->Refresh(true);
  Settle();
  Element* entry = browser->GetDocument()->GetElementById(("folder:" + a.string()).c_str());
  ASSERT_NE(entry, nullptr);
  // Differs from the first call of this test in the element passed along: as a favourite's entry,
  // it adds the rename and delete items.
  EXPECT_THAT(ItemIds(qixvFileMenu::ItemsFor(true, false, {a.string()}, {entry})),
              ElementsAre("openfolder", "renamefavourite", "deletefavourite"));
  Rocket::Core::Dictionary right;
  right.Set("button", 1);
  entry->DispatchEvent("click", right, true);
  EXPECT_TRUE(browser->GetFileMenu().IsVisible());
  // The choice carries no path, so the browser has to act on the entry that was clicked with the
  // right button just before.
  browser->OnMenuItem(&browser->GetFileMenu(), "openfolder", 0, nullptr, nullptr);
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), a.string());
}

// The search form: its check boxes and scope drawn as controls, the
// metadata columns offered as scopes, and a search of the current folder
// that finds a slide in a sub-folder, started by the button or by Return;
// Escape only closes the form.
TEST_F(BrowserToolbarTest, TheSearchFormFindsSlidesInSubFoldersOfTheFolder)
{
  const fs::path a = MakeFolder("a", {"deep/er"});
  std::ofstream(a / "deep" / "er" / "x1.svs") << "x";
  std::ofstream(a / "y1.svs") << "x";
  Open();
  Go(a);
  // Set before the form opens. Of the two columns only identifier 7 becomes a scope, the fourth
  // option after the three fixed ones; -5003 is not offered.
  browser->GetToolbar().GetSortMenu().SetFields({Field(7, "[MetadataLens]"), Field(-5003, "[MetadataFullPath]")});
  Press("btsearch");
  ASSERT_TRUE(browser->IsSearchFormShown());
  Rocket::Core::ElementDocument* document = browser->GetDocument();
  // The sizes and edges checked below are known only after a layout, and the form has just become
  // visible.
  document->UpdateLayout();
  Element* input = document->GetElementById("searchPopupInput");
  // The focus matters beyond typing: the Escape and Return keys sent later go to whatever element
  // holds it.
  EXPECT_EQ(context->GetFocusElement(), input);
  for (const char* box : {"searchLike", "searchAnd"}) {
    Element* element = document->GetElementById(box);
    EXPECT_GE(element->GetBox().GetSize().x, 10.0f) << box << ": a box to tick";
    EXPECT_GE(element->GetBox().GetSize().y, 10.0f) << box;
    EXPECT_GE(element->GetBox().GetEdge(Rocket::Core::Box::BORDER, Rocket::Core::Box::TOP), 1.0f) << box << ": drawn";
  }
  auto* scope = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(document->GetElementById("searchMetadata"));
  ASSERT_NE(scope, nullptr);
  EXPECT_GE(scope->GetBox().GetSize().x, 100.0f) << "a selection, not bare text";
  EXPECT_GE(scope->GetBox().GetEdge(Rocket::Core::Box::BORDER, Rocket::Core::Box::TOP), 1.0f) << "drawn as a box";
  ASSERT_EQ(scope->GetNumOptions(), 4) << "everywhere, name, annotations and the column of identifier 7";
  EXPECT_EQ(qixString(scope->GetOption(3)->GetAttribute<Rocket::Core::String>("value", "")), "7");
  EXPECT_EQ(qixString(scope->GetValue()), "everywhere");

  input->SetAttribute("value", "x1");
  Rocket::Core::Dictionary click;
  click.Set("button", 0);
  document->GetElementById("searchPopupConfirm")->DispatchEvent("click", click, true);
  EXPECT_FALSE(browser->IsSearchFormShown());
  Settle();
  // The location carries the whole query: the words, the two check boxes and the escaped folder.
  EXPECT_EQ(browser->GetCurrentPath(), "search?for=x1&like=1&and=1&in=" + UrlEncode(a.string()));
  EXPECT_THAT(EntryIds(), ElementsAre("file:" + (a / "deep" / "er" / "x1.svs").string()));

  // Escape closes the form; Return in it searches again, from the result.
  Press("btsearch");
  context->ProcessKeyDown(Rocket::Core::Input::KI_ESCAPE, 0);
  EXPECT_FALSE(browser->IsSearchFormShown());
  EXPECT_EQ(browser->GetCurrentPath(), "search?for=x1&like=1&and=1&in=" + UrlEncode(a.string()));
  Press("btsearch");
  // "1" occurs in both file names, so this search finds two slides where "x1" found one.
  input->SetAttribute("value", "1");
  document->GetElementById("searchLike")->SetAttribute("checked", "");
  context->ProcessKeyDown(Rocket::Core::Input::KI_RETURN, 0);
  EXPECT_FALSE(browser->IsSearchFormShown());
  Settle();
  // The folder is still a, although the search began on a result page: a new search takes over the
  // folder of the one before it.
  EXPECT_EQ(browser->GetCurrentPath(), "search?for=1&like=0&and=1&in=" + UrlEncode(a.string()));
  EXPECT_THAT(EntryIds(), ElementsAre("file:" + (a / "deep" / "er" / "x1.svs").string(),
                                      "file:" + (a / "y1.svs").string()));
}

}  // namespace
