// The favourite menus in a headless context: which items the favourites
// sub-menu and the shortcut menus show, their icons, captions and remove
// boxes, and when they are made again.
#include "FavouriteTestSupport.h"

#include "rocket/Core/Element.h"
#include "tests/viewer/gui/MenuTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using favtest::Template;
using qixvguitest::RecordingMenuListener;
using qixvguitest::TestMenu;

// Opens the favourite menus over real favourite files in temporary folders and checks the ids,
// markup and elements they produce. A test writes its files first, then MakeMenus loads them and
// builds a root menu with the favourites sub-menu below it, and ShowNear opens that sub-menu for a
// named item. The menus are given plain pointers to the listener and to one favourites manager, so
// a removal made through the manager shows in both the favourites list and the shortcut slots
// after the next ShowNear.
class FavouriteMenuTest : public qixvguitest::MenuContextTest, public favtest::FolderSetup {
 protected:
  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartFolders();
    StartContext(1000, 900);
  }
  void TearDown() override
  {
    MenuContextTest::TearDown();
    StopFolders();
  }
  void ReleaseMenus() override
  {
    // The sub-menu was created with pointers to the root menu and its holder element, so it is
    // released before the root.
    subMenu.reset();
    root.reset();
    shortcutMenu.reset();
  }

  // The create drop-down stand-in with "faveannotations" and another item,
  // both opening the favourites sub-menu.
  void MakeMenus()
  {
    // Reads the folders once, so a test has to write its favourite files before it calls
    // MakeMenus.
    favourites = Load();
    subMenu = std::make_unique<qixvAnnotationSubMenu>(&listener, favourites.get());
    qixvMenuItem fave = qixvMenu::MakeItem("faveannotations", "", "Favourites", "[Dropdown]", "");
    fave.subMenu = subMenu.get();
    qixvMenuItem other = qixvMenu::MakeItem("other", "", "Other", "[Dropdown]", "");
    other.subMenu = subMenu.get();
    root = std::make_unique<TestMenu>(&listener, std::vector<qixvMenuItem>{fave, other});
    root->CreateAsRoot(context);
    subMenu->CreateAsSubMenu(context, root->GetHolderElement(), root.get(), root.get(), qixvMenu::kRootZIndex + 1);
    root->Show(10, 10, qixvMenuHandle::kModal);
  }

  // Visible ids ("-" before a divider's).
  static std::vector<std::string> Shown(const qixvMenu& menu)
  {
    std::vector<std::string> ids;
    // Hidden items are left out, and a divider without an id comes out as a bare "-".
    for (const qixvMenuItem& item : menu.GetItems())
      if (item.visible) ids.push_back((item.divider ? "-" : "") + item.id);
    return ids;
  }
  static const qixvMenuItem& Item(qixvMenu& menu, const char* id)
  {
    const qixvMenuItem* item = menu.FindItem(id);
    // EXPECT, because ASSERT cannot be used in a function that returns a value; a missing id is
    // reported and the caller goes on with an empty item, static because a reference to it is
    // returned.
    EXPECT_NE(item, nullptr) << id;
    static const qixvMenuItem none;
    return item != nullptr ? *item : none;
  }
  static bool Has(const qixvMenuItem& item, const std::string& text)
  {
    return item.markup.find(text) != qixString::npos;
  }

  RecordingMenuListener listener;
  // Declared before the menus, so it is destroyed after them and their pointers to it stay valid.
  std::unique_ptr<qixvAnnotationFavouritesManager> favourites;
  // Hides the FolderSetup path of the same name; StartFolders and StopFolders still use that path.
  std::unique_ptr<TestMenu> root;
  std::unique_ptr<qixvAnnotationSubMenu> subMenu;
  std::unique_ptr<qixvFaveAnnoShortcutMenu> shortcutMenu;
};

TEST_F(FavouriteMenuTest, WithoutFavouritesOnlyTheShortcutSlotsShow)
{
  MakeMenus();
  subMenu->ShowNear("faveannotations", 100, 10, 50);
  EXPECT_FALSE(subMenu->IsVisible());

  shortcutMenu = std::make_unique<qixvFaveAnnoShortcutMenu>(&listener, favourites.get());
  shortcutMenu->CreateAsRoot(context);
  shortcutMenu->Show(10, 10, qixvMenuHandle::kModal);
  EXPECT_EQ(Shown(*shortcutMenu), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5"}));
  EXPECT_TRUE(Has(Item(*shortcutMenu, "c2"), "Ctrl + 2"));
  EXPECT_TRUE(Has(Item(*shortcutMenu, "c2"), "annoShortcuts"));
  shortcutMenu->GetSubMenu().ShowNear("c2", 100, 10, 50);
  EXPECT_FALSE(shortcutMenu->GetSubMenu().IsVisible());
  EXPECT_EQ(shortcutMenu->GetSlotId(), "c2");
}

TEST_F(FavouriteMenuTest, ItemsKeepTheirPositionsAndShowTheirShapes)
{
  Write(builtIn / "ring.ano", Template("circle", "Ring"));
  Write(UserFolder() / "a.ano", Template("freehand", ""));
  Write(UserFolder() / "b.ano", Template("", "Empty"));  // no annotation: no item
  Write(UserFolder() / "c.ano", Template("circle", "a&lt;b&amp;c"));
  // Comes before c.ano in the expected positions: they fit the order of the titles, not of the
  // file names, with '[' (0x5B) ahead of 'a' (0x61).
  Write(UserFolder() / "d.ano", Template("pin", "[&lt;b&gt;"));
  MakeMenus();
  // Positions: 0 Ring (built-in), 1 untitled, 2 "Empty", 3 "[<b>", 4 "a<b&c".
  subMenu->ShowNear("faveannotations", 100, 10, 50);
  ASSERT_TRUE(subMenu->IsVisible());
  // Position 2 has no item, but the later ids keep their numbers, so an id still names the same
  // position in the manager; the bare "-" parts the built-in favourite from the user's.
  EXPECT_EQ(Shown(*subMenu), (std::vector<std::string>{"annosubmenu0", "-", "annosubmenu1", "annosubmenu3",
                                                        "annosubmenu4", "-configureshortcutsd",
                                                        "configureshortcuts"}));
  const qixvMenuItem& ring = Item(*subMenu, "annosubmenu0");
  EXPECT_TRUE(Has(ring, "shapeCircleW"));
  EXPECT_FALSE(Has(ring, "menuremove")) << "built-in favourites cannot be removed";
  const qixvMenuItem& untitled = Item(*subMenu, "annosubmenu1");
  EXPECT_TRUE(Has(untitled, "[AnnotateFreehand]"));
  EXPECT_TRUE(Has(untitled, "shapeFreehand"));
  EXPECT_TRUE(Has(untitled, "menuremove"));
  // Outside text is escaped once, also when it looks like a translation key.
  EXPECT_TRUE(Has(Item(*subMenu, "annosubmenu4"), ">a&lt;b&amp;c<"));
  EXPECT_TRUE(Has(Item(*subMenu, "annosubmenu3"), ">[&lt;b&gt;<"));
  EXPECT_FALSE(Has(Item(*subMenu, "annosubmenu3"), "shape")) << "pins keep their icon";
  // Looks at the live element as well, where a second escaping would show as "&amp;lt;".
  Rocket::Core::Element* text = subMenu->GetMenuElement()->GetElementById("annosubmenu4");
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->GetInnerRML().find("a&lt;b&amp;c"), std::string::npos);

  // From another item the shortcut entries are hidden.
  subMenu->Close();
  subMenu->ShowNear("other", 100, 10, 50);
  EXPECT_EQ(Shown(*subMenu).back(), "annosubmenu4");

  // The shortcut sub-menu lists the same favourites without remove boxes.
  qixvFaveAnnoSubMenu& slots = subMenu->GetShortcutMenu().GetSubMenu();
  slots.ShowNear("c4", 100, 10, 50);
  EXPECT_EQ(slots.GetSlotId(), "c4");
  EXPECT_EQ(Shown(slots), (std::vector<std::string>{"setfaveshortcut0", "-", "setfaveshortcut1",
                                                    "setfaveshortcut3", "setfaveshortcut4"}));
  EXPECT_TRUE(Has(Item(slots, "setfaveshortcut1"), "shapeFreehand"));
  // Goes through GetItems, so hidden items are checked too, unlike with Shown.
  for (const qixvMenuItem& item : slots.GetItems()) EXPECT_FALSE(Has(item, "menuremove")) << item.id;
}

TEST_F(FavouriteMenuTest, TheListsAreMadeAgainWhenTheFavouritesChange)
{
  Write(UserFolder() / "a.ano", Template("circle", "One"));
  Write(UserFolder() / "b.ano", Template("circle", "Two"));
  MakeMenus();
  qixvFaveAnnoSubMenu& slots = subMenu->GetShortcutMenu().GetSubMenu();
  subMenu->ShowNear("faveannotations", 100, 10, 50);
  slots.ShowNear("c1", 100, 10, 50);
  // No divider without built-in favourites.
  EXPECT_EQ(Shown(*subMenu).front(), "annosubmenu0");
  EXPECT_EQ(Shown(slots).size(), 2u);

  favourites->Remove("annosubmenu0");
  subMenu->ShowNear("faveannotations", 100, 10, 50);
  slots.ShowNear("c1", 100, 10, 50);
  EXPECT_EQ(Shown(*subMenu), (std::vector<std::string>{"annosubmenu0", "-configureshortcutsd", "configureshortcuts"}));
  EXPECT_EQ(Shown(slots), (std::vector<std::string>{"setfaveshortcut0"}));

  // After the first removal "Two" moved from position 1 to 0, so the same id now removes the other
  // favourite and leaves none.
  favourites->Remove("annosubmenu0");
  // Closed first, so that the check below is about ShowNear not opening an empty list.
  subMenu->Close();
  subMenu->ShowNear("faveannotations", 100, 10, 50);
  EXPECT_FALSE(subMenu->IsVisible());
}

}  // namespace
