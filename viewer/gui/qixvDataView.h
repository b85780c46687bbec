#pragma once
// qixvDataView: the data grid of the viewer. A window that derives from
// qixvDataSource owns one view and builds it into a container element of
// its document; the view makes a header row (captions, sort arrows, filter
// buttons, resize handles), the row elements of the shown page, and a
// paging bar after the container; it keeps column widths fitted to the
// shown rows, lets the user resize columns by dragging, sorts by header
// clicks, filters by the column filter menus and the source's free text,
// and shows one page of rows at a time with alternating stripes.
//
// Rows and elements: for sorting and filtering the view keeps one small
// record per source row (its sort priority and, per cell, the text content
// and the key) and the display order as row indexes; both work on those
// and never on elements. Row elements exist only for the rows of the shown
// page: they are made (and handed to the source's OnRowCreated) when a row
// comes onto the page and removed (after OnRowRemoved) when it leaves it,
// so a source of any size costs one page of elements. Records are read
// from the source lazily: the first sort or filter reads every row once,
// later ones reuse the records; row notices refresh the rows they name.
// Until rows are sorted or filtered the display order is the source order
// with every row passing, and neither records nor the order are kept: a
// build of a source of any size makes one page.
//
// Markup (classes in double quotes; gui/datagrid.rcss styles them):
//   container "dataView": header "dataHeader dataRow" (header cells, then
//   resize handles), then the rows of the page in display order.
//   header cell "dataHeaderCol dataCell" (id = column id): caption
//   "dataHeaderColTxt", "sortArrow" (holding "arrowUp" or "arrowDown" while
//   sorted), and for a filterable column "dataHeaderFilter" ("filterTick"
//   while a selection is active); resize handle "dataHeaderColSpacer".
//   row "dataRow" (attribute "sp" = sort priority; "dvOdd" or "dvEven")
//   holding one "dataCell" per column ("dataCellFirstCol" first); a cell
//   with a key carries it in the attribute "ss".
//   paging bar "dataPaging" after the container, shown with more than one
//   page: "dataPagePrev", "dataPageText" ("2 / 5") and "dataPageNext".
//
// A cell's text for sorting and filtering is its text content as the
// element shows it: the texts of the markup (translated as element text
// is) without the tags. Captions and filter values the view itself writes
// into markup are escaped; cell markup is the source's (sources escape
// their own texts).
//
// Lengths: the column gap is 12 dp, the smallest column 24 dp, a filter
// button needs 16 dp more; each turned into pixels by the render interface
// of the container's context and rounded up. Widths are fitted to the rows
// of the shown page (refitted when other rows come onto it).
//
// Ownership: the container and its elements belong to the window's
// document; the source is borrowed and the view leaves its listener list
// when it is destroyed. Main thread only.
#include "foundation/qixDateTime.h"
#include "rocket/Core/EventListener.h"
#include "viewer/gui/qixvDataSource.h"
#include "viewer/gui/qixvEventBinding.h"
#include "viewer/gui/qixvFilterMenu.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Rocket::Core {
class Context;
class Element;
class Event;
}  // namespace Rocket::Core

// A row in display order: its source row index and whether it passes the
// filters.
struct qixvDisplayedRow {
  std::int32_t row = 0;
  bool passesFilters = true;
};

// The view's state of one column.
struct qixvColumnState {
  // Row of the widest cell when the width was fitted; -1 when dragged.
  std::int32_t widestRow = 0;
  // Pixels.
  std::int32_t width = 0;
  bool displayed = true;
  bool enabled = true;
  bool alwaysShown = false;
  std::int32_t filterKind = 0;
};

class qixvDataView : public qixvDataSourceListener, public Rocket::Core::EventListener {
 public:
  static constexpr std::int32_t kDefaultPageSize = 60;
  static constexpr float kColumnGapDp = 12.0f;
  static constexpr float kMinimumWidthDp = 24.0f;
  static constexpr float kFilterButtonDp = 16.0f;
  // Drags of a resize handle by this many pixels or fewer are ignored.
  static constexpr std::int32_t kDragDeadZone = 4;

  qixvDataView();
  // Clears the markup (as OnSourceDetached) and leaves the source's list.
  // The source is not told of the rows that go (it may be going away with
  // the view): a source that keeps bindings of its row elements resets its
  // rows first (OnRowsReset with no rows), so that each leaves through
  // OnRowRemoved.
  ~qixvDataView() override;
  qixvDataView(const qixvDataView&) = delete;
  qixvDataView& operator=(const qixvDataView&) = delete;

  // Builds the header and the first page into the container (borrowed; it must
  // belong to a document of a context). A second call hands the shown rows
  // to the old source's OnRowRemoved, then clears what the first built, its
  // bindings and the filter selections.
  void Build(Rocket::Core::Element* container, qixvDataSource* source);

  // ---- Columns ---------------------------------------------------------------
  // While suspended, row and column changes neither refit columns nor update
  // the layout; resuming shows the rows and fits every column. Calls must
  // alternate (the document counts layout locks).
  void SetUpdatesSuspended(bool suspend);
  // Shows or hides the column by its content and fits its width.
  void FitColumn(std::int32_t index);
  // Gives the column its width (pixels; 0 hides it) and re-lays out all.
  void SetColumnWidth(std::int32_t index, std::int32_t widestRow, std::int32_t width);
  void ShowColumn(std::int32_t index, bool show);
  // Moves the container and the header left by x pixels (horizontal scroll).
  virtual void SetHorizontalOffset(float x);

  // ---- Rows, sorting, filters, paging ---------------------------------------
  // Applies the filters' results, paging and stripes: makes the elements of
  // the page's rows (removing those of rows that left it), puts them in
  // display order, refits the columns when rows came onto the page, and
  // refreshes the paging bar; call after changing the page or its size.
  void UpdateRows();
  // Re-evaluates every row against the selections and the source's text.
  void ApplyFilters(const qixvFilterSelections& selections);
  // The header click: sorts by the column, flipping the direction when it
  // is already the sort column.
  void Sort(std::int32_t column);
  // Shows a sort state restored by the owner without moving rows.
  void SetSortIndicator(const qixString& columnId, bool ascending);
  // Whether the user sorted by a header since the last call; clears it.
  bool TakeSortChangedByUser();
  void SetPage(std::int32_t page) { m_page = page; }
  // Rows a page; values below 1 count as 1.
  void SetPageSize(std::int32_t size) { m_pageSize = size < 1 ? 1 : size; }
  std::int32_t GetPage() const { return m_page; }
  std::int32_t GetPageSize() const { return m_pageSize; }
  std::int32_t GetPageCount() const;
  // The column the free text searches and whose text breaks sort ties.
  void SetTextColumn(std::int32_t column) { m_textColumn = column; }
  // The clock of the date filters (tests set a fixed one).
  void SetClock(std::function<qixDateTime()> clock) { m_clock = std::move(clock); }

  // ---- qixvDataSourceListener ------------------------------------------------
  void OnColumnRemoved(std::int32_t index) override;
  void OnColumnMoved(std::int32_t from, std::int32_t to) override;
  void OnColumnInserted(const qixvDataColumn& column, std::int32_t index) override;
  void OnSourceDetached() override;
  void OnRowsInserted(std::int32_t first, std::int32_t count) override;
  void OnRowsRemoved(std::int32_t first, std::int32_t count) override;
  void OnRowsReset() override;
  void OnRowsChanged(std::int32_t first, std::int32_t count) override;

  // ---- Rocket::Core::EventListener -------------------------------------------
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  // ---- State -------------------------------------------------------------------
  Rocket::Core::Element* GetContainer() const { return m_container; }
  Rocket::Core::Element* GetHeader() const { return m_header; }
  Rocket::Core::Element* GetHeaderCells() const { return m_headerCells; }
  Rocket::Core::Element* GetSpacers() const { return m_spacers; }
  Rocket::Core::Element* GetPagingBar() const { return m_pagingBar; }
  std::int32_t GetRowCount() const { return m_rowCount; }
  // The element of a source row while the row is on the shown page, else
  // null.
  Rocket::Core::Element* GetRowElement(std::int32_t row) const;
  // The shown page's row elements in display order.
  std::vector<Rocket::Core::Element*> GetPageRows() const;
  // Every row in display order (made from the source order when the view
  // keeps none).
  const std::vector<qixvDisplayedRow>& GetDisplayedRows() const;
  std::vector<qixvColumnState>& GetColumnStates() { return m_columnStates; }
  std::int32_t GetSortColumn() const { return m_sortColumn; }
  bool IsSortAscending() const { return m_sortAscending; }
  const qixString& GetSortColumnId() const { return m_sortColumnId; }
  qixvFilterMenu& GetFilterMenu() { return m_filterMenu; }
  qixvDataSource* GetSource() const { return m_source; }

  // The text content of an element: the texts of all its descendant text
  // elements joined, without markup.
  static qixString TextContent(Rocket::Core::Element* element);
  // The text content an element would have with the markup as its content.
  qixString MarkupTextContent(const qixString& markup);

  // The child at the index, or null outside the children.
  static Rocket::Core::Element* ChildAt(Rocket::Core::Element* parent, std::int32_t index);
  // The element's position among its parent's children, or -1.
  static std::int32_t IndexInParent(Rocket::Core::Element* element);

 private:
  // Columns (qixvDataView.cpp).
  void BuildColumnHeader(const qixvDataColumn& column, std::int32_t index);
  bool IsFilterable(std::int32_t index, std::int32_t kind) const;
  std::int32_t DpToPixels(float dp) const;
  std::int32_t MeasureCell(Rocket::Core::Element* cell, bool& anyContent, std::int32_t extra) const;
  void UpdateLayout() const;
  void LockLayout(bool lock) const;
  void OnSpacerEvent(Rocket::Core::Event& event, Rocket::Core::Element* spacer);
  void BuildPagingBar();

  // Rows (qixvDataViewRows.cpp).
  // What the view keeps of a cell: its text content and its key ("ss";
  // empty for none).
  struct CellRecord {
    qixString text;
    qixString key;
  };
  // One source row's cached cells.
  struct RowRecord {
    std::vector<CellRecord> cells;
    std::int32_t priority = 0;
    bool loaded = false;
  };
  // The active filters, evaluated once for a pass over many rows.
  struct FilterPass {
    struct Column {
      std::int32_t index = 0;
      std::int32_t kind = 0;
      const std::vector<qixString>* ids = nullptr;
      std::vector<qixvFilterValue> ranges;
    };
    std::vector<Column> columns;
    qixString text;
    qixDateTime now;
    bool Active() const { return !columns.empty() || !text.empty(); }
  };
  void StoreRow(RowRecord& record, const qixvDataRow& data);
  // The record of a cell element as it shows.
  static CellRecord RecordOfCell(Rocket::Core::Element* cell);
  // Makes the records (one unread record per row) when there are none.
  void KeepRecords();
  RowRecord& LoadRow(std::int32_t index);
  void LoadAllRows();
  // Makes the display order (the source order, every row passing) when the
  // view keeps none; returns to keeping none when it is that order again.
  void KeepDisplayOrder() const;
  void DropDisplayOrderIfPlain();
  // The element of a row on the page, or null.
  Rocket::Core::Element* ElementOf(std::int32_t row) const;
  FilterPass MakeFilterPass(const qixvFilterSelections& selections);
  bool Passes(const RowRecord& record, const FilterPass& pass) const;
  void UpdatePage(bool refit);
  Rocket::Core::Element* MakeRowElement(std::int32_t index, Rocket::Core::Element* before);
  void FillCell(Rocket::Core::Element* cell, const qixvDataCell& data) const;
  void DropRowElement(std::int32_t index);
  void DropAllRowElements();
  void ShiftRowIndexes(std::int32_t from, std::int32_t by);
  bool RowPrecedes(const RowRecord& a, const RowRecord& b) const;
  void SortDisplayedRows();
  qixvDataCell EntryOf(const RowRecord& record, std::int32_t column, std::int32_t kind) const;
  std::vector<qixvDataCell> CollectEntries(std::int32_t column, bool displayOrder, std::int32_t kind);
  std::int32_t ColumnKind(std::int32_t column) const;
  // The ranges rows of a number column are matched against.
  std::vector<qixvFilterValue> RangesFor(std::int32_t column, std::int32_t kind);
  void OnHeaderClick(Rocket::Core::Event& event, Rocket::Core::Element* cell);
  void OnFilterButton(Rocket::Core::Event& event, Rocket::Core::Element* button);
  void FitAllColumns();

  qixvFilterMenu m_filterMenu;
  // The context the filter menu is made in when first shown.
  Rocket::Core::Context* m_menuContext = nullptr;
  Rocket::Core::Element* m_container = nullptr;
  Rocket::Core::Element* m_header = nullptr;
  Rocket::Core::Element* m_headerCells = nullptr;
  Rocket::Core::Element* m_spacers = nullptr;
  Rocket::Core::Element* m_pagingBar = nullptr;
  qixvEventBindingList m_bindings;
  qixvDataSource* m_source = nullptr;
  std::int32_t m_rowCount = 0;
  // Empty, or one record per source row.
  std::vector<RowRecord> m_records;
  // The display order while m_sourceOrder is false; while it is true the
  // order is the source order with every row passing and this is empty.
  mutable std::vector<qixvDisplayedRow> m_displayedRows;
  mutable bool m_sourceOrder = true;
  // Source indexes of the page's rows, in display order, and their elements.
  std::vector<std::int32_t> m_pageRows;
  std::unordered_map<std::int32_t, Rocket::Core::Element*> m_elements;
  // Parses cell markup for MarkupTextContent; never in a document.
  Rocket::Core::Element* m_scratch = nullptr;
  std::vector<qixvColumnState> m_columnStates;
  bool m_updatesSuspended = false;
  float m_lastScrollX = -1.0f;
  std::int32_t m_dragX = 0;
  std::int32_t m_dragY = 0;
  std::int32_t m_sortColumn = -1;
  bool m_sortAscending = true;
  std::int32_t m_textColumn = 1;
  std::int32_t m_page = 0;
  std::int32_t m_pageSize = kDefaultPageSize;
  bool m_sortChangedByUser = false;
  qixString m_sortColumnId;
  std::function<qixDateTime()> m_clock;
};
