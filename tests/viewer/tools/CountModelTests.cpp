// The count tracker's tallies: the row record, the rows per container,
// grid cell and uncategorised marks with their notices, the cells of the
// computed columns, the column list and its settings text, and the CSV.
#include "CountTestSupport.h"

#include "foundation/qixException.h"
#include "tests/common/TestData.h"
#include "viewer/documents/qixvImageGrid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace counttest;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Marks and the row record

TEST(CountMarks, TheSixCountIconsAreClassesNineToFourteen)
{
  const char* icons[] = {"redcount2", "bluecount2", "greencount2", "yellowcount2", "whitecount2", "blackcount2"};
  for (int i = 0; i < 6; ++i) {
    auto mark = Mark(0, 0, icons[i]);
    EXPECT_EQ(GetCountClassOf(mark.get()), 9 + i) << icons[i];
    EXPECT_EQ(GetCountClasses()[static_cast<std::size_t>(i)].iconName, std::string(icons[i]));
  }
  qixCountAnnotation pin(Calibrated());
  pin.SetIcon("pinblue");
  EXPECT_EQ(pin.GetIconIndex(), 2);
  EXPECT_EQ(GetCountClassOf(Rectangle(0, 0, 1, 1).get()), -1);
}

TEST(CountRow, TalliesEachMarkOnceAndTakesItOutUnderItsCountedClass)
{
  auto red = Mark(0, 0, "redcount2"), blue = Mark(1, 1, "bluecount2");
  qixvCountRow row;
  EXPECT_TRUE(row.AddMark(red.get()));
  EXPECT_FALSE(row.AddMark(red.get()));
  row.AddMark(blue.get());
  EXPECT_EQ(row.GetCount(9), 1);
  // Recoloured while in the row: it still leaves as red.
  dynamic_cast<qixBitmapAnnotation*>(red->GetAnnotation())->SetIcon("greencount2");
  EXPECT_TRUE(row.RemoveMark(red.get()));
  EXPECT_FALSE(row.RemoveMark(red.get()));
  EXPECT_EQ(row.GetCount(9), 0);
  EXPECT_EQ(row.GetCount(11), 0);
  EXPECT_EQ(row.GetCounts().count(11), 0u);
  std::set<std::int32_t> classes;
  row.CollectClasses(classes);
  EXPECT_EQ(classes, (std::set<std::int32_t>{10}));  // red stays as 0, not collected
  qixvCountRow copy = row;
  copy.RemoveMark(blue.get());
  EXPECT_EQ(row.GetCount(10), 1);
}

TEST(CountRow, CsvLines)
{
  std::vector<std::unique_ptr<qixvState>> marks;
  qixvCountRow tumour, zone, empty;
  for (int i = 0; i < 12; ++i) tumour.AddMark(marks.emplace_back(Mark(0, 0, "redcount2")).get());
  for (int i = 0; i < 3; ++i) tumour.AddMark(marks.emplace_back(Mark(0, 0, "greencount2")).get());
  for (int i = 0; i < 4; ++i) zone.AddMark(marks.emplace_back(Mark(0, 0, "redcount2")).get());
  const std::set<std::int32_t> redGreen{9, 11};
  EXPECT_EQ(tumour.FormatCsvLine("Tumour", nullptr, true, 2.5, redGreen), "Tumour,2.500000,12,3\n");
  EXPECT_EQ(zone.FormatCsvLine("Zone a,b", nullptr, true, 1, redGreen), "\"Zone a,b\",1.000000,4,\n");
  EXPECT_EQ(zone.FormatCsvLine("say \"hi\"", nullptr, false, 0, redGreen), "\"say \"\"hi\"\"\",,4,\n");
  EXPECT_EQ(zone.FormatCsvLine("two\nlines", nullptr, false, 0, {}), "\"two\nlines\",\n");
  EXPECT_EQ(empty.FormatCsvLine("Empty", nullptr, true, 1, redGreen), "");
  // A class whose count fell back to 0 writes "0".
  zone.AddMark(marks.emplace_back(Mark(0, 0, "greencount2")).get());
  zone.RemoveMark(marks.back().get());
  EXPECT_EQ(zone.FormatCsvLine("Z", nullptr, false, 0, redGreen), "Z,,4,0\n");
  // The container's own area, or none on an image without resolution.
  auto square = Rectangle(0, 0, 1000, 1000);  // 499 um square
  auto pixels = Rectangle(0, 0, 1000, 1000, "", Uncalibrated());
  EXPECT_EQ(zone.FormatCsvLine("Z", square.get(), false, 0, {9}), "Z,0.249001,4\n");
  EXPECT_EQ(zone.FormatCsvLine("Z", pixels.get(), false, 0, {9}), "Z,,4\n");
}

// ---------------------------------------------------------------------------
// Rows

TEST(CountModel, NestedAndOverlappingContainersEachCountTheMark)
{
  ModelFixture f;
  f.AddContainer(Rectangle(0, 0, 100, 100, "outer"));
  f.AddContainer(Rectangle(10, 10, 50, 50, "inner"));
  f.AddContainer(Circle(90, 90, 30, "overlap"));
  f.journal.Take();
  f.AddMark(Mark(20, 20));                 // outer, inner
  f.AddMark(Mark(95, 95, "bluecount2"));   // outer, overlap
  f.AddMark(Mark(500, 500));               // none
  EXPECT_EQ(f.Rows(), (Lines{"outer:1,1,0,0,0,0", "inner:1,0,0,0,0,0", "overlap:0,1,0,0,0,0",
                             "CountUncategorised:1,0,0,0,0,0"}));
  EXPECT_EQ(f.journal.Take(), (Lines{"~0", "~1", "~0", "~2", "+3"}));
  // A circle's rim is outside: strictly inside counts.
  f.AddMark(Mark(120, 90));
  EXPECT_EQ(f.Rows()[2], "overlap:0,1,0,0,0,0");
}

TEST(CountModel, UncategorisedRowComesAndGoes)
{
  ModelFixture f;
  qixvState* loose = f.AddMark(Mark(500, 500));
  EXPECT_EQ(f.journal.Take(), (Lines{"+0"}));
  qixvState* box = f.AddContainer(Rectangle(400, 400, 600, 600, "box"));
  // The container takes the mark over; the uncategorised row goes.
  EXPECT_EQ(f.Rows(), (Lines{"box:1,0,0,0,0,0"}));
  EXPECT_EQ(f.journal.Take(), (Lines{"+0", "-1"}));
  f.model.RemoveContainer(box);
  EXPECT_EQ(f.Rows(), (Lines{"CountUncategorised:1,0,0,0,0,0"}));
  EXPECT_EQ(f.journal.Take(), (Lines{"-0", "+0"}));
  f.model.RemoveCountMark(loose);
  EXPECT_EQ(f.model.GetRowCount(), 0);
  EXPECT_EQ(f.journal.Take(), (Lines{"-0"}));
  // Removing what has no row says nothing.
  f.model.RemoveCountMark(loose);
  f.model.RemoveContainer(box);
  EXPECT_TRUE(f.journal.Take().empty());
}

// Rows are found by their container (an index, not a search per outline):
// after an earlier container leaves, a later one is still found at its new
// row, and a mark filed after it lands in the right row.
TEST(CountModel, AContainerIsFoundAtItsRowAfterAnEarlierOneLeft)
{
  ModelFixture f;
  qixvState* a = f.AddContainer(Rectangle(0, 0, 100, 100, "a"));
  f.AddContainer(Rectangle(200, 0, 300, 100, "b"));
  qixvState* c = f.AddContainer(Rectangle(400, 0, 500, 100, "c"));
  f.model.RemoveContainer(a);
  f.journal.Take();
  c->SetTitle("c2");
  f.model.AddContainer(c, false);
  EXPECT_EQ(f.journal.Take(), (Lines{"~1"}));
  f.AddMark(Mark(450, 50));
  EXPECT_EQ(f.Rows(), (Lines{"b:0,0,0,0,0,0", "c2:1,0,0,0,0,0"}));
  f.model.RemoveContainer(c);
  EXPECT_EQ(f.Rows(), (Lines{"b:0,0,0,0,0,0", "CountUncategorised:1,0,0,0,0,0"}));
}

// The "new" cell of a row with marks holds the close element; its parent's
// id is the key that names the row's marks.
TEST(CountModel, RowsWithMarksOfferACloseElementNamingTheirMarks)
{
  ModelFixture f;
  qixvState* box = f.AddContainer(Rectangle(400, 400, 600, 600, "box"));
  f.AddContainer(Rectangle(0, 0, 100, 100, "empty"));
  qixvState* inside = f.AddMark(Mark(500, 500));
  qixvState* loose = f.AddMark(Mark(900, 900, "bluecount2"));
  const auto newCell = [&f](std::int32_t row) {
    const qixvDataRow data = f.model.GetRow(row);
    return std::string(data.cells.back().text.c_str());
  };
  struct Case {
    std::int32_t row;
    std::string key;
    std::vector<qixvState*> marks;
  };
  const Case cases[] = {
      {0, FormatString("%p", static_cast<const void*>(box)).c_str(), {inside}},
      {1, FormatString("%p", f.states[1].get()).c_str(), {}},
      {2, "uncategorised", {loose}},
  };
  ASSERT_EQ(f.ColumnIds().back(), "new");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(f.model.RowKey(c.row), c.key);
    EXPECT_EQ(f.model.GetRowMarks(c.key), c.marks);
    if (c.marks.empty())
      EXPECT_EQ(newCell(c.row), "");
    else
      EXPECT_EQ(newCell(c.row), "<span id=\"" + c.key + "\" class=\"ceRow\"><span class=\"ceClose\">\u00d7</span></span>");
  }
  EXPECT_EQ(f.model.RowKey(3), "");
}

TEST(CountModel, DeletedContainerHandsOnlyUnheldMarksToUncategorised)
{
  ModelFixture f;
  qixvState* a = f.AddContainer(Rectangle(0, 0, 100, 100, "a"));
  f.AddContainer(Rectangle(50, 0, 150, 100, "b"));
  f.AddMark(Mark(75, 50));  // a and b
  f.AddMark(Mark(25, 50));  // a only
  f.model.RemoveContainer(a);
  EXPECT_EQ(f.Rows(), (Lines{"b:1,0,0,0,0,0", "CountUncategorised:1,0,0,0,0,0"}));
}

TEST(CountModel, MovedContainerRefilesMarks)
{
  ModelFixture f;
  qixvState* box = f.AddContainer(Rectangle(0, 0, 100, 100, "box"));
  f.AddMark(Mark(50, 50));
  f.AddMark(Mark(250, 50, "bluecount2"));
  EXPECT_EQ(f.Rows(), (Lines{"box:1,0,0,0,0,0", "CountUncategorised:0,1,0,0,0,0"}));
  f.journal.Take();
  box->GetAnnotation()->MoveBy({200, 0});
  f.model.AddContainer(box, false);  // the changed notice
  EXPECT_EQ(f.Rows(), (Lines{"box:0,1,0,0,0,0", "CountUncategorised:1,0,0,0,0,0"}));
  EXPECT_EQ(f.journal.Take(), (Lines{"~0", "~1"}));
}

TEST(CountModel, RecolouredMarkIsCountedOnceInItsNewClass)
{
  ModelFixture f;
  f.AddContainer(Rectangle(0, 0, 100, 100, "box"));
  qixvState* mark = f.AddMark(Mark(50, 50, "redcount2"));
  dynamic_cast<qixBitmapAnnotation*>(mark->GetAnnotation())->SetIcon("whitecount2");
  f.model.AddCountMark(mark, false);  // the changed notice of the same state
  EXPECT_EQ(f.Rows(), (Lines{"box:0,0,0,0,1,0"}));
  f.model.RemoveCountMark(mark);
  EXPECT_EQ(f.Rows(), (Lines{"box:0,0,0,0,0,0"}));
  // Open lines, rulers and other marks are no containers.
  f.AddContainer(Outline({{0, 0}, {100, 0}, {100, 100}}, false, "line"));
  EXPECT_EQ(f.model.GetContainerRows().size(), 1u);
}

TEST(CountModel, GridCellsHoldMarksBesideContainers)
{
  ModelFixture f;
  qixvImageGrid grid(nullptr);
  grid.SetImageGeometry(20000, 20000, 499.0f, 499.0f);
  grid.SetSpacing(1000);  // about 2004 pixels a cell
  grid.OnSettingVariantChanged(qixvImageGrid::kShowSetting, qixVariant(true));
  ASSERT_TRUE(grid.IsShown());
  f.Keep(Rectangle(-100, -100, 100, 100, "box"));
  qixvState* inBoth = f.Keep(Mark(0.5f, 0.5f));
  f.Keep(Mark(-3000, 10, "bluecount2"));
  f.Keep(Mark(1e6f, 1e6f, "greencount2"));  // outside the grid
  f.model.Bind({nullptr, &f.states, &grid, 1000000});
  const std::string inner = grid.GetCellName(0.5f, 0.5f).c_str();
  const std::string left = grid.GetCellName(-3000, 10).c_str();
  EXPECT_EQ(f.Rows(), (Lines{"box:1,0,0,0,0,0", inner + ":1,0,0,0,0,0", left + ":0,1,0,0,0,0",
                             "CountUncategorised:0,0,1,0,0,0"}));
  EXPECT_DOUBLE_EQ(*f.model.GetRowArea(1), 1.0);
  f.journal.Take();
  // The last mark of a cell takes the cell's row with it.
  f.model.RemoveCountMark(inBoth);
  EXPECT_EQ(f.journal.Take(), (Lines{"~0", "-1"}));
  EXPECT_EQ(f.Rows(), (Lines{"box:0,0,0,0,0,0", left + ":0,1,0,0,0,0", "CountUncategorised:0,0,1,0,0,0"}));
  // Without the grid the cell marks are uncategorised (the fixture still
  // holds the mark in the box).
  f.model.Bind({nullptr, &f.states, nullptr, 0});
  EXPECT_EQ(f.Rows(), (Lines{"box:1,0,0,0,0,0", "CountUncategorised:0,1,1,0,0,0"}));
}

// ---------------------------------------------------------------------------
// Cells and columns

TEST(CountModel, RatioAndDensityCells)
{
  struct Case {
    const char* kind;
    int red, blue, green;
    const char* text;
  };
  const Case cases[] = {
      {"ratio110000001000", 2, 3, 0, "5"},    {"ratio100000010000", 2, 3, 0, "0.67"},
      {"ratio100000010000", 1, 2, 0, "0.5"},  {"ratio100000010000", 4, 2, 0, "2"},
      {"density111000", 2, 2, 1, "2.5/mm\xC2\xB2"},  {"density100000", 8, 0, 0, "4/mm\xC2\xB2"},
      {"density001000", 0, 0, 0, "0"},
      // One digit: both halves start at index 0.
      {"ratio1", 3, 0, 0, "1"},
  };
  for (const Case& c : cases) {
    ModelFixture f;
    // 2 mm²: 2834.0 x 2834.2 pixels at 0.499 um.
    f.AddContainer(Rectangle(0, 0, 2834.0f, 2834.2f, "box"));
    for (int i = 0; i < c.red; ++i) f.AddMark(Mark(10, 10, "redcount2"));
    for (int i = 0; i < c.blue; ++i) f.AddMark(Mark(10, 10, "bluecount2"));
    for (int i = 0; i < c.green; ++i) f.AddMark(Mark(10, 10, "greencount2"));
    f.model.OnColumnEdited("c", c.kind, 0);
    const qixvDataRow row = f.model.GetRow(0);
    EXPECT_EQ(row.cells[row.cells.size() - 2].text, c.text) << c.kind;
  }
}

TEST(CountModel, DensityFormsAndRowsWithoutArea)
{
  EXPECT_EQ(qixvCountModel::FormatDensity(1 / 8.1), "0.123/mm\xC2\xB2");
  EXPECT_EQ(qixvCountModel::FormatDensity(12.5), "12.5/mm\xC2\xB2");
  ModelFixture f;
  f.AddContainer(Rectangle(0, 0, 100, 100, "pixels", Uncalibrated()));
  f.AddMark(Mark(10, 10, "redcount2", Uncalibrated()));
  f.AddMark(Mark(500, 500, "redcount2", Uncalibrated()));
  f.model.OnColumnEdited("d", "density100000", 0);
  const qixvDataRow box = f.model.GetRow(1 - 1), loose = f.model.GetRow(1);
  EXPECT_EQ(box.cells[2].text, "");  // no area: no density
  EXPECT_TRUE(box.cells[2].value.IsNull());
  EXPECT_EQ(loose.cells[2].text, "0");
  EXPECT_TRUE(f.model.GetRow(2).cells.empty());
}

TEST(CountModel, ClassColumnsGoInClassOrderBeforeUserColumns)
{
  ModelFixture f;
  f.model.OnColumnEdited("mine", "ratio100000010000", 0);
  const std::string user = f.model.GetColumns()[1].id.c_str();
  f.AddMark(Mark(0, 0, "whitecount2"));
  f.AddMark(Mark(0, 0, "redcount2"));
  f.AddMark(Mark(0, 0, "yellowcount2"));
  f.AddMark(Mark(0, 0, "blackcount2"));
  EXPECT_EQ(f.ColumnIds(), (Lines{"area", "countRed", "countYellow", "countWhite", "countBlack", user, "new"}));
  // Class columns survive a new binding.
  f.model.Bind({});
  EXPECT_EQ(f.model.GetColumnCount(), 7);
}

TEST(CountModel, UserColumnsLoadSaveAndEdit)
{
  ModelFixture seeded;
  seeded.settings.Put("windows\\counttracker", "columns",
                      qixVariant(qixString("Ki67|ratio110000001000###Dense|density100010###a|b|c###|ratio1###")));
  qixvCountModel model(seeded.settings, seeded.languages);
  ASSERT_EQ(model.GetColumnCount(), 4);
  EXPECT_EQ(model.GetColumns()[1].caption, "Ki67");
  EXPECT_EQ(qixvCountModel::SplitColumnId(model.GetColumns()[2].id)[2], "density100010");
  EXPECT_EQ(model.GetColumns()[3].id, "new");
  EXPECT_EQ(model.GetColumns()[1].id.size(), 36 + 1 + 4 + 1 + 17u);
  // Captions lose "|" and "###" before they become part of an id.
  model.OnColumnEdited("a|b###c", "density010000", 0);
  EXPECT_EQ(qixvCountModel::SplitColumnId(model.GetColumns()[3].id).size(), 3u);
  EXPECT_EQ(seeded.settings.Get("windows\\counttracker", "columns").GetString(),
            "Ki67|ratio110000001000###Dense|density100010###abc|density010000###");
  // Editing keeps the place and the GUID; removing saves.
  const qixString guid = qixvCountModel::SplitColumnId(model.GetColumns()[1].id)[0];
  model.OnColumnEdited("Ki", "ratio010000100000", 1);
  EXPECT_EQ(qixvCountModel::SplitColumnId(model.GetColumns()[1].id),
            (std::vector<qixString>{guid, "Ki", "ratio010000100000"}));
  model.RemoveUserColumn(2);
  model.RemoveUserColumn(0);  // "area" stays
  EXPECT_EQ(seeded.settings.Get("windows\\counttracker", "columns").GetString(),
            "Ki|ratio010000100000###abc|density010000###");
}

// ---------------------------------------------------------------------------
// CSV

TEST(CountModel, CsvHeaderRowsAndFileReplacement)
{
  ModelFixture f;
  const std::string header =
      f.languages.TranslateText("[CountExportContainer],[CountExportArea] (mm\xC2\xB2),", "", "").c_str();
  const std::string uncategorised = f.model.GetUncategorisedRow().name.c_str();
  EXPECT_EQ(f.model.BuildCsv(), header + "\n");
  f.AddContainer(Rectangle(0, 0, 1000, 1000, "Zone, \"A\""));
  f.AddContainer(Rectangle(5000, 5000, 6000, 6000, "empty"));
  f.AddMark(Mark(10, 10, "bluecount2"));
  f.AddMark(Mark(-10, -10, "blackcount2"));
  qixvState* green = f.AddMark(Mark(10, 10, "greencount2"));
  f.model.RemoveCountMark(green);
  const std::string expected = header + "blue,black\n" + "\"Zone, \"\"A\"\"\",0.249001,1,\n" + uncategorised + ",,,1\n";
  EXPECT_EQ(f.model.BuildCsv(), expected);
  const std::filesystem::path file = qixtest::TempDir("CountCsv") / "counts.csv";
  std::ofstream(file) << "an older and much longer file that is replaced as a whole";
  f.model.ExportCsv(file.c_str());
  EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF" + expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  // A folder that does not exist: the file layer's error, nothing written.
  EXPECT_THROW(f.model.ExportCsv((file.parent_path() / "missing" / "x.csv").c_str()), qixException);
}
