// The grid on the CPU device: its markup, widths, sorting by header clicks,
// paging, the column filter menu and the filter box, with the events fed
// through the UI context.
#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Input.h"
#include "rocket/gl/ImageFile.h"
#include "tests/viewer/gui/DataGridTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestSupport.h"
#include "tests/viewer/gui/GuiWindowTestWindow.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvFilterBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using qixvguitest::Column;
using qixvguitest::DemoSource;
using qixvguitest::GridTest;
using Rocket::Core::Element;

std::vector<qixString> Names(int count)
{
  std::vector<qixString> names;
  for (int i = 0; i < count; ++i) names.push_back(FormatString("row%02d", i));
  return names;
}

TEST_F(GridTest, MarkupEscapesCaptionsAndCarriesKeysAndPriorities)
{
  qixvDataColumn markup = Column("graph", "<div class='graphIcon'>G</div>");
  markup.captionIsText = false;
  source->SetColumns({Column("name", "<b>&amp", kFilterText), markup, Column("size", "Size", kFilterInteger)});
  qixvDataRow row = DemoSource::Plain({"first", "", "12"}, 3);
  row.cells[2].value = qixVariant(std::int64_t{12});
  source->rows = {row};
  BuildGrid();

  EXPECT_TRUE(container->IsClassSet("dataView"));
  EXPECT_EQ(grid->GetHeader()->GetClassNames(), "dataHeader dataRow");
  ASSERT_EQ(grid->GetHeaderCells()->GetNumChildren(), 3);
  Element* name = HeaderCell(0);
  EXPECT_EQ(name->GetId(), "name");
  EXPECT_EQ(name->GetClassNames(), "dataHeaderCol dataCell");
  // A text caption shows its characters literally.
  EXPECT_EQ(qixvDataView::TextContent(name->GetFirstChild()), "<b>&amp");
  EXPECT_EQ(name->GetFirstChild()->GetNumChildren(), 1);
  // A markup caption is markup.
  Rocket::Core::ElementList icons;
  HeaderCell(1)->GetElementsByClassName(icons, "graphIcon");
  EXPECT_EQ(icons.size(), 1u);
  // Filter buttons: text columns always, number columns only with ranges.
  Rocket::Core::ElementList filters;
  container->GetElementsByClassName(filters, "dataHeaderFilter");
  EXPECT_EQ(filters.size(), 1u);

  ASSERT_EQ(grid->GetPageRows().size(), 1u);
  Element* first = grid->GetRowElement(0);
  ASSERT_EQ(first, grid->GetPageRows()[0]);
  EXPECT_EQ(first->GetAttribute<int>("sp", 0), 3);
  EXPECT_TRUE(first->GetChild(0)->IsClassSet("dataCellFirstCol"));
  EXPECT_FALSE(first->GetChild(1)->IsClassSet("dataCellFirstCol"));
  EXPECT_EQ(first->GetChild(2)->GetAttribute<Rocket::Core::String>("ss", ""), "12");
  EXPECT_FALSE(first->GetChild(0)->HasAttribute("ss"));
  EXPECT_TRUE(first->IsClassSet("dvOdd"));
  EXPECT_EQ(source->created, 1);

  // A second build clears the first and its selections.
  grid->GetFilterMenu().SetFilters({{0, {"x"}}});
  grid->Build(container, source.get());
  EXPECT_TRUE(grid->GetFilterMenu().GetSelections().empty());
  EXPECT_EQ(grid->GetPageRows().size(), 1u);
  EXPECT_EQ(container->GetNumChildren(), 2);
  EXPECT_EQ(source->GetListeners().size(), 1u);
}

TEST_F(GridTest, WidthsHideEmptyColumnsKeepTheMinimumAndIgnoreSmallDrags)
{
  source->SetColumns({Column("name", "Name"), Column("empty", "Empty", 0, false), Column("n", "N")});
  source->rows = {DemoSource::Plain({"a rather long first cell", "", "1"}),
                  DemoSource::Plain({"short", "", "2"})};
  BuildGrid();
  auto& states = grid->GetColumnStates();
  ASSERT_EQ(states.size(), 3u);
  // The empty column is hidden with width 0; its handle too.
  EXPECT_FALSE(states[1].displayed);
  EXPECT_EQ(states[1].width, 0);
  EXPECT_EQ(Property(Spacer(1), "display"), "none");
  EXPECT_EQ(Property(HeaderCell(1), "display"), "none");
  // The widest cell decides; a narrow column keeps 24 dp.
  EXPECT_EQ(states[0].widestRow, 0);
  EXPECT_GT(states[0].width, 100);
  EXPECT_EQ(states[2].width, 24);
  EXPECT_EQ(Property(HeaderCell(2), "left"), FormatString("%dpx", states[0].width + 12));

  // It comes back when a cell gets content and the column is fitted.
  source->rows[1].cells[1].text = "now";
  source->NotifyRowsChanged(1, 1);
  grid->FitColumn(1);
  EXPECT_TRUE(grid->GetColumnStates()[1].displayed);
  EXPECT_GE(grid->GetColumnStates()[1].width, 24);
  EXPECT_EQ(Property(Spacer(1), "display"), "block");

  // Dragging a handle: 4 pixels change nothing, 5 resize; never below 24.
  Frame();
  grid->FitColumn(0);
  const int before = grid->GetColumnStates()[0].width;
  struct Step {
    int dx;
    int expected;
  };
  const Step steps[] = {{4, before}, {-4, before}, {5, before + 5}, {-(before - 10), 24}};
  for (const Step& step : steps) {
    Rocket::Core::Dictionary start;
    start.Set("mouse_x", 200);
    start.Set("mouse_y", 10);
    Spacer(0)->DispatchEvent("dragstart", start);
    Rocket::Core::Dictionary move;
    move.Set("mouse_x", 200 + step.dx);
    move.Set("mouse_y", 10);
    Spacer(0)->DispatchEvent("drag", move);
    Spacer(0)->DispatchEvent("dragend", move);
    EXPECT_EQ(grid->GetColumnStates()[0].width, step.expected) << step.dx;
  }
  EXPECT_EQ(grid->GetColumnStates()[0].widestRow, -1);

  // A double click with the right button does nothing; with the left one it
  // fits the column again.
  Element* fitted = Spacer(0);
  Rocket::Core::Dictionary right;
  right.Set("button", 1);
  fitted->DispatchEvent("dblclick", right);
  EXPECT_EQ(grid->GetColumnStates()[0].width, 24);
  Rocket::Core::Dictionary left;
  left.Set("button", 0);
  fitted->DispatchEvent("dblclick", left);
  EXPECT_EQ(grid->GetColumnStates()[0].width, before);
}

TEST_F(GridTest, HeaderClicksSortNaturallyWithPrioritiesOnTopAndEmptyKeysLast)
{
  source->SetColumns({Column("name", "Name"), Column("text", "Text")});
  source->rows = {DemoSource::Plain({"file10", "c"}), DemoSource::Plain({"", "e"}),
                  DemoSource::Plain({"File1", "a"}),  DemoSource::Plain({"pinned", "p"}, 1),
                  DemoSource::Plain({"file2", "b"})};
  BuildGrid();
  using Texts = std::vector<std::string>;
  EXPECT_EQ(DisplayedTexts(), (Texts{"file10", "", "File1", "pinned", "file2"}));

  Click(HeaderCell(0));
  EXPECT_EQ(DisplayedTexts(), (Texts{"pinned", "File1", "file2", "file10", ""}));
  Element* arrow = HeaderCell(0)->GetChild(1)->GetFirstChild();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->GetClassNames(), "arrowUp");
  EXPECT_TRUE(grid->TakeSortChangedByUser());
  EXPECT_FALSE(grid->TakeSortChangedByUser());
  EXPECT_EQ(grid->GetSortColumnId(), "name");

  Click(HeaderCell(0));
  EXPECT_EQ(DisplayedTexts(), (Texts{"pinned", "file10", "file2", "File1", ""}));
  EXPECT_EQ(HeaderCell(0)->GetChild(1)->GetFirstChild()->GetClassNames(), "arrowDown");
  // The element order in the container follows the display order.
  EXPECT_EQ(CellText(container->GetChild(2), 0), "file10");

  // Another header: the arrow moves and sorting starts ascending.
  Click(HeaderCell(1));
  EXPECT_EQ(HeaderCell(0)->GetChild(1)->GetNumChildren(), 0);
  EXPECT_EQ(HeaderCell(1)->GetChild(1)->GetFirstChild()->GetClassNames(), "arrowUp");
  EXPECT_EQ(DisplayedTexts(1), (Texts{"p", "a", "b", "c", "e"}));

  // Middle and right buttons: no sort; the right one asks the source.
  Click(HeaderCell(0), 2);
  Click(HeaderCell(0), 1);
  EXPECT_EQ(grid->GetSortColumn(), 1);
  EXPECT_EQ(source->contextColumns, std::vector<std::int32_t>{0});

  // A row inserted later takes its sorted place.
  source->rows.push_back(DemoSource::Plain({"new", "aa"}));
  source->NotifyRowsInserted(5, 1);
  EXPECT_EQ(DisplayedTexts(1), (Texts{"p", "a", "aa", "b", "c", "e"}));
}

TEST_F(GridTest, PagesOfSixtyRowsWithStripesAndAPagingBar)
{
  source->SetColumns({Column("name", "Name")});
  for (const qixString& n : Names(61)) source->rows.push_back(DemoSource::Plain({n}));
  BuildGrid();
  struct Page {
    int page;
    std::size_t shown;
    const char* firstText;
  };
  const Page pages[] = {{0, 60, "row00"}, {1, 1, "row60"}};
  for (const Page& p : pages) {
    grid->SetPage(p.page);
    grid->UpdateRows();
    const std::vector<Element*> shown = ShownRows();
    ASSERT_EQ(shown.size(), p.shown) << p.page;
    EXPECT_EQ(CellText(shown[0], 0), p.firstText);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i]->IsClassSet("dvOdd"), i % 2 == 0) << p.page << " " << i;
      EXPECT_EQ(shown[i]->IsClassSet("dvEven"), i % 2 == 1) << p.page << " " << i;
    }
    EXPECT_EQ(source->visibleCount, 61);
    EXPECT_EQ(Property(grid->GetPagingBar(), "display"), "block");
    EXPECT_EQ(qixvDataView::TextContent(grid->GetPagingBar()), FormatString("%d / 2", p.page + 1));
  }
  // The arrows of the bar turn the pages.
  Frame();
  Click(grid->GetPagingBar()->GetChild(0));
  EXPECT_EQ(grid->GetPage(), 0);
  Click(grid->GetPagingBar()->GetChild(0));
  EXPECT_EQ(grid->GetPage(), 0);
  Frame();
  Click(grid->GetPagingBar()->GetChild(2));
  EXPECT_EQ(grid->GetPage(), 1);

  // 60 rows: one page and no bar; a page beyond the last shows the last.
  source->rows.pop_back();
  grid->SetUpdatesSuspended(true);
  source->NotifyRowsRemoved(60, 1);
  grid->SetUpdatesSuspended(false);
  EXPECT_EQ(grid->GetPage(), 0);
  EXPECT_EQ(ShownRows().size(), 60u);
  EXPECT_EQ(Property(grid->GetPagingBar(), "display"), "none");

  // No rows: nothing shown, no bar, a count of 0.
  source->rows.clear();
  source->NotifyRowsReset();
  EXPECT_TRUE(ShownRows().empty());
  EXPECT_EQ(source->visibleCount, 0);
  EXPECT_EQ(Property(grid->GetPagingBar(), "display"), "none");
  // Every row element the source was given it was told about when it went.
  EXPECT_EQ(source->removed, source->created);
  EXPECT_EQ(container->GetNumChildren(), 1);
}

// A source far larger than a page: only the shown page has elements, and
// sorting, filtering and row notices reach the rows off the page through
// what the grid keeps of them.
TEST_F(GridTest, ALargeSourceHasElementsOnlyForTheShownPage)
{
  source->SetColumns({Column("name", "Name", kFilterText), Column("n", "N")});
  for (int i = 0; i < 1000; ++i) source->rows.push_back(DemoSource::Plain({FormatString("item%04d", i), "x"}));
  // Markup and a reference: the row sorts and filters by its text content.
  source->rows[500].cells[0].text = "<b>zz</b> &amp; top";
  BuildGrid();
  const auto live = [&] { return source->created - source->removed; };
  EXPECT_EQ(grid->GetRowCount(), 1000);
  EXPECT_EQ(grid->GetPageCount(), 17);
  EXPECT_EQ(ShownRows().size(), 60u);
  EXPECT_EQ(live(), 60);
  EXPECT_EQ(grid->GetRowElement(100), nullptr);
  EXPECT_EQ(source->visibleCount, 1000);

  // The last page: 40 rows, the elements of the first page given back.
  grid->SetPage(16);
  grid->UpdateRows();
  ASSERT_EQ(ShownRows().size(), 40u);
  EXPECT_EQ(DisplayedTexts().front(), "item0960");
  EXPECT_EQ(live(), 40);
  EXPECT_NE(grid->GetRowElement(999), nullptr);
  EXPECT_EQ(grid->GetRowElement(0), nullptr);

  // Sorting reaches the rows off the page.
  grid->SetPage(0);
  Click(HeaderCell(0));
  Click(HeaderCell(0));
  ASSERT_EQ(ShownRows().size(), 60u);
  EXPECT_EQ(DisplayedTexts()[0], "zz & top");
  EXPECT_EQ(DisplayedTexts()[1], "item0999");
  EXPECT_EQ(live(), 60);

  // So does the free text (searching the first column).
  grid->SetTextColumn(0);
  source->filterText = "item0123";
  grid->ApplyFilters(grid->GetFilterMenu().GetSelections());
  EXPECT_EQ(DisplayedTexts(), std::vector<std::string>{"item0123"});
  EXPECT_EQ(source->visibleCount, 1);
  EXPECT_EQ(grid->GetPageCount(), 1);
  source->filterText.clear();
  grid->ApplyFilters(grid->GetFilterMenu().GetSelections());

  // A changed row off the page sorts by its new text.
  ASSERT_EQ(grid->GetRowElement(700), nullptr);
  source->rows[700].cells[0].text = "aaa first";
  source->NotifyRowsChanged(700, 1);
  Click(HeaderCell(0));
  EXPECT_EQ(DisplayedTexts()[0], "aaa first");

  // Removed and inserted rows: the page closes up and takes the new row in
  // its sorted place.
  source->rows.erase(source->rows.begin() + 700);
  source->NotifyRowsRemoved(700, 1);
  EXPECT_EQ(DisplayedTexts()[0], "item0000");
  EXPECT_EQ(ShownRows().size(), 60u);
  source->rows.insert(source->rows.begin(), DemoSource::Plain({"0 first", "x"}));
  source->NotifyRowsInserted(0, 1);
  EXPECT_EQ(DisplayedTexts()[0], "0 first");
  EXPECT_EQ(DisplayedTexts()[1], "item0000");
  EXPECT_EQ(source->visibleCount, 1000);
  EXPECT_EQ(live(), 60);

  source->rows.clear();
  source->NotifyRowsReset();
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(container->GetNumChildren(), 1);
}

TEST_F(GridTest, FilteredRowsDoNotBreakTheStripes)
{
  source->SetColumns({Column("name", "Name", kFilterText)});
  for (const char* n : {"apple", "berry", "cherry", "date", "fig", "grape", "kiwi"})
    source->rows.push_back(DemoSource::Plain({n}));
  BuildGrid();
  grid->GetFilterMenu().SetFilters({{0, {"berry", "date", "grape", "kiwi"}}});
  const std::vector<Element*> shown = ShownRows();
  ASSERT_EQ(shown.size(), 4u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i]->IsClassSet("dvOdd"), i % 2 == 0) << i;
  EXPECT_EQ(source->visibleCount, 4);
  Rocket::Core::ElementList ticks;
  container->GetElementsByClassName(ticks, "filterTick");
  EXPECT_EQ(ticks.size(), 1u);
  grid->GetFilterMenu().SetFilters({});
  ticks.clear();
  container->GetElementsByClassName(ticks, "filterTick");
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(ShownRows().size(), 7u);
}

// The captions of the menu's entries, in order.
std::vector<std::string> MenuCaptions(qixvFilterMenu& menu)
{
  std::vector<std::string> captions;
  Rocket::Core::ElementList texts;
  menu.GetMenuElement()->GetElementsByClassName(texts, "menuitemtext");
  for (Element* t : texts) captions.push_back(qixvDataView::TextContent(t));
  return captions;
}

TEST_F(GridTest, ColumnFilterMenuOffersGroupsAndChecksByIndex)
{
  source->SetColumns({Column("name", "Name", kFilterText), Column("size", "Size", kFilterInteger)});
  source->rangesColumn = -1;
  const char* names[] = {"apple", "Banana", "cherry", "<b>&", "zebra", "7up", ""};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    qixvDataRow row = DemoSource::Plain({EscapeXmlText(names[i]), ""});
    if (i < 6) row.cells[1].value = qixVariant(static_cast<std::int64_t>(3 * i));
    source->rows.push_back(row);
  }
  BuildGrid();
  qixvFilterMenu& menu = grid->GetFilterMenu();
  // Five or more texts: first-letter groups, "Other" for "<b>&", and the
  // row without text last.
  Frame();
  Element* button = HeaderCell(0)->GetLastChild();
  ASSERT_TRUE(button->IsClassSet("dataHeaderFilter"));
  Click(button);
  ASSERT_TRUE(menu.IsVisible());
  EXPECT_EQ(menu.GetItemIds(), (std::vector<qixString>{"builtin_alpha0-9", "builtin_alphaA-H", "builtin_alphaQ-Z",
                                                      "builtin_alphaOther", "builtin_unspecified"}));
  const std::vector<std::string> groups = MenuCaptions(menu);
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(groups.begin(), groups.begin() + 3), (std::vector<std::string>{"0-9", "A-H", "Q-Z"}));

  // Checking a box keeps the menu open and filters at once.
  Frame();
  Element* other = menu.GetMenuElement()->GetElementById(qixvFilterMenu::ItemElementId(3));
  ASSERT_NE(other, nullptr);
  Click(other->GetFirstChild());
  EXPECT_TRUE(menu.IsVisible());
  EXPECT_TRUE(other->GetFirstChild()->HasAttribute("checked"));
  EXPECT_EQ(menu.GetSelections().at(0), std::vector<qixString>{"builtin_alphaOther"});
  ASSERT_EQ(ShownRows().size(), 1u);
  EXPECT_EQ(CellText(ShownRows()[0], 0), "<b>&");
  // Unchecking brings every row back.
  Click(other->GetFirstChild());
  EXPECT_FALSE(other->GetFirstChild()->HasAttribute("checked"));
  EXPECT_EQ(ShownRows().size(), 7u);
  menu.Close();

  // Fewer than five texts: the texts themselves, escaped in the caption and
  // chosen by their position, never by their characters.
  source->rows.resize(4);
  source->NotifyRowsReset();
  Frame();
  Click(HeaderCell(0)->GetLastChild());
  EXPECT_EQ(menu.GetItemIds(), (std::vector<qixString>{"<b>&", "apple", "Banana", "cherry"}));
  EXPECT_EQ(MenuCaptions(menu)[0], "<b>&");
  Rocket::Core::ElementList bold;
  menu.GetMenuElement()->GetElementsByTagName(bold, "b");
  EXPECT_TRUE(bold.empty());
  Frame();
  Click(menu.GetMenuElement()->GetElementById(qixvFilterMenu::ItemElementId(0))->GetFirstChild());
  ASSERT_EQ(ShownRows().size(), 1u);
  EXPECT_EQ(CellText(ShownRows()[0], 0), "<b>&");
  // Clicking another entry's text with one checked keeps both.
  Frame();
  Click(menu.GetMenuElement()->GetElementById(qixvFilterMenu::ItemElementId(1)));
  EXPECT_EQ(menu.GetSelections().at(0), (std::vector<qixString>{"<b>&", "apple"}));
  EXPECT_EQ(ShownRows().size(), 2u);
}

TEST_F(GridTest, AutomaticRangesPutTheMinimumIntoSmall)
{
  source->SetColumns({Column("name", "Name"), Column("size", "Size", kFilterInteger)});
  source->rangesColumn = 1;
  source->ranges = {{"any", "any", qixVariant(std::int64_t{-1000})}};  // makes the column filterable
  for (int v : {0, 3, 6, 9, 12, 15}) {
    qixvDataRow row = DemoSource::Plain({FormatString("v%d", v), FormatString("%d", v)});
    row.cells[1].value = qixVariant(static_cast<std::int64_t>(v));
    source->rows.push_back(row);
  }
  source->rows.push_back(DemoSource::Plain({"none", ""}));
  BuildGrid();
  // Without ranges of the source, the menu makes its own three.
  source->ranges.clear();
  qixvFilterMenu& menu = grid->GetFilterMenu();
  Frame();
  Click(HeaderCell(1)->GetLastChild());
  ASSERT_TRUE(menu.IsVisible());
  EXPECT_EQ(menu.GetItemIds(), (std::vector<qixString>{"small", "medium", "large", "builtin_unspecified"}));
  EXPECT_NE(MenuCaptions(menu)[0].find("0.000000 - 5.000000"), std::string::npos) << MenuCaptions(menu)[0];
  menu.Close();
  // The grid matches the chosen id against the same automatic ranges.
  grid->GetFilterMenu().SetFilters({{1, {"small"}}});
  std::vector<std::string> shown;
  for (Element* r : ShownRows()) shown.push_back(CellText(r, 0));
  EXPECT_EQ(shown, (std::vector<std::string>{"v0", "v3"}));
}

TEST_F(GridTest, ChangedRowsDropAKeyThatWentAwayAndSourcesMayGoFirst)
{
  source->SetColumns({Column("name", "Name")});
  qixvDataRow keyed = DemoSource::Plain({"zz shown"});
  keyed.cells[0].value = qixVariant("aa key");
  source->rows = {DemoSource::Plain({"mm"}), keyed};
  BuildGrid();
  Click(HeaderCell(0));
  EXPECT_EQ(DisplayedTexts(), (std::vector<std::string>{"zz shown", "mm"}));
  source->rows[1].cells[0].value = qixVariant();
  source->NotifyRowsChanged(1, 1);
  ASSERT_NE(grid->GetRowElement(1), nullptr);
  EXPECT_FALSE(grid->GetRowElement(1)->GetChild(0)->HasAttribute("ss"));
  // Sorted again, the row now sorts by its text.
  Click(HeaderCell(0));
  Click(HeaderCell(0));
  EXPECT_EQ(DisplayedTexts(), (std::vector<std::string>{"mm", "zz shown"}));

  // The source goes first: the grid clears its markup and forgets it.
  source.reset();
  EXPECT_EQ(grid->GetHeader(), nullptr);
  EXPECT_EQ(container->GetNumChildren(), 0);
  EXPECT_FALSE(container->IsClassSet("dataView"));
}

// Rows neither sorted nor filtered since the build have no records: what
// sorting later reads of the page's rows must still be what they show.
TEST_F(GridTest, KeptCellsAndNewColumnsSortByWhatThePageShows)
{
  qixvDataColumn kept = Column("name", "Name");
  kept.keepCellsOnChange = true;
  source->SetColumns({kept, Column("size", "Size")});
  source->rows = {DemoSource::Plain({"b shown", "2"}), DemoSource::Plain({"c", "3"}), DemoSource::Plain({"d", "1"})};
  BuildGrid();
  // The source now answers another name for row 0, but the page keeps it.
  source->rows[0] = DemoSource::Plain({"z answered", "5"});
  source->NotifyRowsChanged(0, 1);
  EXPECT_EQ(CellText(grid->GetRowElement(0), 0), "b shown");
  EXPECT_EQ(CellText(grid->GetRowElement(0), 1), "5");
  Click(HeaderCell(0));
  EXPECT_EQ(DisplayedTexts(), (std::vector<std::string>{"b shown", "c", "d"}));
  Click(HeaderCell(1));
  EXPECT_EQ(DisplayedTexts(1), (std::vector<std::string>{"1", "3", "5"}));

  // A column inserted into a built grid sorts by its cells at once.
  source->rows[0].cells.push_back({"y", qixVariant()});
  source->rows[1].cells.push_back({"x", qixVariant()});
  source->rows[2].cells.push_back({"w", qixVariant()});
  source->InsertColumn(Column("tag", "Tag"), "");
  Click(HeaderCell(2));
  EXPECT_EQ(DisplayedTexts(2), (std::vector<std::string>{"w", "x", "y"}));
  // Every row is listed in display order, all passing.
  std::vector<std::int32_t> order;
  for (const qixvDisplayedRow& row : grid->GetDisplayedRows()) order.push_back(row.passesFilters ? row.row : -1);
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 1, 0}));
}

class RecordingFilter final : public qixvCustomWindowFilter {
 public:
  bool ApplyFilter(const qixString& text) override
  {
    texts.push_back(text);
    return true;
  }
  std::vector<qixString> texts;
};

TEST_F(GridTest, FilterBoxFoldsTypedTextAndSearchesTextNotMarkup)
{
  BuildGrid();
  container->SetInnerRML(
      "<div class='entry'><span class='label'>\xC3\xA4" "b one</span></div>"
      "<div class='entry'><span class='label'>Other</span><span class='note'>has \xC3\x84" "B too</span></div>"
      "<div class='entry'><span class='label'>third</span></div>"
      "<div class='plain'>no label</div>");
  qixvFilterBox own(nullptr);
  ASSERT_TRUE(own.Create(document, container, {"label", "note"}));
  ASSERT_NE(own.GetInput(), nullptr);
  EXPECT_EQ(own.GetInput()->GetId(), "annotationFilter");
  EXPECT_EQ(own.GetInput()->GetParentNode()->GetId(), "annotationFilterDiv");
  EXPECT_TRUE(own.Create(document, container, {"label"}));  // once only
  Rocket::Core::ElementList inputs;
  document->GetElementsByTagName(inputs, "input");
  EXPECT_EQ(inputs.size(), 1u);

  struct Case {
    const char* typed;
    std::vector<std::string> display;  // of the four children
  };
  const Case cases[] = {
      {"\xC3\x84" "B", {"block", "block", "none", ""}},
      {"span", {"none", "none", "none", ""}},
      {"class", {"none", "none", "none", ""}},
      {"THIRD", {"none", "none", "block", ""}},
      {"", {"block", "block", "block", ""}},
  };
  Frame();
  own.GetInput()->Focus();
  for (const Case& c : cases) {
    SetFormControlValue(own.GetInput(), "");
    context->ProcessTextInput(c.typed);
    if (*c.typed == 0) own.GetInput()->DispatchEvent("change", Rocket::Core::Dictionary());
    for (int i = 0; i < 4; ++i) {
      const Rocket::Core::Property* p = container->GetChild(i)->GetLocalProperty("display");
      EXPECT_EQ(p != nullptr ? p->ToString() : std::string(), c.display[static_cast<std::size_t>(i)])
          << c.typed << " child " << i;
    }
  }

  // With an owner's filter, the owner gets the folded text instead.
  Rocket::Core::ElementDocument* other = LoadDocument(
      "<rml><body><div id='head'></div><div id='list'></div></body></rml>");
  RecordingFilter owner;
  qixvFilterBox box(&owner);
  ASSERT_TRUE(box.Create(other, other->GetElementById("list"), {}));
  qixvFilterBox missing(&owner);
  EXPECT_FALSE(missing.Create(LoadDocument("<rml><body/></rml>"), nullptr, {}));
  other->Show(0);
  Frame();
  box.GetInput()->Focus();
  context->ProcessTextInput("\xC3\x84" "b");
  ASSERT_FALSE(owner.texts.empty());
  EXPECT_EQ(owner.texts.back(), "\xC3\xA4" "b");
}

// Draws a grid of 61 rows and two columns on the CPU device and, with
// QIX_DATAGRID_PICTURE set to a path, writes the picture there (PNG).
TEST_F(GridTest, DrawsHeaderStripesAndPagingBarOnTheCpuDevice)
{
  source->SetColumns({Column("name", "Name", kFilterText), Column("count", "Count")});
  for (int i = 0; i < 61; ++i) source->rows.push_back(DemoSource::Plain({FormatString("Slide %02d", i), FormatString("%d", 61 - i)}));
  BuildGrid(420, 1700);
  Frame();
  const qixvSize size = device->inner.GetSize();
  device->BeginFrame();
  device->SetViewport({0, 0, size.width, size.height});
  device->Clear(qixColor(1.0f, 1.0f, 1.0f));
  device->SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
  device->SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(size.width), static_cast<float>(size.height)));
  device->SetMatrix(1, qixvMatrix());
  device->SetMatrix(2, qixvMatrix());
  context->Render();
  device->EndFrame();
  const auto pixel = [&](int x, int y) { return device->inner.GetPixel(x, y) & 0xFFFFFFu; };
  const auto centre = [&](Element* e) {
    const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    return std::pair<int, int>(static_cast<int>(at.x) + 2, static_cast<int>(at.y + e->GetOffsetHeight() / 2));
  };
  // At the right end of the header and of the rows: the column gap, where
  // no text is drawn.
  const auto right = [&](Element* e) {
    const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    return std::pair<int, int>(static_cast<int>(at.x + e->GetOffsetWidth()) - 3,
                               static_cast<int>(at.y + e->GetOffsetHeight() / 2));
  };
  const auto [hx, hy] = right(grid->GetHeader());
  EXPECT_EQ(pixel(hx, hy), 0xC9D3E3u);
  const std::vector<Element*> shown = ShownRows();
  ASSERT_EQ(shown.size(), 60u);
  const auto [ox, oy] = right(shown[0]);
  EXPECT_EQ(pixel(ox, oy), 0xE6EDF8u);
  const auto [ex, ey] = right(shown[1]);
  EXPECT_EQ(pixel(ex, ey), 0xFFFFFFu);
  // Text was drawn in the first row's first cell.
  const auto [tx, ty] = centre(shown[0]);
  int dark = 0;
  for (int x = tx; x < tx + 60; ++x) dark += (pixel(x, ty) & 0xFF) < 0x80;
  EXPECT_GT(dark, 3);

  if (const char* path = std::getenv("QIX_DATAGRID_PICTURE")) {
    Rocket::GL::Image image;
    image.width = size.width;
    image.height = size.height;
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x) {
        const std::uint32_t p = device->inner.GetPixel(x, y);
        image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                             static_cast<std::uint8_t>(p), 255});
      }
    Rocket::GL::WritePng(path, image);
  }
}

// A window over a grid: each row that comes onto the page gets the
// window's bindings on itself and on the check box of its first cell, and
// loses them as it leaves (the source's OnRowRemoved).
class BoxRowsWindow final : public qixvguitest::TestWindow, public qixvDataSource {
 public:
  BoxRowsWindow(qixSettingsManager& settings, qixLanguageManager& languages)
      : TestWindow(settings, languages, "boxes"), qixvDataSource("boxes")
  {
    SetColumns({Column("box", ""), Column("name", "Name")});
  }
  qixvDataRow GetRow(std::int32_t row) override
  {
    return DemoSource::Plain({"<input type='checkbox' id='box'/>", FormatString("row%d", row)});
  }
  std::int32_t GetRowCount() override { return 3; }
  void OnRowCreated(std::int32_t, Element* row) override
  {
    AddEventListener(row, "click", false);
    AddEventListener(qixvGui::FindDescendantById(row, "box"), "change", false);
  }
  void OnRowRemoved(std::int32_t, Element* row) override
  {
    ++removed;
    RemoveBindingsWithin(row);
  }
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t) override { return {}; }

  int removed = 0;
};

TEST_F(GridTest, ARebuiltGridHandsItsRowsToTheSourceBeforeTheirRelease)
{
  BuildGrid();
  qixvguitest::MemorySettings settings;
  BoxRowsWindow window(settings, languages);
  grid->Build(container, &window);
  Frame();
  ASSERT_EQ(grid->GetPageRows().size(), 3u);
  EXPECT_EQ(window.WindowBindingCount(), 6u);
  // Built again over the same source: the old rows leave through it, the
  // new ones are bound, and the old ones' release finds nothing of them.
  grid->Build(container, &window);
  EXPECT_EQ(window.removed, 3);
  EXPECT_EQ(window.WindowBindingCount(), 6u);
  Frame();
  window.RemoveBindingsWithin(container);
  EXPECT_EQ(window.WindowBindingCount(), 0u);
}

}  // namespace
