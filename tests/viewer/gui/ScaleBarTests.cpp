// The scale bar in a pane document of a headless context: the look chosen
// by the style word, the block and ticked elements, the drag kept inside
// the pane and the glide home, the menu and its settings.
#include "tests/viewer/gui/MenuTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvScaleBarElement.h"
#include "viewer/gui/qixvTickedScaleBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qixvguitest;
using Rocket::Core::Element;

// Writes starts and ends into one list with the bar's id, so a test can check their order and that
// neither comes twice.
class Drags final : public qixvScaleBarDragListener {
 public:
  // The end may come from the bar's destructor: no virtual calls here.
  void OnScaleBarDragStart(qixvScaleBarElement& bar) override { heard.push_back("start " + bar.GetElementId()); }
  void OnScaleBarDragEnd(qixvScaleBarElement& bar) override { heard.push_back("end " + bar.GetElementId()); }
  std::vector<std::string> heard;
};

// Puts a bar into a pane of 800 x 600 loaded from the source tree. A test calls Make once and then
// Step for every frame; positions and sizes mean something only after a Step, because they come
// from the layout.
class ScaleBarTest : public MenuContextTest {
 protected:
  static constexpr int kWidth = 800, kHeight = 600;

  void SetUp() override
  {
    MenuContextTest::SetUp();
    StartContext(kWidth, kHeight);
    const std::filesystem::path rml = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui" / "imagearea.rml";
    pane = context->LoadDocument(rml.string());
    // A fatal failure in SetUp keeps the test body from running, but the cleanup still happens.
    // That is why ReleaseMenus has to cope with a pane that is null.
    ASSERT_NE(pane, nullptr);
    pane->SetProperty("left", "0px");
    pane->SetProperty("top", "0px");
    pane->SetProperty("width", FormatString("%dpx", kWidth));
    pane->SetProperty("height", FormatString("%dpx", kHeight));
    pane->Show(Rocket::Core::ElementDocument::NONE);
    area = pane->GetElementById("imagearea");
    ASSERT_NE(area, nullptr);
    // Lays the pane out at its new size before a bar is placed in it.
    Frame();
    qixSettingsDefinitionMap d;
    // The numbers 0 for show and 1 for style are the ones the menu test reads the settings back
    // by.
    d[0] = {"scalebar", "show", qixSingleSettingsValue::Create(qixVariant(false)), false};
    d[1] = {"scalebar", "style", qixSingleSettingsValue::Create(qixVariant("block")), false};
    settings.RegisterSettings(d, {});
  }
  void ReleaseMenus() override
  {
    // The bar goes first, because its destructor takes its element out of the pane and needs the
    // tree to be there still. Then the reference from LoadDocument is given back once, and the
    // null keeps it from being given back again.
    bar.reset();
    if (pane != nullptr) pane->RemoveReference();
    pane = nullptr;
  }

  // Makes the fixture's bar with settings and drag listener attached. The reference returned is
  // good until the next Make or reset, as the bar belongs to the fixture.
  qixvScaleBarElement& Make(const char* style)
  {
    bool known = false;
    bar = CreateScaleBar(style, area, &settings, &drags, known);
    return *bar;
  }
  // One frame of the owner: the bar updated, then laid out.
  void Step(int width = 100, const char* text = "250 µm")
  {
    // Update sets the properties and Frame turns them into a layout. Without the Frame, Left and
    // Top would still give the positions of the frame before.
    bar->Update(width, text);
    Frame();
  }
  // The pane lies at 0, 0, so these absolute offsets of the border box are also positions in the
  // pane. Fractions are cut off.
  int Left() { return static_cast<int>(bar->GetElement()->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x); }
  int Top() { return static_cast<int>(bar->GetElement()->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y); }
  // Searches below this bar's own element and not the whole pane, where another bar could have
  // parts with the same ids.
  Element* Part(const char* id) { return qixvGui::FindDescendantById(bar->GetElement(), id); }

  // Holds the reference that LoadDocument returned. The area below is an element of this document,
  // is not counted separately and must not be used once the pane is gone.
  Rocket::Core::ElementDocument* pane = nullptr;
  Element* area = nullptr;
  MemorySettings settings;
  Drags drags;
  // Declared after the settings and the listener so that it is destroyed before them; a bar that
  // goes during a drag still reports the end to its listener.
  std::unique_ptr<qixvScaleBarElement> bar;
};

// White and black are recognised in different letter cases and with or without the "ticked"
// ending. "block" is known only in exactly this spelling. The remaining words, even the near miss
// "whit", still give a block bar but report themselves as unknown.
TEST(ScaleBarFactory, StyleWordsChooseTheLook)
{
  const struct {
    const char* style;
    const char* made;
    bool known;
  } cases[] = {
      {"whiteticked", "white", true}, {"White", "white", true},  {"blackticked", "black", true},
      {"BLACK", "black", true},       {"block", "block", true},  {"Block", "block", false},
      {"foo", "block", false},        {"", "block", false},      {"whit", "block", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so a factory that never sets the flag fails the
    // check.
    bool known = !c.known;
    std::unique_ptr<qixvScaleBarElement> made = CreateScaleBar(c.style, nullptr, nullptr, nullptr, known);
    ASSERT_NE(made, nullptr) << c.style;
    EXPECT_EQ(made->GetStyleName(), c.made) << c.style;
    EXPECT_EQ(known, c.known) << c.style;
  }
}

// The label's number is divided into five equal parts: 2.5 gives steps of 0.5, from 0 to 2.5. The
// unit is what follows the space. Without a space the number is still read but the unit is the
// whole text, and without a number every value is 0.
TEST(TickedScaleBarText, ValuesAndUnitFromTheLabel)
{
  const struct {
    const char* text;
    std::vector<std::string> values;
    const char* unit;
  } cases[] = {
      {"500 µm", {"0", "100", "200", "300", "400", "500"}, "µm"},
      {"2.5 mm", {"0", "0.5", "1", "1.5", "2", "2.5"}, "mm"},
      {"250µm", {"0", "50", "100", "150", "200", "250"}, "250µm"},
      {"mm", {"0", "0", "0", "0", "0", "0"}, "mm"},
  };
  for (const auto& c : cases) {
    const std::vector<qixString> values = TickedScaleBarValues(c.text);
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), c.values) << c.text;
    EXPECT_EQ(TickedScaleBarUnit(c.text), c.unit) << c.text;
  }
}

// Compares the whole string, including the double space before the end of the long ticks, and so
// pins down ids and classes that the layout code and the style sheets look for.
TEST(TickedScaleBarText, MarkupByteForByte)
{
  const std::string white =
      "<div id='tickedscalebarbarwithticks'><div id='tickedscalebarbar' class='scalebarWhite' />"
      "<div id='tick0' class='tickedscalebartick ticklong scalebarTickWhiteLong'  />"
      "<div id='tick1' class='tickedscalebartick tickshort scalebarTickWhiteShort' />"
      "<div id='tick2' class='tickedscalebartick tickshort scalebarTickWhiteShort' />"
      "<div id='tick3' class='tickedscalebartick tickshort scalebarTickWhiteShort' />"
      "<div id='tick4' class='tickedscalebartick tickshort scalebarTickWhiteShort' />"
      "<div id='tick5' class='tickedscalebartick ticklong scalebarTickWhiteLong'  /></div>"
      "<div id='text0' class='tickedscalebartext tickedscalebarvalue scalebarWhiteText' />"
      "<div id='text1' class='tickedscalebartext tickedscalebarvalue scalebarWhiteText' />"
      "<div id='text2' class='tickedscalebartext tickedscalebarvalue scalebarWhiteText' />"
      "<div id='text3' class='tickedscalebartext tickedscalebarvalue scalebarWhiteText' />"
      "<div id='text4' class='tickedscalebartext tickedscalebarvalue scalebarWhiteText' />"
      "<div id='text5' class='tickedscalebartext tickedscalebarvalue scalebarWhiteText' />"
      "<div id='tickedscalebarunit' class='tickedscalebartext scalebarWhiteText' />";
  EXPECT_EQ(TickedScaleBarMarkup(false), white);
  std::string black = white;
  // Derives the black markup from the white one. Two replacements are needed, because
  // "scalebarTickWhite" does not contain "scalebarWhite". Each search goes on behind the text just
  // inserted.
  for (auto [from, to] : {std::pair<std::string, std::string>{"scalebarWhite", "scalebarBlack"},
                          {"scalebarTickWhite", "scalebarTickBlack"}})
    for (std::size_t at = black.find(from); at != std::string::npos; at = black.find(from, at + to.size()))
      black.replace(at, from.size(), to);
  EXPECT_EQ(TickedScaleBarMarkup(true), black);
}

// Home is 10 pixels from the left edge with the top 42 pixels above the bottom of the pane, so 558
// at a height of 600.
TEST_F(ScaleBarTest, BlockBarSitsHomeWithItsWidthAndLabel)
{
  Make("block");
  Step(120, "250 µm");
  Element* element = bar->GetElement();
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->IsClassSet("scalebar"));
  EXPECT_EQ(element->GetParentNode(), area);
  EXPECT_EQ(Property(element, "width"), "120px");
  EXPECT_EQ(std::string(Part("scalebartext")->GetInnerRML()), "250 µm");
  EXPECT_EQ(Left(), 10);
  EXPECT_EQ(Top(), kHeight - 42);
  // Deleting the bar removes its element.
  const std::string id = bar->GetElementId();
  bar.reset();
  Frame();
  EXPECT_EQ(area->GetElementById(id), nullptr);
}

TEST_F(ScaleBarTest, TickedBarLaysOutTicksValuesAndUnit)
{
  Make("whiteticked");
  Step(7, "500 µm");
  Element* element = bar->GetElement();
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->IsClassSet("tickedscalebarcontainer"));
  // A width of 7 does not divide by 5, which shows the rounding: i * 7 / 5 gives 0, 1.4, 2.8, 4.2,
  // 5.6 and 7, and the fractions are cut off. Each value's box starts 48 pixels left of its tick.
  const int ticks[] = {0, 1, 2, 4, 5, 7};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Property(Part(FormatString("tick%d", i).c_str()), "left"), FormatString("%dpx", ticks[i])) << i;
    EXPECT_EQ(Property(Part(FormatString("text%d", i).c_str()), "left"), FormatString("%dpx", ticks[i] - 48)) << i;
  }
  EXPECT_EQ(Property(element, "width"), "14px");
  // The value sits in a span of its own, so its drawn width can be measured to place the unit
  // behind it.
  EXPECT_EQ(std::string(Part("text5")->GetInnerRML()), "<span id=\"span5\">500</span>");
  EXPECT_EQ(std::string(Part("tickedscalebarunit")->GetInnerRML()), "µm");
  EXPECT_TRUE(Part("tick0")->IsClassSet("scalebarTickWhiteLong"));
  EXPECT_TRUE(Part("tick1")->IsClassSet("scalebarTickWhiteShort"));

  // Once laid out, the next frame puts the unit 6 pixels behind the last
  // value.
  Step(200, "500 µm");
  // The same step twice: the first lays out the new text and width, and only the second Update can
  // measure the finished span.
  Step(200, "500 µm");
  Element* span5 = Part("span5");
  // The right edge of the last value plus 6, made relative to the bar's element because "left" is
  // counted from there.
  const float expected = span5->GetOffsetWidth() + span5->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x + 6 -
                         element->GetAbsoluteOffset(Rocket::Core::Box::BORDER).x;
  EXPECT_EQ(Property(Part("tickedscalebarunit"), "left"), FormatString("%dpx", static_cast<int>(expected)));
  // The last value's box starts at 200 - 48 = 152, so a unit placed without regard to the measured
  // text would fail here.
  EXPECT_GT(static_cast<int>(expected), 200 - 48);
}

// The bar is gripped 5 pixels inside its corner, and this distance stays the same during the drag:
// a pointer at home + 85 puts the left edge at home + 80.
TEST_F(ScaleBarTest, DragStaysInsideThePaneAndGlidesHome)
{
  Make("block");
  Step();
  const int homeLeft = Left(), homeTop = Top();
  // Measured once before the drag; the later steps use the same width and text, so the size does
  // not change.
  const int height = static_cast<int>(bar->GetElement()->GetOffsetHeight());
  const int width = static_cast<int>(bar->GetElement()->GetOffsetWidth());
  context->ProcessMouseMove(homeLeft + 5, homeTop + 5, 0);
  context->ProcessMouseButtonDown(0, 0);
  // The press alone starts nothing; the first move with the button down does, even by one pixel.
  context->ProcessMouseMove(homeLeft + 6, homeTop + 5, 0);
  ASSERT_TRUE(bar->IsDragging());
  ASSERT_EQ(drags.heard, std::vector<std::string>{"start " + bar->GetElementId()});
  // Far past the right edge: the bar's right edge stops at the pane's.
  context->ProcessMouseMove(kWidth + 300, homeTop + 5, 0);
  Step();
  EXPECT_EQ(Left() + width, kWidth);
  // Past the bottom it stops too, and frames leave a dragged bar alone.
  context->ProcessMouseMove(homeLeft + 85, kHeight + 50, 0);
  Step();
  EXPECT_EQ(Top() + height, kHeight);
  // Released 80 pixels right of home: 80, 70 ... 10, then home.
  context->ProcessMouseMove(homeLeft + 85, homeTop + 5, 0);
  context->ProcessMouseButtonUp(0, 0);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(drags.heard, (std::vector<std::string>{"start " + bar->GetElementId(), "end " + bar->GetElementId()}));
  // The first frame after the release still shows the full distance of 80, and each later one
  // takes 10 off, so home is reached in the ninth. The extra step after the loop shows that the
  // bar then stays there.
  for (int shown = 80; shown >= 0; shown -= 10) {
    Step();
    EXPECT_EQ(Left() - homeLeft, shown);
    EXPECT_EQ(Top(), homeTop);
  }
  Step();
  EXPECT_EQ(Left(), homeLeft);
}

// The left button is never released here, so the right click alone has to end the drag. That click
// is used up by this and must not open the menu as well.
TEST_F(ScaleBarTest, RightClickDuringADragEndsIt)
{
  Make("white");
  Step();
  const int x = Left() + 20, y = Top() + 6;
  context->ProcessMouseMove(x, y, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(x + 40, y - 100, 0);
  ASSERT_TRUE(bar->IsDragging());
  // The bar follows the pointer, so the right press lands on it.
  Frame();
  // A button press goes to the element found under the pointer at the last move. After the new
  // layout one more small move is needed so that this is the bar.
  context->ProcessMouseMove(x + 41, y - 100, 0);
  context->ProcessMouseButtonDown(1, 0);
  context->ProcessMouseButtonUp(1, 0);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_FALSE(bar->GetMenu().IsVisible());
  // No frame has run since the drag ended, so the countdown still has its full number of steps.
  EXPECT_EQ(bar->GetGlideCountdown(), qixvScaleBarElement::kGlideSteps);
  EXPECT_EQ(drags.heard, (std::vector<std::string>{"start " + bar->GetElementId(), "end " + bar->GetElementId()}));
}

// Covers a drag whose button release never reached the bar. The record knows which bar is being
// dragged and can end the drag from outside.
TEST_F(ScaleBarTest, StaleDragEndsAtTheNextPress)
{
  qixvScaleBarDragRecord record;
  bool known = false;
  bar = CreateScaleBar("block", area, &settings, &record, known);
  Step();
  context->ProcessMouseMove(Left() + 5, Top() + 5, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(Left() + 50, Top() - 50, 0);
  ASSERT_EQ(record.GetDragged(), bar.get());
  // Ends the drag as a release would: the bar stops following the pointer, the record is empty and
  // the glide home is set up.
  record.EndStaleDrag();
  EXPECT_EQ(record.GetDragged(), nullptr);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_EQ(bar->GetGlideCountdown(), qixvScaleBarElement::kGlideSteps);
  // A bar deleted while dragged clears the record too.
  bar->Update(100, "1 mm");
  // Gives the context the release it is still waiting for, so the next press counts as a new one.
  // The bar has begun to glide, hence its position is read again after the frame.
  context->ProcessMouseButtonUp(0, 0);
  Frame();
  context->ProcessMouseMove(Left() + 5, Top() + 5, 0);
  context->ProcessMouseButtonDown(0, 0);
  context->ProcessMouseMove(Left() + 60, Top() + 5, 0);
  ASSERT_EQ(record.GetDragged(), bar.get());
  // The destructor reports the end of the drag, which is what empties the record; otherwise it
  // would point to a deleted bar.
  bar.reset();
  EXPECT_EQ(record.GetDragged(), nullptr);
}

// First opens the menu with a right click to see which look is ticked, then passes item ids
// straight to the bar, with the menu closed, to see what each one stores.
TEST_F(ScaleBarTest, MenuTicksTheLookAndWritesTheSettings)
{
  Make("black");
  Step();
  Element* element = bar->GetElement();
  const int x = Left() + 10, y = Top() + 5;
  ClickAt(x, y, 1);
  Frame();
  qixvScaleBarMenu& menu = bar->GetMenu();
  ASSERT_TRUE(menu.IsVisible());
  EXPECT_EQ(menu.GetStyleName(), "black");
  // The icon is searched below its entry because the id "menuitemicon" is not specific to one
  // entry. A missing entry or icon counts as not ticked.
  auto checked = [&menu](const char* id) {
    Element* entry = menu.GetMenuElement()->GetElementById(id);
    Element* icon = entry != nullptr ? qixvGui::FindDescendantById(entry, "menuitemicon") : nullptr;
    return icon != nullptr && icon->IsClassSet("checked0");
  };
  EXPECT_TRUE(checked("styleblackticked"));
  EXPECT_FALSE(checked("styleblock"));
  EXPECT_FALSE(checked("stylewhiteticked"));
  menu.Close();
  ASSERT_NE(element, nullptr);

  const struct {
    const char* id;
    const char* key;
    qixVariant value;
  } choices[] = {
      {"stylewhiteticked", "style", qixVariant("whiteticked")},
      {"styleblock", "style", qixVariant("block")},
      {"styleblackticked", "style", qixVariant("blackticked")},
      {"hidescalebar", "show", qixVariant(false)},
  };
  // The setting starts as false, so it is set to true first; otherwise hiding the bar would leave
  // no difference to see.
  settings.SetSetting(0, qixVariant(true));
  for (const auto& c : choices) {
    bar->OnMenuItem(&menu, c.id, 0, nullptr, nullptr);
    // Compared as strings so that the style words and the true or false of "show" fit into one
    // table.
    EXPECT_EQ(settings.GetSetting(c.key == std::string("style") ? 1 : 0).GetString(), c.value.GetString()) << c.id;
  }
  // An export's bar has no settings: its menu changes nothing.
  bool known = false;
  auto exportBar = CreateScaleBar("block", area, nullptr, nullptr, known);
  // The number of writes is compared and not the values, so writing an unchanged value again would
  // be noticed too.
  const int writes = settings.writes;
  exportBar->OnMenuItem(&menu, "hidescalebar", 0, nullptr, nullptr);
  EXPECT_EQ(settings.writes, writes);
}

}  // namespace
