#pragma once
// What the grid tests share: a small data source over rows the test gives,
// a listener that writes down the source's column notices, and a fixture
// with one grid built into a document of the CPU-device context (the real
// gui/datagrid.rcss and the real menu document for the filter menu).
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "tests/viewer/gui/MenuTestSupport.h"
#include "viewer/gui/qixvDataSource.h"
#include "viewer/gui/qixvDataView.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qixvguitest {

class DemoSource final : public qixvDataSource {
 public:
  DemoSource() : qixvDataSource("demo") {}

  qixvDataRow GetRow(std::int32_t row) override { return rows.at(static_cast<std::size_t>(row)); }
  std::int32_t GetRowCount() override { return static_cast<std::int32_t>(rows.size()); }
  void OnRowCreated(std::int32_t, Rocket::Core::Element*) override { ++created; }
  void OnRowRemoved(std::int32_t, Rocket::Core::Element*) override { ++removed; }
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t column) override
  {
    return column == rangesColumn ? ranges : std::vector<qixvFilterValue>();
  }
  qixString GetFilterText() override { return filterText; }
  void OnVisibleRowCount(std::int32_t count) override { visibleCount = count; }
  void OnAddColumnClicked() override { ++addClicks; }
  void OnColumnContextClick(Rocket::Core::Event&, std::int32_t column) override { contextColumns.push_back(column); }

  // A row of plain cells without keys.
  static qixvDataRow Plain(const std::vector<qixString>& texts, std::int32_t priority = 0)
  {
    qixvDataRow row;
    for (const qixString& t : texts) row.cells.push_back({t, qixVariant()});
    row.priority = priority;
    return row;
  }

  std::vector<qixvDataRow> rows;
  std::vector<qixvFilterValue> ranges;
  std::int32_t rangesColumn = -1;
  qixString filterText;
  std::int32_t visibleCount = -1;
  int created = 0;
  int removed = 0;
  int addClicks = 0;
  std::vector<std::int32_t> contextColumns;
};

inline qixvDataColumn Column(const char* id, const char* caption, std::int32_t kind = 0, bool alwaysShown = true)
{
  qixvDataColumn c;
  c.id = id;
  c.caption = caption;
  c.filterKind = kind;
  c.alwaysShown = alwaysShown;
  return c;
}

class GridTest : public MenuContextTest {
 protected:
  void ReleaseMenus() override
  {
    grid.reset();
    source.reset();
    // LoadDocumentFromMemory gave the test a reference.
    for (Rocket::Core::ElementDocument* loaded : loadedDocuments) loaded->RemoveReference();
    loadedDocuments.clear();
  }

  // A document of the test's own, released with the grid.
  Rocket::Core::ElementDocument* LoadDocument(const std::string& rml)
  {
    Rocket::Core::ElementDocument* loaded = context->LoadDocumentFromMemory(rml);
    if (loaded != nullptr) loadedDocuments.push_back(loaded);
    return loaded;
  }


  // A 800 x 600 context with a document holding "head" and the grid's
  // container "grid" inside a scrolling "scroller"; the grid is built over
  // the source's current columns and rows.
  void BuildGrid(int width = 800, int height = 600)
  {
    StartContext(width, height);
    std::ifstream sheet(std::string(QIX_TEST_SOURCE_DIR) + "/gui/datagrid.rcss");
    std::stringstream css;
    css << sheet.rdbuf();
    document = LoadDocument(
        "<rml><head><style>body { font-family: Latin; display: block; width: 100%; height: 100%;"
        " background-color: #ffffff; margin: 0px; }"
        "div { display: block; } #head { height: 20px; }" +
        css.str() + "</style></head><body><div id='head'></div><div id='scroller'><div id='grid'></div></div>"
                    "</body></rml>");
    ASSERT_NE(document, nullptr);
    document->Show(0);
    container = document->GetElementById("grid");
    grid->Build(container, source.get());
    Frame();
  }

  Rocket::Core::Element* HeaderCell(int column) const { return grid->GetHeaderCells()->GetChild(column); }
  Rocket::Core::Element* Spacer(int column) const { return grid->GetSpacers()->GetChild(column); }
  // The text of a cell of the row element.
  static std::string CellText(Rocket::Core::Element* row, int column)
  {
    return qixvDataView::TextContent(row->GetChild(column));
  }
  // The first-column texts of the shown page's rows, in display order.
  std::vector<std::string> DisplayedTexts(int column = 0) const
  {
    std::vector<std::string> texts;
    for (Rocket::Core::Element* row : grid->GetPageRows()) texts.push_back(CellText(row, column));
    return texts;
  }
  // The shown page's row elements, in order; each is displayed ("block")
  // and is the container's child after the header and the rows before it.
  std::vector<Rocket::Core::Element*> ShownRows() const
  {
    const std::vector<Rocket::Core::Element*> shown = grid->GetPageRows();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(Property(shown[i], "display"), "block") << i;
      EXPECT_EQ(container->GetChild(static_cast<int>(i) + 1), shown[i]) << i;
    }
    EXPECT_EQ(static_cast<std::size_t>(container->GetNumChildren()), shown.size() + 1);
    return shown;
  }

  std::unique_ptr<DemoSource> source = std::make_unique<DemoSource>();
  std::unique_ptr<qixvDataView> grid = std::make_unique<qixvDataView>();
  Rocket::Core::ElementDocument* document = nullptr;
  Rocket::Core::Element* container = nullptr;
  std::vector<Rocket::Core::ElementDocument*> loadedDocuments;
};

}  // namespace qixvguitest
