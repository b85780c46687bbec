// The grid's rows: the row records, display order, sorting, filtering,
// paging and the page's row elements. The object, markup and columns:
// qixvDataView.cpp.
#include "viewer/gui/qixvDataView.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>

namespace {

// -1, 0 or 1 as key a orders before, with or after b: empty keys after the
// others in both directions, the rest by the natural text order in the
// direction.
int CompareKeys(const qixString& a, const qixString& b, bool ascending)
{
  // Two empty keys also tie here, so KeyPrecedes goes on to its next criterion for them.
  if (a == b) return 0;
  // Decided before the direction is applied, so an empty key orders after "x" whether the sort is
  // ascending or descending; negating this result with the rest would lift the blanks to the top
  // of a descending sort.
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  const int order = NaturalCompare(a, b);
  return ascending ? order : -order;
}

void SetDisplay(Rocket::Core::Element* element, const char* display)
{
  // The property is written only when it differs, because UpdatePage runs this for every row of
  // the page and a needless write would make the element dirty again.
  const Rocket::Core::Property* current = element->GetLocalProperty("display");
  if (current == nullptr || current->ToString() != display) element->SetProperty("display", display);
}

const qixString& EmptyText()
{
  // Static storage keeps the address valid for the whole run; sort keys point at this string when
  // a row has no such cell.
  static const qixString empty;
  return empty;
}

}  // namespace

// ------------------------------------------------------------------- records

void qixvDataView::StoreRow(RowRecord& record, const qixvDataRow& data)
{
  record.priority = data.priority;
  // Sized by the view's columns, not by the data: a row with too few cells gets empty records and
  // surplus cells are dropped. Assigning fresh records also clears old keys, so a value that
  // became null leaves none behind.
  record.cells.assign(m_columnStates.size(), CellRecord());
  for (std::size_t j = 0; j < data.cells.size() && j < record.cells.size(); ++j) {
    CellRecord& cell = record.cells[j];
    cell.text = MarkupTextContent(data.cells[j].text);
    // A null value leaves the key empty, which makes sorting fall back to the cell's text.
    if (!data.cells[j].value.IsNull()) cell.key = data.cells[j].value.GetString(false);
  }
  record.loaded = true;
}

qixvDataView::CellRecord qixvDataView::RecordOfCell(Rocket::Core::Element* cell)
{
  CellRecord record;
  if (cell == nullptr) return record;
  record.text = TextContent(cell);
  record.key = cell->GetAttribute("ss", "");
  return record;
}

void qixvDataView::KeepRecords()
{
  // An empty vector means that no records are kept, so callers test empty() rather than a flag.
  // The new records are unread until LoadRow fills them.
  if (m_records.empty()) m_records.resize(static_cast<std::size_t>(m_rowCount));
}

qixvDataView::RowRecord& qixvDataView::LoadRow(std::int32_t index)
{
  KeepRecords();
  RowRecord& record = m_records[static_cast<std::size_t>(index)];
  // The source is asked only for an unread record. The returned reference points into m_records
  // and lasts until that vector is resized, cleared or has rows inserted or erased.
  if (!record.loaded) StoreRow(record, m_source->GetRow(index));
  return record;
}

void qixvDataView::LoadAllRows()
{
  KeepRecords();
  for (std::size_t i = 0; i < m_records.size(); ++i)
    if (!m_records[i].loaded) LoadRow(static_cast<std::int32_t>(i));
}

void qixvDataView::KeepDisplayOrder() const
{
  // Callable from const methods because the order and its flag are mutable. An order already
  // written out is left alone, since it may carry a sort or filter results.
  if (!m_sourceOrder) return;
  m_displayedRows.resize(static_cast<std::size_t>(m_rowCount));
  for (std::int32_t i = 0; i < m_rowCount; ++i) m_displayedRows[static_cast<std::size_t>(i)] = {i, true};
  m_sourceOrder = false;
}

void qixvDataView::DropDisplayOrderIfPlain()
{
  // While a sort column is set the order is kept even if it happens to equal the source order,
  // since OnRowsInserted searches it for the place of a new row.
  if (m_sourceOrder || m_sortColumn >= 0) return;
  // One row that fails the filters or stands out of place is enough to keep the written order.
  for (std::size_t i = 0; i < m_displayedRows.size(); ++i)
    if (!m_displayedRows[i].passesFilters || m_displayedRows[i].row != static_cast<std::int32_t>(i)) return;
  m_displayedRows.clear();
  m_sourceOrder = true;
}

const std::vector<qixvDisplayedRow>& qixvDataView::GetDisplayedRows() const
{
  // Asking for the list writes it out, which costs one entry per source row; the paging code
  // avoids this by testing m_sourceOrder itself.
  KeepDisplayOrder();
  return m_displayedRows;
}

void qixvDataView::ShiftRowIndexes(std::int32_t from, std::int32_t by)
{
  // Renumbers what refers to rows by source index, but not m_records, which callers insert into or
  // erase from themselves.
  if (!m_sourceOrder)
    for (qixvDisplayedRow& shown : m_displayedRows)
      if (shown.row >= from) shown.row += by;
  for (std::int32_t& row : m_pageRows)
    if (row >= from) row += by;
  // Built as a new map because changing keys in place could collide: with one row inserted at 5,
  // element 5 becomes 6 while the old 6 is still there.
  std::unordered_map<std::int32_t, Rocket::Core::Element*> moved;
  for (const auto& [row, element] : m_elements) moved.emplace(row >= from ? row + by : row, element);
  m_elements = std::move(moved);
}

Rocket::Core::Element* qixvDataView::ElementOf(std::int32_t row) const
{
  const auto found = m_elements.find(row);
  return found != m_elements.end() ? found->second : nullptr;
}

Rocket::Core::Element* qixvDataView::GetRowElement(std::int32_t row) const
{
  return ElementOf(row);
}

std::vector<Rocket::Core::Element*> qixvDataView::GetPageRows() const
{
  std::vector<Rocket::Core::Element*> elements;
  elements.reserve(m_pageRows.size());
  for (std::int32_t row : m_pageRows) elements.push_back(ElementOf(row));
  return elements;
}

// ------------------------------------------------------------- row elements

void qixvDataView::FillCell(Rocket::Core::Element* cell, const qixvDataCell& data) const
{
  cell->SetInnerRML(data.text);
  // Sets the key but never removes one, which suffices for the newly made cells of MakeRowElement;
  // OnRowsChanged, which refills existing cells, removes stale keys itself.
  if (!data.value.IsNull()) cell->SetAttribute("ss", Rocket::Core::String(data.value.GetString(false)));
}

Rocket::Core::Element* qixvDataView::MakeRowElement(std::int32_t index, Rocket::Core::Element* before)
{
  // The element shows the source's row as it is now; a kept record follows.
  const qixvDataRow data = m_source->GetRow(index);
  // Refreshed even if the record was read before, so that sorting and filtering agree with what
  // the new element shows.
  if (!m_records.empty()) StoreRow(m_records[static_cast<std::size_t>(index)], data);
  Rocket::Core::Element* row = CreateChildElement(m_container, "", "dataRow", "div", "*", before);
  row->SetAttribute("sp", static_cast<int>(data.priority));
  // A cell is made for every column, even where the source gives fewer cells or the column is
  // hidden, because a cell's child index is used as its column index elsewhere.
  for (std::size_t j = 0; j < m_columnStates.size(); ++j) {
    Rocket::Core::Element* cell = CreateChildElement(row, "", j == 0 ? "dataCell dataCellFirstCol" : "dataCell", "div");
    if (j < data.cells.size()) FillCell(cell, data.cells[j]);
    const qixvColumnState& state = m_columnStates[j];
    if (!state.displayed) cell->SetProperty("display", "none");
    if (state.width > 0) cell->SetProperty("width", FormatString("%dpx", state.width));
  }
  // Only the element map is updated here; UpdatePage replaces m_pageRows once all rows of the page
  // are in place.
  m_elements[index] = row;
  return row;
}

void qixvDataView::DropRowElement(std::int32_t index)
{
  // A row without an element is ignored, so callers may pass any index, as OnRowsRemoved does for
  // rows off the page.
  const auto found = m_elements.find(index);
  if (found == m_elements.end()) return;
  Rocket::Core::Element* row = found->second;
  // The map entry goes first, so GetRowElement already answers null for this row during
  // OnRowRemoved. The element itself is still in the container during that call and is removed
  // afterwards.
  m_elements.erase(found);
  m_source->OnRowRemoved(index, row);
  m_container->RemoveChild(row);
}

void qixvDataView::DropAllRowElements()
{
  // DropRowElement changes the element map but not m_pageRows, so this loop can walk the list and
  // clear it afterwards.
  for (std::int32_t row : m_pageRows) DropRowElement(row);
  m_pageRows.clear();
}

// --------------------------------------------------------------- row notices

void qixvDataView::OnRowsReset()
{
  if (m_header == nullptr || m_source == nullptr) return;
  // Done before the new row count is taken, so the source receives the removed rows under their
  // old indexes.
  DropAllRowElements();
  m_rowCount = std::max(m_source->GetRowCount(), 0);
  m_records.clear();
  m_displayedRows.clear();
  m_sourceOrder = true;
  // Comes after the count and records are renewed: automatic number ranges make this call read
  // every row through LoadAllRows, and it must read the new rows, not reuse old records.
  const FilterPass pass = MakeFilterPass(m_filterMenu.GetSelections());
  if (pass.Active()) {
    KeepDisplayOrder();
    LoadAllRows();
    for (qixvDisplayedRow& shown : m_displayedRows)
      shown.passesFilters = Passes(m_records[static_cast<std::size_t>(shown.row)], pass);
  }
  // Runs after filtering; the sort moves each row's passesFilters flag along with its index, so
  // the results stay attached to the right rows.
  if (m_sortColumn >= 0) SortDisplayedRows();
  // The caller already holds the suspension, and suspend calls must alternate, so the pair below
  // must not be nested inside it.
  if (m_updatesSuspended) {
    UpdatePage(false);
    return;
  }
  // Resuming shows the page and fits every column once.
  SetUpdatesSuspended(true);
  SetUpdatesSuspended(false);
}

void qixvDataView::OnRowsInserted(std::int32_t first, std::int32_t count)
{
  if (m_header == nullptr || m_source == nullptr || count <= 0) return;
  // The position is clamped to the existing rows: with 10 rows, a first of 12 becomes 10 (append)
  // and -3 becomes 0.
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(first, 0)), static_cast<std::size_t>(m_rowCount));
  const auto index = static_cast<std::int32_t>(at);
  const FilterPass pass = MakeFilterPass(m_filterMenu.GetSelections());
  // Rows that may not pass or that go to their sorted places need the order
  // written out (as it was, before the new rows).
  if (pass.Active() || m_sortColumn >= 0) KeepDisplayOrder();
  // Moves existing rows at or after the insertion point out of the way, so that the new indexes
  // are free in the order, the page list and the element map.
  ShiftRowIndexes(index, count);
  m_rowCount += count;
  // The new records are unread and keep index i of m_records equal to source row i, which every
  // lookup relies on.
  if (!m_records.empty())
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count),
                     RowRecord());
  // With the plain source order there is no list to insert into; the raised row count alone makes
  // UpdatePage find the new rows.
  if (m_sourceOrder) {
    if (!m_updatesSuspended) UpdatePage(true);
    return;
  }
  // The search below compares the new row with displayed rows by their records, so all of them
  // have to be read first.
  if (m_sortColumn >= 0) LoadAllRows();
  for (std::int32_t i = index; i < index + count; ++i) {
    const bool passes = !pass.Active() || Passes(LoadRow(i), pass);
    // Without a sort column the new row takes its source index as its position; the minimum keeps
    // the insertion inside the list.
    std::size_t position = std::min(static_cast<std::size_t>(i), m_displayedRows.size());
    if (m_sortColumn >= 0) {
      // The displayed rows are in order: the new row goes before the first
      // row it precedes, after the rows equal to it.
      const RowRecord& added = m_records[static_cast<std::size_t>(i)];
      // With displayed keys a, b, b, c, a new b lands at position 3, behind its equals. The
      // comparator is the same RowPrecedes order that SortDisplayedRows produces; a binary search
      // over rows in another order would give a meaningless place.
      const auto found = std::upper_bound(m_displayedRows.begin(), m_displayedRows.end(), added,
                                          [this](const RowRecord& a, const qixvDisplayedRow& b) {
                                            return RowPrecedes(a, m_records[static_cast<std::size_t>(b.row)]);
                                          });
      position = static_cast<std::size_t>(found - m_displayedRows.begin());
    }
    // A row that fails the filters is inserted too, only flagged, so a later filter change can
    // show it without rebuilding the order.
    m_displayedRows.insert(m_displayedRows.begin() + static_cast<std::ptrdiff_t>(position), {i, passes});
  }
  if (!m_updatesSuspended) UpdatePage(true);
}

void qixvDataView::OnRowsRemoved(std::int32_t first, std::int32_t count)
{
  if (m_header == nullptr || m_source == nullptr) return;
  // The range is cut to the rows that exist: first -2 with count 5 removes rows 0 to 2, and a
  // range wholly outside does nothing.
  const std::int32_t from = std::max(first, 0);
  const std::int32_t to = std::min(first + count, m_rowCount);
  if (from >= to) return;
  std::vector<bool> refit(m_columnStates.size(), false);
  for (std::int32_t i = to - 1; i >= from; --i) {
    // A column fitted to a row that now goes may become narrower, so it is noted for refitting. A
    // dragged column holds -1 and never matches a row index.
    for (std::size_t j = 0; j < m_columnStates.size(); ++j)
      if (m_columnStates[j].widestRow == i) refit[j] = true;
    // Called before any renumbering, so OnRowRemoved gets the index the source used for the row
    // until now.
    DropRowElement(i);
  }
  // The removed indexes must leave the lists before the shift below, which gives the same numbers
  // to the rows behind them.
  m_pageRows.erase(std::remove_if(m_pageRows.begin(), m_pageRows.end(),
                                  [&](std::int32_t row) { return row >= from && row < to; }),
                   m_pageRows.end());
  if (!m_sourceOrder)
    m_displayedRows.erase(std::remove_if(m_displayedRows.begin(), m_displayedRows.end(),
                                         [&](const qixvDisplayedRow& r) { return r.row >= from && r.row < to; }),
                          m_displayedRows.end());
  if (!m_records.empty()) m_records.erase(m_records.begin() + from, m_records.begin() + to);
  m_rowCount -= to - from;
  // Removing rows 3 and 4 calls this with from 5 and by -2: a page of 2, 5, 6 becomes 2, 3, 4.
  // Rows below the gap keep their numbers.
  ShiftRowIndexes(to, from - to);
  if (m_updatesSuspended) return;
  // The page closes up over the gap.
  UpdatePage(false);
  UpdateLayout();
  for (std::size_t j = 0; j < refit.size(); ++j)
    if (refit[j]) FitColumn(static_cast<std::int32_t>(j));
}

void qixvDataView::OnRowsChanged(std::int32_t first, std::int32_t count)
{
  // Changed rows keep their place and their filter result here; the new content affects order and
  // visibility only when the rows are next sorted or filtered.
  if (m_header == nullptr || m_source == nullptr) return;
  std::vector<bool> refit(m_columnStates.size(), false);
  const auto& columns = m_source->GetColumns();
  for (std::int32_t i = std::max(first, 0); i < first + count; ++i) {
    if (i >= m_rowCount) break;
    RowRecord* record = m_records.empty() ? nullptr : &m_records[static_cast<std::size_t>(i)];
    const qixvDataRow data = m_source->GetRow(i);
    Rocket::Core::Element* row = ElementOf(i);
    if (row == nullptr) {
      // Off the page: only the record changes (when it was read at all).
      if (record != nullptr && record->loaded) StoreRow(*record, data);
      continue;
    }
    // A kept cell keeps what it shows: the record (made from the element
    // when there was none) holds on to it.
    std::vector<CellRecord> kept;
    if (record != nullptr) {
      // Moving the cells out leaves the record unusable for a moment; the StoreRow below fills it
      // again before anything reads it.
      if (record->loaded) kept = std::move(record->cells);
    }
    // True when the row's record was unread or absent, in which case the old contents can only
    // come from the element.
    if (kept.size() < m_columnStates.size()) {
      const bool keeps = std::any_of(columns.begin(), columns.end(),
                                     [](const qixvDataColumn& c) { return c.keepCellsOnChange; });
      // Records are started for the view just to remember the kept cell: the source's row already
      // has the new value, so a later read would sort by something the cell does not show.
      if (keeps && record == nullptr) {
        KeepRecords();
        record = &m_records[static_cast<std::size_t>(i)];
      }
      // Must run before the cells are rewritten below, since it reads text and key from the
      // element as it still stands.
      if (keeps)
        for (std::size_t j = kept.size(); j < m_columnStates.size(); ++j)
          kept.push_back(RecordOfCell(ChildAt(row, static_cast<std::int32_t>(j))));
    }
    for (std::size_t j = 0; j < m_columnStates.size(); ++j) {
      // A width of the user's own dragging (-1) is not measured against the cell.
      if (m_columnStates[j].widestRow == -1) continue;
      bool any = false;
      if (MeasureCell(ChildAt(row, static_cast<std::int32_t>(j)), any, 0) > m_columnStates[j].width) refit[j] = true;
    }
    for (std::size_t j = 0; j < data.cells.size() && j < m_columnStates.size(); ++j) {
      if (j < columns.size() && columns[j].keepCellsOnChange) continue;
      Rocket::Core::Element* cell = ChildAt(row, static_cast<std::int32_t>(j));
      if (cell == nullptr) continue;
      const bool wasEmpty = cell->GetInnerRML().empty();
      // FitColumn shows or hides a column by its content, so a cell that turns from empty to
      // filled, or back, can change whether the column is displayed.
      if (wasEmpty != data.cells[j].text.empty()) refit[j] = true;
      cell->SetInnerRML(data.cells[j].text);
      // A key that went away must not keep sorting and filtering the row.
      if (data.cells[j].value.IsNull())
        cell->RemoveAttribute("ss");
      else
        cell->SetAttribute("ss", Rocket::Core::String(data.cells[j].value.GetString(false)));
    }
    // A kept record follows what the cells now show; a kept cell keeps its
    // old text and key.
    if (record != nullptr) {
      // Overwrites every cell with the source's new data; the loop after it then puts the kept
      // cells back, so the order of the two matters.
      StoreRow(*record, data);
      for (std::size_t j = 0; j < columns.size() && j < kept.size() && j < record->cells.size(); ++j)
        if (columns[j].keepCellsOnChange) record->cells[j] = std::move(kept[j]);
    }
    // Told only for rows with an element, after both the cells and the record are up to date.
    m_source->OnRowUpdated(i, row);
  }
  if (m_updatesSuspended) return;
  UpdateLayout();
  for (std::size_t j = 0; j < refit.size(); ++j)
    if (refit[j]) FitColumn(static_cast<std::int32_t>(j));
}

// ------------------------------------------------------------------- display

std::int32_t qixvDataView::GetPageCount() const
{
  // Rounds up: 130 rows at 60 a page give (130 + 59) / 60 = 3, and no rows give 0. The sum is made
  // in 64 bits because a very large page size would overflow 32. The page size is at least 1, so
  // the division is defined.
  if (m_sourceOrder) return static_cast<std::int32_t>((static_cast<std::int64_t>(m_rowCount) + m_pageSize - 1) / m_pageSize);
  const auto passing = std::count_if(m_displayedRows.begin(), m_displayedRows.end(),
                                     [](const qixvDisplayedRow& r) { return r.passesFilters; });
  return static_cast<std::int32_t>((passing + m_pageSize - 1) / m_pageSize);
}

void qixvDataView::UpdateRows()
{
  // While updates are suspended the rows are placed but columns are not refitted; resuming fits
  // them.
  UpdatePage(!m_updatesSuspended);
}

void qixvDataView::UpdatePage(bool refit)
{
  if (m_container == nullptr || m_source == nullptr) return;
  const std::int32_t pages = GetPageCount();
  // A page beyond the last (after a filter or a removal) shows the last.
  if (pages > 0 && m_page >= pages) m_page = pages - 1;
  if (m_page < 0) m_page = 0;
  // In 64 bits, as page size times page can exceed 32. Page 2 of size 60 covers positions 120 up
  // to, but not including, 180.
  const std::int64_t firstShown = static_cast<std::int64_t>(m_pageSize) * m_page;
  const std::int64_t endShown = firstShown + m_pageSize;
  std::int64_t n = 0;
  std::vector<std::int32_t> wanted;
  if (m_sourceOrder) {
    n = m_rowCount;
    for (std::int64_t row = firstShown; row < endShown && row < n; ++row)
      wanted.push_back(static_cast<std::int32_t>(row));
  } else {
    // The loop runs on past the end of the page because n must end as the number of all passing
    // rows, which is reported to the source.
    for (const qixvDisplayedRow& shown : m_displayedRows) {
      if (!shown.passesFilters) continue;
      if (n >= firstShown && n < endShown) wanted.push_back(shown.row);
      ++n;
    }
  }
  // Rows that left the page give their elements back first.
  std::vector<std::int32_t> staying = wanted;
  // A sorted copy serves the membership test; wanted itself has to stay in display order for the
  // placing loop.
  std::sort(staying.begin(), staying.end());
  // m_pageRows still describes the previous page here. Rows already removed by OnRowsRemoved are
  // no longer in it.
  for (std::int32_t row : m_pageRows)
    if (!std::binary_search(staying.begin(), staying.end(), row)) DropRowElement(row);
  std::vector<std::int32_t> created;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    // Position k + 1: the header is the container's first child.
    Rocket::Core::Element* at = ChildAt(m_container, static_cast<std::int32_t>(k) + 1);
    // Before step k the first k rows already stand in place. If rows 0, 1, 2 are shown and 2, 0, 1
    // are wanted, step 0 moves row 2 in front of row 0, and the next two steps find their rows
    // already right and move nothing.
    Rocket::Core::Element* row = ElementOf(wanted[k]);
    if (row == nullptr) {
      row = MakeRowElement(wanted[k], at);
      created.push_back(wanted[k]);
    } else if (row != at) {
      m_container->InsertBefore(row, at);
    }
    SetDisplay(row, "block");
    // Stripes follow the position on the page, not the source index, so they alternate after
    // sorting and filtering and the first row of a page is dvOdd.
    row->SetClass("dvOdd", k % 2 == 0);
    row->SetClass("dvEven", k % 2 == 1);
  }
  // Replaced only now because the removal loop above needed the old page; from here GetPageRows
  // gives the new one, also to the source's OnRowCreated.
  m_pageRows = std::move(wanted);
  // The source binds its new elements once they stand in their places.
  for (std::int32_t row : created) m_source->OnRowCreated(row, ElementOf(row));
  if (m_pagingBar != nullptr) {
    SetDisplay(m_pagingBar, pages > 1 ? "block" : "none");
    // Child 1 is the text between the previous and next buttons. The page is counted from 0 inside
    // and shown from 1.
    if (Rocket::Core::Element* text = ChildAt(m_pagingBar, 1))
      text->SetInnerRML(FormatString("%d / %d", m_page + 1, std::max(pages, 1)));
  }
  m_source->OnVisibleRowCount(static_cast<std::int32_t>(n));
  // Reordering or dropping rows alone keeps the widths; only newly made rows can bring wider
  // cells.
  if (!created.empty() && refit) {
    UpdateLayout();
    FitAllColumns();
  }
}

// --------------------------------------------------------------------- sorting

namespace {

// What the row ordering reads of a row.
struct SortKey {
  std::int32_t priority = 0;
  // Both pointers borrow from a row record or from EmptyText, so a key must not outlive a change
  // of the records.
  const qixString* key = nullptr;
  const qixString* text = nullptr;
};

// The sort key of a row record (the view's private record type).
template <class Record>
SortKey SortKeyOf(const Record& r, std::int32_t sortColumn, std::int32_t textColumn)
{
  // Starting from empty text means that a missing sort or text column makes rows tie on it instead
  // of needing a special case.
  SortKey sortKey{r.priority, &EmptyText(), &EmptyText()};
  if (sortColumn >= 0 && static_cast<std::size_t>(sortColumn) < r.cells.size()) {
    const auto& cell = r.cells[static_cast<std::size_t>(sortColumn)];
    // The key wins over the text when there is one: a cell showing "1.5 k" with key "1500" sorts
    // as 1500.
    sortKey.key = cell.key.empty() ? &cell.text : &cell.key;
  }
  if (textColumn >= 0 && static_cast<std::size_t>(textColumn) < r.cells.size())
    sortKey.text = &r.cells[static_cast<std::size_t>(textColumn)].text;
  return sortKey;
}

bool KeyPrecedes(const SortKey& a, const SortKey& b, bool ascending)
{
  // Higher priority goes first in both directions, so flipping the sort never moves a priority 5
  // row below a priority 1 row.
  if (a.priority != b.priority) return a.priority > b.priority;
  const int byKey = CompareKeys(*a.key, *b.key, ascending);
  if (byKey != 0) return byKey < 0;
  // Equal rows yield false both ways, the strict ordering that stable_sort and upper_bound
  // require.
  return CompareKeys(*a.text, *b.text, ascending) < 0;
}

}  // namespace

bool qixvDataView::RowPrecedes(const RowRecord& a, const RowRecord& b) const
{
  return KeyPrecedes(SortKeyOf(a, m_sortColumn, m_textColumn), SortKeyOf(b, m_sortColumn, m_textColumn),
                     m_sortAscending);
}

void qixvDataView::SortDisplayedRows()
{
  KeepDisplayOrder();
  LoadAllRows();
  // The keys side by side, so that the comparisons do not chase records.
  std::vector<SortKey> keys;
  keys.reserve(m_records.size());
  // Indexed by source row, like the records, so the comparator looks up a.row and not a display
  // position.
  for (const RowRecord& r : m_records) keys.push_back(SortKeyOf(r, m_sortColumn, m_textColumn));
  const bool ascending = m_sortAscending;
  // Rows that fail the filters are sorted as well, so clearing a filter needs no new sort. Being
  // stable, it leaves full ties in the order they were shown before.
  std::stable_sort(m_displayedRows.begin(), m_displayedRows.end(),
                   [&](const qixvDisplayedRow& a, const qixvDisplayedRow& b) {
                     return KeyPrecedes(keys[static_cast<std::size_t>(a.row)], keys[static_cast<std::size_t>(b.row)],
                                        ascending);
                   });
}

void qixvDataView::Sort(std::int32_t column)
{
  Rocket::Core::Element* cell = ChildAt(m_headerCells, column);
  if (cell == nullptr) return;
  m_sortColumnId = cell->GetId();
  Rocket::Core::ElementList arrows;
  cell->GetElementsByClassName(arrows, "sortArrow");
  Rocket::Core::Element* arrow = arrows.empty() ? nullptr : arrows.front();
  // The first click on a column sorts ascending, the next descending, and so on; clicking another
  // column starts ascending again.
  if (column == m_sortColumn) {
    m_sortAscending = !m_sortAscending;
    if (arrow != nullptr && arrow->GetFirstChild() != nullptr)
      arrow->GetFirstChild()->SetClassNames(m_sortAscending ? "arrowUp" : "arrowDown");
  } else {
    // Before the first sort m_sortColumn is -1 and ChildAt gives null, so there is no old arrow to
    // clear.
    if (Rocket::Core::Element* previous = ChildAt(m_headerCells, m_sortColumn)) {
      Rocket::Core::ElementList old;
      previous->GetElementsByClassName(old, "sortArrow");
      if (!old.empty()) old.front()->SetInnerRML("");
    }
    m_sortColumn = column;
    m_sortAscending = true;
    if (arrow != nullptr) CreateChildElement(arrow, "", "arrowUp", "div");
  }
  SortDisplayedRows();
  // Set only by this path; SetSortIndicator leaves it alone, so a restored sort is not mistaken
  // for a user's choice.
  m_sortChangedByUser = true;
  UpdateRows();
}

void qixvDataView::SetSortIndicator(const qixString& columnId, bool ascending)
{
  if (m_source == nullptr || m_header == nullptr) return;
  const auto& columns = m_source->GetColumns();
  const auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const qixvDataColumn& c) { return c.id == columnId; });
  // An id that matches no current column leaves the present sort state untouched.
  if (found == columns.end()) return;
  const auto column = static_cast<std::int32_t>(found - columns.begin());
  if (column == m_sortColumn && ascending == m_sortAscending) return;
  const auto arrowOf = [this](std::int32_t index) -> Rocket::Core::Element* {
    Rocket::Core::Element* cell = ChildAt(m_headerCells, index);
    if (cell == nullptr) return nullptr;
    Rocket::Core::ElementList arrows;
    cell->GetElementsByClassName(arrows, "sortArrow");
    return arrows.empty() ? nullptr : arrows.front();
  };
  if (column == m_sortColumn) {
    if (Rocket::Core::Element* arrow = arrowOf(column); arrow != nullptr && arrow->GetFirstChild() != nullptr)
      arrow->GetFirstChild()->SetClassNames(ascending ? "arrowUp" : "arrowDown");
  } else {
    if (Rocket::Core::Element* previous = arrowOf(m_sortColumn)) previous->SetInnerRML("");
    m_sortColumn = column;
    if (Rocket::Core::Element* arrow = arrowOf(column))
      CreateChildElement(arrow, "", ascending ? "arrowUp" : "arrowDown", "div");
  }
  // Column and direction are now the view's sort state, though the shown rows have not moved; the
  // next OnRowsReset sorts by them.
  m_sortAscending = ascending;
}

bool qixvDataView::TakeSortChangedByUser()
{
  const bool changed = m_sortChangedByUser;
  m_sortChangedByUser = false;
  return changed;
}

// --------------------------------------------------------------------- filters

std::int32_t qixvDataView::ColumnKind(std::int32_t column) const
{
  // An index outside the source's columns, such as -1 for a missing header cell, counts as text.
  if (m_source == nullptr || column < 0 || column >= m_source->GetColumnCount()) return kFilterText;
  return m_source->GetColumns()[static_cast<std::size_t>(column)].filterKind;
}

qixvDataCell qixvDataView::EntryOf(const RowRecord& record, std::int32_t column, std::int32_t kind) const
{
  qixvDataCell entry;
  if (column < 0 || static_cast<std::size_t>(column) >= record.cells.size()) return entry;
  const CellRecord& cell = record.cells[static_cast<std::size_t>(column)];
  entry.text = cell.text;
  // Without a key the entry has its text but a null value, also in number columns.
  if (cell.key.empty()) return entry;
  // Keys are kept as text, so number columns turn them back into numbers here, letting ranges
  // compare 900 and 1500 by value.
  if (kind == kFilterInteger)
    entry.value = qixVariant(cell.key).GetInt64();
  else if (kind == kFilterReal)
    entry.value = qixVariant(cell.key).GetDouble();
  else
    entry.value = cell.key;
  return entry;
}

std::vector<qixvDataCell> qixvDataView::CollectEntries(std::int32_t column, bool displayOrder, std::int32_t kind)
{
  LoadAllRows();
  std::vector<qixvDataCell> entries;
  entries.reserve(m_records.size());
  // Rows that fail the filters are included either way, so the filter menu's entries do not shrink
  // with the current selection.
  if (displayOrder && !m_sourceOrder) {
    for (const qixvDisplayedRow& row : m_displayedRows)
      entries.push_back(EntryOf(m_records[static_cast<std::size_t>(row.row)], column, kind));
  } else {
    for (const RowRecord& row : m_records) entries.push_back(EntryOf(row, column, kind));
  }
  return entries;
}

std::vector<qixvFilterValue> qixvDataView::RangesFor(std::int32_t column, std::int32_t kind)
{
  if (kind != kFilterInteger && kind != kFilterReal) return {};
  std::vector<qixvFilterValue> ranges = m_source->GetFilterValues(column);
  // Without ranges of the source the menu offered its automatic ones over
  // the column's values; the same ones decide here.
  if (ranges.empty()) ranges = MakeAutoRanges(CollectEntries(column, false, kind));
  return ranges;
}

qixvDataView::FilterPass qixvDataView::MakeFilterPass(const qixvFilterSelections& selections)
{
  FilterPass pass;
  pass.text = m_source->GetFilterText();
  // The free text searches the rows' text column; without columns there is
  // nothing to search.
  if (m_columnStates.empty()) pass.text.clear();
  // Read once per pass, so that every row is judged against the same moment even if the pass takes
  // long.
  pass.now = m_clock ? m_clock() : qixDateTime::Now();
  for (const auto& [column, ids] : selections) {
    // A column with an empty selection is unfiltered, and selections for columns the view does not
    // have are skipped.
    if (ids.empty() || column < 0 || column >= static_cast<std::int32_t>(m_columnStates.size())) continue;
    FilterPass::Column filtered;
    filtered.index = column;
    filtered.kind = ColumnKind(column);
    // Borrowed: the selections must outlive the pass and stay unchanged while it is used.
    filtered.ids = &ids;
    filtered.ranges = RangesFor(column, filtered.kind);
    pass.columns.push_back(std::move(filtered));
  }
  return pass;
}

bool qixvDataView::Passes(const RowRecord& record, const FilterPass& pass) const
{
  // A row has to satisfy every filtered column and the free text; the first column that fails ends
  // the check.
  for (const FilterPass::Column& column : pass.columns)
    if (!CellPassesFilter(EntryOf(record, column.index, column.kind), *column.ids, column.kind, column.ranges,
                          pass.now))
      return false;
  if (pass.text.empty()) return true;
  // With a free text set, a row that has no cell in the text column does not pass.
  const bool inRow = m_textColumn >= 0 && static_cast<std::size_t>(m_textColumn) < record.cells.size();
  return inRow && ContainsLowerCased(record.cells[static_cast<std::size_t>(m_textColumn)].text, pass.text);
}

void qixvDataView::ApplyFilters(const qixvFilterSelections& selections)
{
  if (m_source == nullptr || m_header == nullptr) return;
  for (std::int32_t c = 0; c < static_cast<std::int32_t>(m_columnStates.size()); ++c) {
    const auto chosen = selections.find(c);
    const bool filtered = chosen != selections.end() && !chosen->second.empty();
    if (Rocket::Core::Element* cell = ChildAt(m_headerCells, c)) {
      Rocket::Core::ElementList buttons;
      cell->GetElementsByClassName(buttons, "dataHeaderFilter");
      if (!buttons.empty()) buttons.front()->SetClass("filterTick", filtered);
    }
  }
  const FilterPass pass = MakeFilterPass(selections);
  if (pass.Active()) {
    KeepDisplayOrder();
    LoadAllRows();
  }
  // With no active filter but an order kept for sorting, this marks every row as passing again.
  if (!m_sourceOrder)
    for (qixvDisplayedRow& row : m_displayedRows)
      row.passesFilters = !pass.Active() || Passes(m_records[static_cast<std::size_t>(row.row)], pass);
  DropDisplayOrderIfPlain();
  // Called before the page is laid out, so a page number the source sets in this call is the one
  // UpdateRows shows.
  m_source->OnFiltersApplied();
  UpdateRows();
}

// ---------------------------------------------------------------- header events

void qixvDataView::OnHeaderClick(Rocket::Core::Event& event, Rocket::Core::Element* cell)
{
  if (event.GetType() != "click" || m_source == nullptr) return;
  const std::int32_t index = IndexInParent(cell);
  // An event without the parameter gives -1 and matches neither branch; 0 is the left button and 1
  // the right.
  const int button = event.GetParameter<int>("button", -1);
  if (button == 0) {
    // A column whose id is "new" acts as a button for adding a column and is not sorted by.
    if (index >= 0 && index < m_source->GetColumnCount() &&
        m_source->GetColumns()[static_cast<std::size_t>(index)].id == "new")
      m_source->OnAddColumnClicked();
    else
      Sort(index);
  } else if (button == 1) {
    m_source->OnColumnContextClick(event, index);
  }
}

void qixvDataView::OnFilterButton(Rocket::Core::Event& event, Rocket::Core::Element* button)
{
  if (event.GetType() != "click" || m_source == nullptr) return;
  // The button sits directly in its header cell, whose position among the header cells is the
  // column index.
  const std::int32_t index = IndexInParent(button->GetParentNode());
  const std::int32_t kind = ColumnKind(index);
  const std::int32_t x = event.GetParameter<int>("mouse_x", 0);
  const std::int32_t y = event.GetParameter<int>("mouse_y", 0);
  if (m_filterMenu.GetMenuElement() == nullptr && m_menuContext != nullptr) m_filterMenu.CreateAsRoot(m_menuContext);
  switch (kind) {
    case kFilterInteger:
    case kFilterReal:
      // Entries are converted with the same kind that RangesFor uses, so automatic ranges offered
      // in the menu match those that later decide which rows pass.
      m_filterMenu.ShowRangeFilters(x, y, index, CollectEntries(index, false, kind), m_source->GetFilterValues(index));
      break;
    case kFilterDate:
      // Date keys are passed on as text, the same form that EntryOf gives Passes for a date
      // column.
      m_filterMenu.ShowDateFilters(x, y, index, CollectEntries(index, false, kFilterText));
      break;
    default:
      m_filterMenu.ShowTextFilters(x, y, index, CollectEntries(index, false, kFilterText));
      break;
  }
}
