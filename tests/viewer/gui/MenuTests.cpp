// The menu base: entry markup and shortcut widths, the one parse and
// measuring pass, size and placement inside the window, sub-menus on hover,
// clicks on entries and on the background, and the form control helpers.
#include "foundation/qixException.h"
#include "rocket/Controls/ElementFormControlInput.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "tests/viewer/gui/MenuTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace qixvguitest;

// An empty part is found in any text, so the blank slots in the table below pass without testing
// anything.
bool Has(const qixString& text, const std::string& part) { return text.find(part) != qixString::npos; }

TEST(MenuItem, ShortcutWidthsAndBoxes)
{
  // The widths add up from the boxes: each key takes its box plus 5, and a modifier adds 12 for
  // the plus sign. Ctrl+W is 28 + 5 + 12 + 19 + 5 = 69, and F5 alone is 19 + 5 = 24. The style
  // attribute holds 2 more than the item's own width, so 69 becomes 71dp. The "⌘" row expects the
  // single-key box although the sign takes three bytes in UTF-8. A modifier without a key gives no
  // shortcut at all.
  const struct {
    const char* key;
    const char* modifier;
    int width;
    const char* parts[3];
  } cases[] = {
      {"W", "Ctrl", 69,
       {"id='shortcutkeysclosecurrenttab' style='width:71dp;'",
        "<div class='shortcutKey shortcutKeymulti' style='width:28dp;'>Ctrl</div><div class='shortcutplus'>+</div>",
        "<div class='shortcutKey shortcutKeysingle' style='width:19dp;'>W</div></div>"}},
      {"W", "⌘", 60, {"style='width:62dp;'", "shortcutKeysingle' style='width:19dp;'>⌘</div>", ">W</div>"}},
      {"[PrintScreen]", "", 61,
       {"style='width:63dp;'", "<div class='shortcutKey shortcutKeymulti' style='width:56dp;'>[PrintScreen]</div>",
        "[PrintScreen]</div></div></div>"}},
      {"F5", "", 24, {"style='width:26dp;'", "shortcutKeymulti' style='width:19dp;'>F5</div>", ""}},
      {"[Dropdown]", "", 24, {"<div class='dropdown' style='width:19dp;'></div></div>", "", ""}},
      {"[Remove]", "", 24, {"<div class='menuremove delete' style='width:19dp;'></div></div>", "", ""}},
      {"", "Ctrl", 0, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.modifier) + "+" + c.key);
    const qixvMenuItem item = qixvMenu::MakeItem("closecurrenttab", "closeLarge", "[CloseTab]", c.key, c.modifier);
    EXPECT_EQ(item.shortcutWidth, c.width);
    EXPECT_FALSE(item.divider);
    EXPECT_TRUE(item.visible);
    EXPECT_EQ(item.subMenu, nullptr);
    for (const char* part : c.parts) EXPECT_TRUE(Has(item.markup, part)) << item.markup;
    // Width and markup have to agree: an entry without a shortcut has width 0 and no shortcut box.
    EXPECT_EQ(Has(item.markup, "shortcutkeys"), c.width != 0);
  }
  // The parts above would also be found in a wrong order or nesting, so one entry is compared as a
  // whole.
  EXPECT_EQ(qixvMenu::MakeItem("closecurrenttab", "closeLarge", "[CloseTab]", "W", "Ctrl").markup,
            "<div class='menuitem' id='closecurrenttab'><div class='menuitemicon closeLarge' id='menuitemicon'></div>"
            "<div style='height:24dp;'><span class='menuitemtext'>[CloseTab]</span></div>"
            "<div class='shortcutkeys' id='shortcutkeysclosecurrenttab' style='width:71dp;'>"
            "<div class='shortcutKey shortcutKeymulti' style='width:28dp;'>Ctrl</div><div class='shortcutplus'>+</div>"
            "<div class='shortcutKey shortcutKeysingle' style='width:19dp;'>W</div></div></div>");
  EXPECT_EQ(qixvMenu::MakeDivider("tabdivider").markup, "<div class='menudivider' id='tabdivider'></div>");
  EXPECT_TRUE(qixvMenu::MakeDivider("").divider);
}

TEST(MenuItem, CaptionsAreCutAndEscapedButKeysAreNot)
{
  // The limit of 30 counts characters of the caption before escaping: the last row has 19
  // characters and grows well past 30 when escaped, yet stays whole. A name in square brackets is
  // not cut even at 62 characters, since a shortened key could no longer be looked up. In the row
  // with the pair, 29 letters plus two UTF-16 units make 31, and a cut at 30 would split the pair,
  // so it is dropped and the dots follow the letters.
  const std::string thirty(30, 'a');
  const struct {
    std::string caption;
    std::string shown;
  } cases[] = {
      {thirty, thirty},
      {thirty + "b", thirty + "..."},
      {"[" + std::string(60, 'K') + "]", "[" + std::string(60, 'K') + "]"},
      // 29 letters and a character outside the Basic Multilingual Plane: the
      // pair is kept whole or not at all.
      {std::string(29, 'a') + "\xF0\x9F\x94\xAC" + "z", std::string(29, 'a') + "..."},
      {"顕微鏡", "顕微鏡"},
      {"<b>bold</b> & 'q' \"", "&lt;b&gt;bold&lt;/b&gt; &amp; &apos;q&apos; &quot;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const qixvMenuItem item = qixvMenu::MakeItem("e", "icon", c.caption, "", "");
    EXPECT_TRUE(Has(item.markup, "<span class='menuitemtext'>" + c.shown + "</span>")) << item.markup;
  }
  // Icon markup built by code goes in as it is.
  const qixvMenuItem avatar = qixvMenu::MakeItem("user", "<div class='avatar'>JD</div>", "John", "", "");
  EXPECT_EQ(avatar.markup, "<div class='menuitem' id='user'><div class='avatar'>JD</div><div style='height:24dp;'>"
                           "<span class='menuitemtext'>John</span></div></div>");
}

class MenuTest : public MenuContextTest {
 protected:
  // TearDown calls this before it destroys the context. The sub-menu goes first because it was
  // created from the menu's holder element and is given the menu's address.
  void ReleaseMenus() override
  {
    sub.reset();
    menu.reset();
  }

  // A root menu of the entries, shown at the point.
  void ShowMenu(std::vector<qixvMenuItem> entries, int x = 10, int y = 10)
  {
    // The assignment destroys the menu of an earlier call before CreateAsRoot runs, so a test that
    // calls this in a loop has one root menu at a time.
    menu = std::make_unique<TestMenu>(&listener, std::move(entries));
    menu->CreateAsRoot(context);
    menu->Show(x, y, qixvMenuHandle::kModal);
    // The update settles the layout. Tests read offsets and aim the mouse at entries right after
    // this call.
    Frame();
  }

  // Gives null for an unknown id. The menu must have been created, as its element is used
  // unchecked.
  Rocket::Core::Element* Entry(const char* id) const { return menu->GetMenuElement()->GetElementById(id); }

  // Declared before the menus, which are given its address, so it is destroyed after them.
  RecordingMenuListener listener;
  std::unique_ptr<TestMenu> menu;
  std::unique_ptr<TestMenu> sub;
};

// Text widths depend on the fonts found on the machine, so the test computes its expected width
// from the measured values instead of fixed numbers.
TEST_F(MenuTest, MeasuresOnceAndSizesFromTheVisibleEntries)
{
  StartContext(800, 600);
  ShowMenu({qixvMenu::MakeItem("open", "systemOpen", "Open a slide", "O", "Ctrl"), qixvMenu::MakeDivider("div"),
            qixvMenu::MakeItem("close", "closeLarge", "Close", "", "")});
  ASSERT_TRUE(menu->IsVisible());
  EXPECT_TRUE(qixvMenu::s_rootMenuShown);
  const auto& items = menu->GetItems();
  ASSERT_EQ(items.size(), 3u);
  // Text and a 24 dp icon were measured.
  EXPECT_GT(items[0].textWidth, 24 + 40);
  EXPECT_GT(items[2].textWidth, 24);
  EXPECT_LT(items[2].textWidth, items[0].textWidth);
  // The menu is as wide as its widest entry plus 20. An entry needs its text width plus 1, and one
  // with a shortcut also the shortcut's width plus 8. With a text width of 100, "Open a slide"
  // with Ctrl+O would need 100 + 69 + 8 + 1 = 178, giving a menu of 198dp.
  const int widest = std::max(items[0].textWidth + items[0].shortcutWidth + 8 + 1, items[2].textWidth + 1);
  Rocket::Core::Element* element = menu->GetMenuElement();
  EXPECT_EQ(Property(element, "width"), std::to_string(widest + 20) + "dp");
  EXPECT_EQ(Property(element, "height"), "76dp");  // 32 + 12 + 32
  EXPECT_EQ(Property(element, "overflow-y"), "visible");
  EXPECT_EQ(element->GetOffsetHeight(), 76.0f);

  // Later showings build nothing again.
  menu->SetItemVisible("close", false);
  // Hiding an entry takes its 32 out of the height when the menu is shown again. The divider still
  // counts, which leaves 32 + 12 = 44.
  menu->Show(10, 10, qixvMenuHandle::kModal);
  EXPECT_EQ(Property(element, "height"), "44dp");
  EXPECT_EQ(Property(Entry("close"), "display"), "none");
  // Ids that match no entry are ignored by both setters, so callers need not check first.
  menu->SetItemVisible("nosuchentry", false);
  menu->SetItemChecked("nosuchentry", true);

  // Check marks on the icon.
  menu->SetItemChecked("open", true);
  // Every entry's icon from MakeItem has the same id, "menuitemicon", so the search has to start
  // at the entry and not at the menu.
  EXPECT_TRUE(Entry("open")->GetElementById("menuitemicon")->IsClassSet("checked0"));
  menu->ClearChecks();
  EXPECT_FALSE(Entry("open")->GetElementById("menuitemicon")->IsClassSet("checked0"));
}

// Text is measured in pixels, while shortcut widths are already in dp, so just the text is divided
// by the scale. At scale 2 a text of 100 pixels gives 50 + 24 + 8 + 1 + 20 = 103dp. The height of
// 32dp comes out as 64 pixels.
TEST_F(MenuTest, ScalesItsWidthsThroughTheUiScale)
{
  StartContext(800, 600, 2.0f);
  ShowMenu({qixvMenu::MakeItem("open", "systemOpen", "Open", "O", "")});
  const auto& item = menu->GetItems()[0];
  EXPECT_EQ(Property(menu->GetMenuElement(), "width"),
            std::to_string(item.textWidth / 2 + item.shortcutWidth + 8 + 1 + 20) + "dp");
  EXPECT_EQ(menu->GetMenuElement()->GetOffsetHeight(), 64.0f);
}

// With no entries the widest one counts as 0, which leaves the fixed 20 of the width formula and
// no height.
TEST_F(MenuTest, AnEmptyMenuIsASmallBox)
{
  StartContext(400, 300);
  ShowMenu({});
  EXPECT_EQ(Property(menu->GetMenuElement(), "width"), "20dp");
  EXPECT_EQ(Property(menu->GetMenuElement(), "height"), "0dp");
}

// The caption passes through the RML parser with the rest of the markup. Without the escaping in
// MakeItem the parser would create a "b" element and the characters would vanish from the entry.
TEST_F(MenuTest, ACaptionWithMarkupShowsItsCharacters)
{
  StartContext(400, 300);
  ShowMenu({qixvMenu::MakeItem("x", "", "<b>slide</b>", "", "")});
  Rocket::Core::Element* entry = Entry("x");
  ASSERT_NE(entry, nullptr);
  Rocket::Core::ElementList bold;
  entry->GetElementsByTagName(bold, "b");
  EXPECT_TRUE(bold.empty());
  EXPECT_TRUE(Has(entry->GetInnerRML(), "&lt;b&gt;slide")) << entry->GetInnerRML();
}

TEST_F(MenuTest, StaysInsideTheWindowAndScrollsWhenTooTall)
{
  StartContext(300, 200);
  std::vector<qixvMenuItem> many;
  for (int i = 0; i < 10; ++i) many.push_back(qixvMenu::MakeItem(FormatString("e%d", i), "", "Entry", "", ""));
  // The point asked for lies too far right and too low for the menu, so both coordinates have to
  // be moved.
  ShowMenu(many, 290, 150);
  Rocket::Core::Element* element = menu->GetMenuElement();
  // 320 dp do not fit into 200: the window's height less 12.
  EXPECT_EQ(Property(element, "height"), "188dp");
  EXPECT_EQ(Property(element, "overflow-y"), "scroll");
  // The menu is moved back until its client size plus 2 ends at the window's edge. With a client
  // height of 188, y becomes 200 - 190 = 10 instead of the 150 asked for.
  EXPECT_EQ(menu->GetY(), 200 - (static_cast<int>(element->GetClientHeight()) + 2));
  EXPECT_EQ(menu->GetX(), 300 - (static_cast<int>(element->GetClientWidth()) + 2));
  // The position is written in pixels, unlike width and height, which are in dp. Mixing them up
  // would misplace the menu at any scale other than 1.
  EXPECT_EQ(Property(element, "left"), std::to_string(menu->GetX()) + "px");
  const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  EXPECT_LE(at.x + element->GetOffsetWidth(), 300.0f);
  EXPECT_LE(at.y + element->GetOffsetHeight(), 200.0f);
}

// A choice is reported through OnMenuItem alone: closing the menu afterwards must not also call
// OnMenuClosed, or a listener would take the choice for a dismissal.
TEST_F(MenuTest, AClickOnAnEntryReportsItOnceWithTheButton)
{
  StartContext(600, 400);
  for (int button : {0, 1}) {
    SCOPED_TRACE(button);
    listener.items.clear();
    ShowMenu({qixvMenu::MakeItem("first", "", "First", "", ""), qixvMenu::MakeItem("second", "", "Second", "", "")});
    Click(Entry("second"), button);
    ASSERT_EQ(listener.items.size(), 1u);
    EXPECT_EQ(listener.items[0].id, "second");
    EXPECT_EQ(listener.items[0].button, button);
    EXPECT_EQ(listener.items[0].menu, menu.get());
    EXPECT_EQ(listener.items[0].current, Entry("second"));
    EXPECT_EQ(listener.closed, 0);
    EXPECT_FALSE(menu->IsVisible());
    // Both flags are static and outlive the menu. One left set here would carry over into the next
    // menu that is shown.
    EXPECT_FALSE(qixvMenu::s_rootMenuShown);
    EXPECT_FALSE(qixvMenu::s_closingByClick);
  }
  // An event without a button.
  listener.items.clear();
  ShowMenu({qixvMenu::MakeItem("first", "", "First", "", "")});
  Rocket::Core::Dictionary none;
  // The event carries no "button" parameter, so the listener gets -1 and can tell it from button
  // 0.
  Entry("first")->DispatchEvent("click", none, true);
  ASSERT_FALSE(listener.items.empty());
  EXPECT_EQ(listener.items.back().button, -1);
}

TEST_F(MenuTest, TheBackgroundClosesTheMenuWithoutAChoice)
{
  StartContext(600, 400);
  ShowMenu({qixvMenu::MakeItem("first", "", "First", "", "")});
  // The point is far from the small menu at (10, 10) but still inside the window, so the click
  // lands on the menu's background.
  ClickAt(590, 390);
  EXPECT_EQ(listener.closed, 1);
  EXPECT_TRUE(listener.items.empty());
  EXPECT_FALSE(menu->IsVisible());
  // The modal document let go: the window takes clicks again.
  EXPECT_FALSE(static_cast<Rocket::Core::ElementDocument*>(menu->GetHolderElement())->IsModal());
}

TEST_F(MenuTest, ShortcutBoxesAndIconsReportTheirEntryAsTarget)
{
  StartContext(600, 400);
  // Built by hand instead of through ShowMenu, because BuildItems passes listenShortcuts on just
  // once and the flag has to be set before the first Show.
  menu = std::make_unique<TestMenu>(&listener, std::vector<qixvMenuItem>{
                                                   qixvMenu::MakeItem("cut", "cutIcon", "Cut", "X", "Ctrl")});
  menu->listenShortcuts = true;
  menu->CreateAsRoot(context);
  menu->Show(10, 10, qixvMenuHandle::kModal);
  Frame();
  Rocket::Core::Element* keys = Entry("shortcutkeyscut");
  ASSERT_NE(keys, nullptr);
  // The click starts at the box and bubbles up to the entry. Both are bound, yet the listener must
  // hear one report, with the entry's id "cut" and not the box's own id.
  keys->DispatchEvent("click", Rocket::Core::Dictionary(), true);
  // The box's own binding keeps the menu open; the entry's reports it.
  ASSERT_EQ(listener.items.size(), 1u);
  EXPECT_EQ(listener.items[0].id, "cut");
  EXPECT_EQ(listener.items[0].target, keys);
}

TEST_F(MenuTest, SubMenusOpenOnHoverBesideTheEntryAndFlipLeftAtTheEdge)
{
  StartContext(800, 600);
  // At 20 there is room to the right of the menu. At 700 a sub-menu on that side would run past
  // the window's 800 pixels, so it has to open to the left.
  for (const int x : {20, 700}) {
    SCOPED_TRACE(x);
    ReleaseMenus();
    listener.items.clear();
    menu = std::make_unique<TestMenu>(&listener);
    sub = std::make_unique<TestMenu>(&listener, std::vector<qixvMenuItem>{
                                                    qixvMenu::MakeItem("inner", "", "Inner entry", "", "")});
    menu->CreateAsRoot(context);
    // The root menu must exist by now, since the sub-menu is created from its holder element. The
    // last argument becomes the sub-menu's z-index, checked below.
    sub->CreateAsSubMenu(context, menu->GetHolderElement(), menu.get(), menu.get(), 31);
    qixvMenuItem opener = qixvMenu::MakeItem("more", "", "More", "[Dropdown]", "");
    opener.subMenu = sub.get();
    // The entries can be set this late because the menu builds its items when it is first shown.
    // They need the sub-menu's address, so they could not be passed to the constructor.
    menu->entries = {qixvMenu::MakeItem("plain", "", "Plain", "", ""), opener};
    menu->Show(x, 20, qixvMenuHandle::kModal);
    Frame();
    EXPECT_FALSE(sub->IsVisible());

    Hover(Entry("more"));
    Frame();
    ASSERT_TRUE(sub->IsVisible());
    EXPECT_EQ(menu->GetOpenSubMenu(), sub.get());
    Rocket::Core::Element* outer = menu->GetMenuElement();
    Rocket::Core::Element* inner = sub->GetMenuElement();
    EXPECT_EQ(Property(inner, "z-index"), "31");
    const float entryTop = Entry("more")->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y;
    // The sub-menu starts one pixel above the top of the entry that opened it.
    EXPECT_EQ(sub->GetY(), static_cast<int>(entryTop) - 1);
    const int w = static_cast<int>(outer->GetClientWidth());
    // To the right it starts one pixel past the menu's client width: with w = 100 and the menu at
    // 20, x is 121. To the left w cancels out: with the menu at 700 and an inner client width of
    // 100, x is 701 - 102 = 599.
    if (x == 20)
      EXPECT_EQ(sub->GetX(), w + 1 + menu->GetX());
    else
      EXPECT_EQ(sub->GetX(), (w + 1 + menu->GetX() - w) - (static_cast<int>(inner->GetClientWidth()) + 2));

    // Clicking the opener does nothing; back on it nothing changes.
    Entry("more")->DispatchEvent("click", Rocket::Core::Dictionary(), true);
    EXPECT_TRUE(listener.items.empty());
    EXPECT_TRUE(menu->IsVisible());

    // A plain entry closes the sub-menu; the sub-menu's entry reports
    // through the sub-menu and closes the whole tree.
    Hover(Entry("plain"));
    // No frame is run after this hover: the mouse event itself closes the sub-menu.
    EXPECT_FALSE(sub->IsVisible());
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    Hover(Entry("more"));
    Frame();
    ASSERT_TRUE(sub->IsVisible());
    // This pointer was taken before the sub-menu closed and opened again. Its element survives
    // hiding, so the pointer is still good.
    Click(inner->GetElementById("inner"));
    ASSERT_EQ(listener.items.size(), 1u);
    EXPECT_EQ(listener.items[0].menu, sub.get());
    EXPECT_EQ(listener.items[0].id, "inner");
    EXPECT_FALSE(menu->IsVisible());
    EXPECT_FALSE(sub->IsVisible());
  }
}

TEST_F(MenuTest, TheMenuGivesTheFocusBack)
{
  StartContext(600, 400);
  Rocket::Core::ElementDocument* other = context->LoadDocumentFromMemory(
      "<rml><body><input type='text' id='field' value='x'/></body></rml>");
  ASSERT_NE(other, nullptr);
  other->Show();
  Rocket::Core::Element* field = other->GetElementById("field");
  // The focus must really be in the field first, or finding it there at the end would prove
  // nothing.
  ASSERT_TRUE(field->Focus());
  ShowMenu({qixvMenu::MakeItem("first", "", "First", "", "")});
  EXPECT_NE(context->GetFocusElement(), field);
  menu->Close();
  EXPECT_EQ(context->GetFocusElement(), field);
  // LoadDocumentFromMemory gives the caller a reference, which is released here while the context
  // still exists.
  other->RemoveReference();
}

TEST_F(MenuTest, ARootMenuDestroyedWhileShownUnloadsItsDocument)
{
  StartContext(300, 200);
  const int documents = context->GetNumDocuments();
  ShowMenu({qixvMenu::MakeItem("first", "", "First", "", "")});
  EXPECT_EQ(context->GetNumDocuments(), documents + 1);
  EXPECT_TRUE(qixvMenu::s_rootMenuShown);
  menu.reset();
  // The context releases unloaded documents in its update, so the count is read after a frame.
  Frame();
  EXPECT_FALSE(qixvMenu::s_rootMenuShown);
  EXPECT_EQ(context->GetNumDocuments(), documents);
}

TEST_F(MenuTest, AMissingDocumentIsAFileError)
{
  StartContext(200, 200);
  ::setenv("QIX_RESOURCE_DIR", "/nonexistent-folder", 1);
  // StartContext has already run with the right folder, so just the menu's own document is
  // missing. CreateAsRoot reports that by throwing and leaves the menu without an element.
  TestMenu lost(&listener);
  EXPECT_THROW(lost.CreateAsRoot(context), qixViewException);
  EXPECT_EQ(lost.GetMenuElement(), nullptr);
  // Showing a menu whose creation failed does nothing, so a caller that caught the exception does
  // not crash here.
  lost.Show(0, 0, qixvMenuHandle::kModal);
  EXPECT_FALSE(lost.IsVisible());
}

TEST_F(MenuTest, FormControlHelpers)
{
  StartContext(400, 300);
  Rocket::Core::ElementDocument* document = context->LoadDocumentFromMemory(
      "<rml><body><select id='choice'></select><input type='text' id='field' value=''/><div id='plain'/></body>"
      "</rml>");
  ASSERT_NE(document, nullptr);
  Rocket::Core::Element* select = document->GetElementById("choice");
  // The result is the new option's index, counted from 0, or -1 when the element is not a select.
  EXPECT_EQ(AddSelectOption(select, "First", "1"), 0);
  EXPECT_EQ(AddSelectOption(select, "Second", "2"), 1);
  EXPECT_EQ(AddSelectOption(document->GetElementById("plain"), "x", "x"), -1);
  // The option is chosen by its value and not by its index: "2" belongs to the second option,
  // which is index 1.
  SetFormControlValue(select, "2");
  EXPECT_EQ(static_cast<Rocket::Controls::ElementFormControlSelect*>(select)->GetSelection(), 1);
  SetFormControlValue(document->GetElementById("field"), "typed");
  EXPECT_EQ(static_cast<Rocket::Controls::ElementFormControlInput*>(document->GetElementById("field"))->GetValue(),
            "typed");
  // An element that is no form control and a null pointer are both passed over without an error.
  SetFormControlValue(document->GetElementById("plain"), "ignored");
  SetFormControlValue(nullptr, "ignored");
  document->RemoveReference();
}

}  // namespace
