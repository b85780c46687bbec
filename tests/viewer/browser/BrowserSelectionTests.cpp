// The browser's selection with events fed to its elements and its context:
// the double-click filter, check boxes, shift ranges, Ctrl+A, the arrow
// keys, the right-click rules, the counter clone of a drag of several
// slides and the rubber band (dead zone, reversed drags, auto-scroll, not
// on the home page).
#include "tests/common/TestData.h"
#include "tests/viewer/browser/BrowserWindowTestSupport.h"

#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Input.h"

#include <gmock/gmock.h>

using namespace browsertest;
using Rocket::Core::Element;
using testing::ElementsAre;
namespace fs = std::filesystem;

namespace {

std::int64_t g_clickNow = 0;
std::int64_t ClickNow() { return g_clickNow; }

class BrowserSelectionTest : public BrowserWindowTest {
 protected:
  void SetUp() override
  {
    BrowserWindowTest::SetUp();
    if (IsSkipped()) return;
    const fs::path svs = qixtest::TestDataDir() / "svs/CMU-1-Small-Region.svs";
    if (qixtest::TestDataDir().empty() || !fs::exists(svs)) GTEST_SKIP() << "sample slide absent";
    sample = svs;
    slides = MakeFolder("slides", {"sub/inner"});
    for (const char* name : {"a.svs", "b.svs", "c.svs"}) fs::create_symlink(svs, slides / name);
  }
  // Opens the browser on the folder with the click clock in the test's hand.
  void OpenOn(const fs::path& folder)
  {
    Open();
    browser->SetClickClock({&ClickNow, 1000});
    Go(folder);
    context->Update();
  }
  std::string Slide(const char* name) const { return (slides / name).string(); }
  Element* Entry(const std::string& id) const { return browser->GetDocument()->GetElementById(id.c_str()); }
  Element* Box(const std::string& id) const { return qixvGui::FindDescendantById(Entry(id), "bdcheckbox"); }
  // A click on the element (bubbling to the entry), as the UI library sends it.
  void Click(Element* element, int button = 0, int modifiers = 0)
  {
    Rocket::Core::Dictionary parameters;
    parameters.Set("button", button);
    parameters.Set("key_modifier_state", modifiers);
    parameters.Set("ctrl_key", (modifiers & Rocket::Core::Input::KM_CTRL) != 0 ? 1 : 0);
    element->DispatchEvent("click", parameters, true);
  }
  // A click on a check box (the box toggles itself before the browser hears it).
  void ClickBox(Element* box, int modifiers = 0) { Click(box, 0, modifiers); }
  void Key(Rocket::Core::Input::KeyIdentifier key, int modifiers = 0)
  {
    context->ProcessKeyDown(key, modifiers);
  }
  std::vector<std::string> Checked() const
  {
    std::vector<std::string> ids;
    for (Element* box : browser->GetCheckBoxes())
      if (box->HasAttribute("checked")) ids.push_back(box->GetParentNode()->GetId());
    return ids;
  }
  void Later(std::int64_t ms) { g_clickNow += ms; }

  fs::path sample;
  fs::path slides;
};

TEST_F(BrowserSelectionTest, TheDoubleClickFilterIgnoresOnlyTheSecondClickOfTheSameEntryOrAfterAFolder)
{
  OpenOn(slides);
  Click(Entry("file:" + Slide("a.svs")));
  Later(100);
  Click(Entry("file:" + Slide("a.svs")));  // the second click of a double click
  Later(100);
  Click(Entry("file:" + Slide("b.svs")));  // another entry within 250 ms
  Later(300);
  Click(Entry("file:" + Slide("b.svs")));
  Later(300);
  Click(Entry("file:" + Slide("c.svs")), 0, Rocket::Core::Input::KM_CTRL);
  EXPECT_THAT(host.Take(), ElementsAre("place -2 " + Slide("a.svs"), "place -2 " + Slide("b.svs"),
                                       "place -2 " + Slide("b.svs"), "place -1 " + Slide("c.svs")));

  // A double click on a folder browses it once; the second click lands on
  // the new page's entry at that place and does nothing.
  Later(300);
  const std::size_t history = browser->GetHistory().size();
  Click(Entry("folder:" + Slide("sub")));
  Settle();
  ASSERT_EQ(browser->GetCurrentPath(), Slide("sub"));
  Later(100);
  Click(Entry("folder:" + (slides / "sub/inner").string()));
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), Slide("sub"));
  EXPECT_EQ(browser->GetHistory().size(), history + 1);
}

TEST_F(BrowserSelectionTest, CheckBoxesRangesSelectAllAndTheDisabledFolderBox)
{
  OpenOn(slides);
  const std::string a = "file:" + Slide("a.svs"), b = "file:" + Slide("b.svs"), c = "file:" + Slide("c.svs");
  ClickBox(Box(a));
  EXPECT_THAT(Checked(), ElementsAre(a));
  EXPECT_TRUE(Entry(a)->IsClassSet("bdselected"));
  Later(300);
  Click(Entry(c));  // with a selection a click extends it instead of opening
  EXPECT_THAT(Checked(), ElementsAre(a, c));
  EXPECT_THAT(browser->GetCheckedPaths(), ElementsAre(Slide("a.svs"), Slide("c.svs")));
  EXPECT_TRUE(host.Take().empty());

  // Shift ranges from the anchor c: the second replaces the first.
  Later(300);
  ClickBox(Box(a));  // a off; anchor a
  Later(300);
  Click(Entry(c), 0, Rocket::Core::Input::KM_SHIFT);
  EXPECT_TRUE(Checked().empty()) << "the range a..c takes the state of the unchecked anchor";
  Later(300);
  ClickBox(Box(b));  // b on; anchor b
  Later(300);
  Click(Entry(a), 0, Rocket::Core::Input::KM_SHIFT);
  EXPECT_THAT(Checked(), ElementsAre(a, b));
  Later(300);
  Click(Entry(c), 0, Rocket::Core::Input::KM_SHIFT);
  EXPECT_THAT(Checked(), ElementsAre(b, c)) << "b..a undone, b..c checked";
  EXPECT_TRUE(browser->CanOpenSelection());

  Key(Rocket::Core::Input::KI_ESCAPE);
  EXPECT_TRUE(Checked().empty());
  EXPECT_FALSE(Entry(b)->IsClassSet("bdselected"));
  Key(Rocket::Core::Input::KI_A, Rocket::Core::Input::KM_CTRL);
  EXPECT_THAT(Checked(), ElementsAre(a, b, c)) << "every slide, no folder";
  EXPECT_THAT(browser->GetCheckedPaths(), ElementsAre(Slide("a.svs"), Slide("b.svs"), Slide("c.svs")));
  EXPECT_FALSE(browser->SelectionHasFolder());

  Key(Rocket::Core::Input::KI_RETURN);
  EXPECT_THAT(host.Take(),
              ElementsAre("places -2 " + Slide("a.svs") + " " + Slide("b.svs") + " " + Slide("c.svs")));

  // The folder's disabled box browses the folder.
  Later(300);
  Click(Box("folder:" + Slide("sub")));
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), Slide("sub"));
  EXPECT_TRUE(browser->GetChecked().empty()) << "the new page starts unselected";
}

TEST_F(BrowserSelectionTest, RightClicksSelectWhatTheEntryMenuActsOn)
{
  OpenOn(slides);
  const std::string a = "file:" + Slide("a.svs"), b = "file:" + Slide("b.svs"), c = "file:" + Slide("c.svs");
  ClickBox(Box(a));
  Later(300);
  Click(Entry(b), 2);  // an unchecked slide becomes the only selection
  EXPECT_THAT(Checked(), ElementsAre(b));
  EXPECT_THAT(browser->GetSelectedPaths(), ElementsAre(Slide("b.svs")));
  Later(300);
  ClickBox(Box(c));
  Later(300);
  Click(Entry(b), 2);  // a checked one keeps the selection
  EXPECT_THAT(browser->GetSelectedPaths(), ElementsAre(Slide("b.svs"), Slide("c.svs")));
  EXPECT_TRUE(browser->SelectionHasFile());
  Later(300);
  Click(Entry("folder:" + Slide("sub")), 2);  // a folder alone
  EXPECT_THAT(browser->GetSelectedPaths(), ElementsAre(Slide("sub")));
  EXPECT_TRUE(browser->SelectionHasFolder());
  EXPECT_FALSE(browser->SelectionHasFile());
  EXPECT_TRUE(Entry("folder:" + Slide("sub"))->IsClassSet("bdselected"));
  EXPECT_EQ(browser->GetCurrentPath(), slides.string()) << "a right click browses nothing";
  EXPECT_TRUE(host.Take().empty());
}

TEST_F(BrowserSelectionTest, ArrowsOnAOneRowPage)
{
  OpenOn(slides);  // sub, a, b, c in one row of large icons
  ASSERT_EQ(browser->EntriesPerRow(), 4);
  const std::vector<std::string> ids = EntryIds();
  Key(Rocket::Core::Input::KI_RIGHT);
  EXPECT_EQ(browser->GetFocusedIndex(), 0) << "nothing focused: the first";
  Key(Rocket::Core::Input::KI_UP);
  EXPECT_EQ(browser->GetFocusedIndex(), 0) << "Up in the first row does nothing";
  Key(Rocket::Core::Input::KI_LEFT);
  EXPECT_EQ(browser->GetFocusedIndex(), 0);
  Key(Rocket::Core::Input::KI_DOWN);
  EXPECT_EQ(browser->GetFocusedIndex(), 3) << "no next row: the last entry";
  EXPECT_THAT(Checked(), ElementsAre(ids[3]));
  Key(Rocket::Core::Input::KI_DOWN);
  EXPECT_EQ(browser->GetFocusedIndex(), 3);
  Key(Rocket::Core::Input::KI_LEFT);
  EXPECT_EQ(browser->GetFocusedIndex(), 2);
  EXPECT_THAT(Checked(), ElementsAre(ids[2])) << "a move leaves exactly the new entry selected";
  Key(Rocket::Core::Input::KI_A, Rocket::Core::Input::KM_CTRL);
  Key(Rocket::Core::Input::KI_RIGHT);
  EXPECT_THAT(Checked(), ElementsAre(ids[3])) << "several checked: cleared first";
  Key(Rocket::Core::Input::KI_LEFT);
  Key(Rocket::Core::Input::KI_LEFT);
  Key(Rocket::Core::Input::KI_LEFT);
  Key(Rocket::Core::Input::KI_RETURN);  // the focused folder is browsed
  Settle();
  EXPECT_EQ(browser->GetCurrentPath(), Slide("sub"));
}

TEST_F(BrowserSelectionTest, DraggingCheckedSlidesShowsTheCounterBigFromTen)
{
  for (int i = 0; i < 8; ++i) fs::create_symlink(sample, slides / ("m" + std::to_string(i) + ".svs"));
  OpenOn(slides);
  const auto dragFrom = [&](Element* entry) {
    const Rocket::Core::Vector2f at = entry->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    const int x = static_cast<int>(at.x + entry->GetOffsetWidth() / 2);
    const int y = static_cast<int>(at.y + entry->GetOffsetHeight() / 2);
    context->ProcessMouseMove(x, y, 0);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseMove(x + 20, y + 10, 0);
    context->Update();
    context->ProcessMouseMove(x + 30, y + 15, 0);
    context->Update();
    return context->GetDragClone();
  };
  const std::string a = "file:" + Slide("a.svs"), b = "file:" + Slide("b.svs");
  ClickBox(Box(a));
  Later(300);
  ClickBox(Box(b));
  Element* clone = dragFrom(Entry(a));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetId(), "multipledrag");
  Element* number = qixvGui::FindDescendantById(clone, "multiplenumber");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->GetInnerRML(), "2");
  EXPECT_FALSE(number->IsClassSet("big"));
  EXPECT_THAT(Checked(), ElementsAre(a, b)) << "dragging a selected entry drags the selection";
  context->ProcessMouseButtonUp(0, 0);
  context->Update();

  browser->CheckAll();
  ASSERT_EQ(browser->GetChecked().size(), 11u);
  clone = dragFrom(Entry(b));
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(qixvGui::FindDescendantById(clone, "multiplenumber"), nullptr);
  EXPECT_EQ(qixvGui::FindDescendantById(clone, "multiplenumber")->GetInnerRML(), "11");
  EXPECT_TRUE(qixvGui::FindDescendantById(clone, "multiplenumber")->IsClassSet("big"));
  context->ProcessMouseButtonUp(0, 0);
  context->Update();

  // An unselected entry dragged drops the selection: a plain clone.
  browser->UncheckAll();
  ClickBox(Box(a));
  Later(300);
  ClickBox(Box(b));
  clone = dragFrom(Entry("file:" + Slide("m0.svs")));
  EXPECT_TRUE(Checked().empty());
  if (clone != nullptr) {
    EXPECT_NE(clone->GetId(), "multipledrag");
  }
  context->ProcessMouseButtonUp(0, 0);
}

class BrowserBandTest : public BrowserWindowTest {
 protected:
  // A folder of 60 folders: more than the window shows, so the list scrolls.
  void OpenTall()
  {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("f" + std::to_string(100 + i));
    tall = MakeFolder("tall", names);
    Open();
    Go(tall);
    context->Update();
    content = browser->GetContent();
    band = &browser->GetDragSelection();
  }
  // Context coordinates of a point in the content's coordinates.
  qixvDragPoint At(std::int32_t x, std::int32_t y) const
  {
    const Rocket::Core::Vector2f origin = content->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    return {x + static_cast<std::int32_t>(origin.x - content->GetScrollLeft()),
            y + static_cast<std::int32_t>(origin.y - content->GetScrollTop())};
  }
  fs::path tall;
  Element* content = nullptr;
  qixvDragSelection* band = nullptr;
};

TEST_F(BrowserBandTest, TheRectangleMovesPastADeadZoneAndCoversEntriesEitherWay)
{
  OpenTall();
  ASSERT_NE(band->Rect, nullptr);
  EXPECT_EQ(band->Rect->GetId(), "dragarea");
  band->Start(At(10, 10));
  EXPECT_EQ(band->ScrollParent, content);
  std::vector<Element*> covered;
  band->CurrentPoint = {13, 13};
  EXPECT_FALSE(band->Update(&covered)) << "3 px: nothing";
  EXPECT_TRUE(covered.empty());
  EXPECT_EQ(band->Drawn.right - band->Drawn.left, 0);
  band->CurrentPoint = {15, 10};
  EXPECT_TRUE(band->Update(&covered)) << "5 px: drawn";
  EXPECT_EQ(band->Drawn.right, 15);
  EXPECT_EQ(band->Rect->GetProperty("width")->ToString(), "5px");
  EXPECT_FALSE(covered.empty()) << "the first entry lies under (10,10)-(15,10)";

  // From the lower right to the upper left: the same rectangle.
  band->Start(At(300, 200));
  band->CurrentPoint = {20, 30};
  covered.clear();
  ASSERT_TRUE(band->Update(&covered));
  const qixvDragRect reversed = band->Drawn;
  const std::vector<Element*> reversedEntries = covered;
  band->Start(At(20, 30));
  band->CurrentPoint = {300, 200};
  covered.clear();
  ASSERT_TRUE(band->Update(&covered));
  EXPECT_EQ(reversed.left, band->Drawn.left);
  EXPECT_EQ(reversed.top, band->Drawn.top);
  EXPECT_EQ(reversed.right, band->Drawn.right);
  EXPECT_EQ(reversed.bottom, band->Drawn.bottom);
  EXPECT_EQ(reversedEntries, covered);
  EXPECT_GE(covered.size(), 4u);
  band->Hide();
  EXPECT_FALSE(band->Active);
}

TEST_F(BrowserBandTest, HoldingThePointerBeyondTheListScrollsAtMostTwentyPixelsAFrame)
{
  OpenTall();
  ASSERT_GT(content->GetScrollHeight(), content->GetClientHeight() + 100) << "the list must scroll";
  const auto visible = static_cast<std::int32_t>(content->GetBox().GetSize().y);
  band->Start(At(10, 10));
  const qixvDragPoint below8 = At(10, visible + 8);
  for (int frame = 1; frame <= 3; ++frame) {
    band->Tick(below8);
    EXPECT_EQ(static_cast<std::int32_t>(content->GetScrollTop()), 8 * frame);
  }
  const float before = content->GetScrollTop();
  const qixvDragPoint below50{below8.x, below8.y + 42};
  band->Tick(below50);
  EXPECT_EQ(content->GetScrollTop() - before, 20.0f);
  for (int frame = 0; frame < 400; ++frame) band->Tick(below50);
  const float end = content->GetScrollHeight() - content->GetClientHeight();
  EXPECT_NEAR(content->GetScrollTop(), end, 1.0f) << "until the list can scroll no further";
  EXPECT_LE(band->Drawn.bottom,
            static_cast<std::int32_t>(std::max(content->GetScrollHeight(), content->GetClientHeight()) - 5));

  // Up to 5 px above the visible part nothing scrolls; further up at most 20.
  const float bottomTop = content->GetScrollTop();
  band->Tick(At(10, static_cast<std::int32_t>(bottomTop) - 5));
  EXPECT_EQ(content->GetScrollTop(), bottomTop);
  band->Tick(At(10, static_cast<std::int32_t>(bottomTop) - 12));
  EXPECT_EQ(content->GetScrollTop(), bottomTop - 12);
  band->Tick(At(10, static_cast<std::int32_t>(content->GetScrollTop()) - 100));
  EXPECT_EQ(content->GetScrollTop(), bottomTop - 32);
}

TEST_F(BrowserBandTest, ADragOverTheListChecksWhatTheBandCoversButNotOnTheHomePage)
{
  Open();
  Rocket::Core::Dictionary parameters;
  parameters.Set("mouse_x", 200);
  parameters.Set("mouse_y", 200);
  browser->GetContent()->DispatchEvent("dragstart", parameters, true);
  EXPECT_FALSE(browser->GetDragSelection().Active) << "the home page has no rubber band";

  Go(MakeFolder("few", {"x1", "x2", "x3"}));
  context->Update();
  content = browser->GetContent();
  // Folders cannot be checked: the band marks them selected, checks none.
  const qixvDragPoint start = At(2, 2);
  parameters.Set("mouse_x", start.x);
  parameters.Set("mouse_y", start.y);
  content->DispatchEvent("dragstart", parameters, true);
  ASSERT_TRUE(browser->GetDragSelection().Active);
  const qixvDragPoint end = At(600, 300);
  parameters.Set("mouse_x", end.x);
  parameters.Set("mouse_y", end.y);
  content->DispatchEvent("drag", parameters, true);
  EXPECT_TRUE(browser->GetChecked().empty());
  content->DispatchEvent("dragend", parameters, true);
  EXPECT_FALSE(browser->GetDragSelection().Active);
}

}  // namespace
