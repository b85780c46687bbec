// The grid's rows: building them from the source, display order, sorting,
// filtering and paging. The object, markup and columns: qixvDataView.cpp.
#include "viewer/gui/qixvDataView.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>

namespace {

qixString KeyOf(Rocket::Core::Element* cell)
{
  if (cell == nullptr) return {};
  const qixString key = cell->GetAttribute<Rocket::Core::String>("ss", "");
  return key.empty() ? qixvDataView::TextContent(cell) : key;
}

// -1, 0 or 1 as key a orders before, with or after b: empty keys after the
// others in both directions, the rest by NaturalLess in the direction.
int CompareKeys(const qixString& a, const qixString& b, bool ascending)
{
  if (a == b) return 0;
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  if (ascending ? NaturalLess(a, b) : NaturalLess(b, a)) return -1;
  if (ascending ? NaturalLess(b, a) : NaturalLess(a, b)) return 1;
  return 0;
}

void SetDisplay(Rocket::Core::Element* element, const char* display)
{
  const Rocket::Core::Property* current = element->GetLocalProperty("display");
  if (current == nullptr || current->ToString() != display) element->SetProperty("display", display);
}

}  // namespace

// ------------------------------------------------------------------ row building

void qixvDataView::FillCell(Rocket::Core::Element* cell, const qixvDataCell& data) const
{
  cell->SetInnerRML(data.text);
  if (!data.value.IsNull()) cell->SetAttribute("ss", Rocket::Core::String(data.value.GetString(false)));
}

Rocket::Core::Element* qixvDataView::BuildRow(std::int32_t index)
{
  const qixvDataRow data = m_source->GetRow(index);
  Rocket::Core::Element* row = CreateChildElement(m_container, "", "dataRow", "div");
  row->SetAttribute("sp", static_cast<int>(data.priority));
  for (std::size_t j = 0; j < m_columnStates.size(); ++j) {
    Rocket::Core::Element* cell = CreateChildElement(row, "", j == 0 ? "dataCell dataCellFirstCol" : "dataCell", "div");
    if (j < data.cells.size()) FillCell(cell, data.cells[j]);
    if (!m_columnStates[j].displayed) cell->SetProperty("display", "none");
  }
  return row;
}

void qixvDataView::InsertRow(Rocket::Core::Element* row, std::int32_t index)
{
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(index, 0)), m_rows.size());
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), row);
  const bool passes = RowPassesFilters(static_cast<std::int32_t>(at));
  if (!passes) row->SetProperty("display", "none");
  std::size_t position = m_displayedRows.size();
  if (m_sortColumn < 0) {
    position = std::min(at, m_displayedRows.size());
  } else {
    for (std::size_t k = 0; k < m_displayedRows.size(); ++k)
      if (RowPrecedes(row, m_displayedRows[k].element)) {
        position = k;
        break;
      }
  }
  if (position < m_displayedRows.size()) m_container->InsertBefore(row, m_displayedRows[position].element);
  m_displayedRows.insert(m_displayedRows.begin() + static_cast<std::ptrdiff_t>(position), {row, passes});
  if (passes && !m_updatesSuspended) UpdateRows();
  m_source->OnRowCreated(static_cast<std::int32_t>(at), row);
}

void qixvDataView::OnRowsInserted(std::int32_t first, std::int32_t count)
{
  if (m_header == nullptr || m_source == nullptr) return;
  for (std::int32_t i = first; i < first + count; ++i) {
    Rocket::Core::Element* row = BuildRow(i);
    InsertRow(row, i);
    for (std::size_t j = 0; j < m_columnStates.size(); ++j)
      if (Rocket::Core::Element* cell = ChildAt(row, static_cast<std::int32_t>(j)))
        cell->SetProperty("width", FormatString("%dpx", m_columnStates[j].width));
  }
  if (!m_updatesSuspended) {
    UpdateLayout();
    FitAllColumns();
  }
}

void qixvDataView::RemoveRowElement(std::int32_t index)
{
  Rocket::Core::Element* row = m_rows[static_cast<std::size_t>(index)];
  m_source->OnRowRemoved(index, row);
  const auto shown = std::find_if(m_displayedRows.begin(), m_displayedRows.end(),
                                  [row](const qixvDisplayedRow& r) { return r.element == row; });
  if (shown != m_displayedRows.end()) {
    const auto k = static_cast<std::size_t>(shown - m_displayedRows.begin());
    m_displayedRows.erase(shown);
    Restripe(k);
  }
  m_container->RemoveChild(row);
  m_rows.erase(m_rows.begin() + index);
}

void qixvDataView::OnRowsReset()
{
  if (m_header == nullptr || m_source == nullptr) return;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    m_source->OnRowRemoved(static_cast<std::int32_t>(i), m_rows[i]);
    m_container->RemoveChild(m_rows[i]);
  }
  m_rows.clear();
  m_displayedRows.clear();
  const bool suspendedHere = !m_updatesSuspended;
  if (suspendedHere) SetUpdatesSuspended(true);
  const std::int32_t count = m_source->GetRowCount();
  for (std::int32_t i = 0; i < count; ++i) InsertRow(BuildRow(i), i);
  if (suspendedHere) SetUpdatesSuspended(false);
}

void qixvDataView::OnRowsRemoved(std::int32_t first, std::int32_t count)
{
  if (m_header == nullptr || m_source == nullptr) return;
  std::vector<bool> refit(m_columnStates.size(), false);
  for (std::int32_t i = first + count - 1; i >= first; --i) {
    if (i < 0 || static_cast<std::size_t>(i) >= m_rows.size()) continue;
    for (std::size_t j = 0; j < m_columnStates.size(); ++j)
      if (m_columnStates[j].widestRow == i) refit[j] = true;
    RemoveRowElement(i);
  }
  if (m_updatesSuspended) return;
  UpdateLayout();
  for (std::size_t j = 0; j < refit.size(); ++j)
    if (refit[j]) FitColumn(static_cast<std::int32_t>(j));
}

void qixvDataView::OnRowsChanged(std::int32_t first, std::int32_t count)
{
  if (m_header == nullptr || m_source == nullptr) return;
  std::vector<bool> refit(m_columnStates.size(), false);
  const auto& columns = m_source->GetColumns();
  for (std::int32_t i = first; i < first + count; ++i) {
    if (i < 0 || static_cast<std::size_t>(i) >= m_rows.size()) continue;
    Rocket::Core::Element* row = m_rows[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < m_columnStates.size(); ++j) {
      if (m_columnStates[j].widestRow == -1) continue;
      bool any = false;
      if (MeasureCell(ChildAt(row, static_cast<std::int32_t>(j)), any, 0) > m_columnStates[j].width) refit[j] = true;
    }
    const qixvDataRow data = m_source->GetRow(i);
    for (std::size_t j = 0; j < data.cells.size() && j < m_columnStates.size(); ++j) {
      if (j < columns.size() && columns[j].keepCellsOnChange) continue;
      Rocket::Core::Element* cell = ChildAt(row, static_cast<std::int32_t>(j));
      if (cell == nullptr) continue;
      const bool wasEmpty = cell->GetInnerRML().empty();
      if (wasEmpty != data.cells[j].text.empty()) refit[j] = true;
      cell->SetInnerRML(data.cells[j].text);
      // A key that went away must not keep sorting and filtering the row.
      if (data.cells[j].value.IsNull())
        cell->RemoveAttribute("ss");
      else
        cell->SetAttribute("ss", Rocket::Core::String(data.cells[j].value.GetString(false)));
    }
    m_source->OnRowUpdated(i, row);
  }
  if (m_updatesSuspended) return;
  UpdateLayout();
  for (std::size_t j = 0; j < refit.size(); ++j)
    if (refit[j]) FitColumn(static_cast<std::int32_t>(j));
}

// ------------------------------------------------------------------- display

void qixvDataView::Restripe(std::size_t from)
{
  for (std::size_t p = from; p < m_displayedRows.size(); ++p) {
    m_displayedRows[p].element->SetClass("dvOdd", p % 2 == 0);
    m_displayedRows[p].element->SetClass("dvEven", p % 2 == 1);
  }
}

std::int32_t qixvDataView::GetPageCount() const
{
  const auto passing = std::count_if(m_displayedRows.begin(), m_displayedRows.end(),
                                     [](const qixvDisplayedRow& r) { return r.passesFilters; });
  return static_cast<std::int32_t>((passing + m_pageSize - 1) / m_pageSize);
}

void qixvDataView::UpdateRows()
{
  const std::int32_t pages = GetPageCount();
  // A page beyond the last (after a filter or a removal) shows the last.
  if (pages > 0 && m_page >= pages) m_page = pages - 1;
  if (m_page < 0) m_page = 0;
  const std::int64_t firstShown = static_cast<std::int64_t>(m_pageSize) * m_page;
  const std::int64_t endShown = firstShown + m_pageSize;
  std::int64_t n = 0;
  bool odd = true;
  for (const qixvDisplayedRow& shown : m_displayedRows) {
    Rocket::Core::Element* row = shown.element;
    if (!shown.passesFilters) {
      SetDisplay(row, "none");
      continue;
    }
    if (n >= firstShown && n < endShown) {
      SetDisplay(row, "block");
      row->SetClass("dvOdd", odd);
      row->SetClass("dvEven", !odd);
      odd = !odd;
    } else {
      SetDisplay(row, "none");
    }
    ++n;
  }
  if (m_pagingBar != nullptr) {
    SetDisplay(m_pagingBar, pages > 1 ? "block" : "none");
    if (Rocket::Core::Element* text = ChildAt(m_pagingBar, 1))
      text->SetInnerRML(FormatString("%d / %d", m_page + 1, std::max(pages, 1)));
  }
  if (m_source != nullptr) m_source->OnVisibleRowCount(static_cast<std::int32_t>(n));
}

// --------------------------------------------------------------------- sorting

bool qixvDataView::RowPrecedes(Rocket::Core::Element* a, Rocket::Core::Element* b) const
{
  const int priorityA = a->GetAttribute<int>("sp", 0);
  const int priorityB = b->GetAttribute<int>("sp", 0);
  if (priorityA != priorityB) return priorityA > priorityB;
  const int byKey = CompareKeys(KeyOf(ChildAt(a, m_sortColumn)), KeyOf(ChildAt(b, m_sortColumn)), m_sortAscending);
  if (byKey != 0) return byKey < 0;
  return CompareKeys(TextContent(ChildAt(a, m_textColumn)), TextContent(ChildAt(b, m_textColumn)),
                     m_sortAscending) < 0;
}

void qixvDataView::Sort(std::int32_t column)
{
  Rocket::Core::Element* cell = ChildAt(m_headerCells, column);
  if (cell == nullptr) return;
  m_sortColumnId = cell->GetId();
  Rocket::Core::ElementList arrows;
  cell->GetElementsByClassName(arrows, "sortArrow");
  Rocket::Core::Element* arrow = arrows.empty() ? nullptr : arrows.front();
  if (column == m_sortColumn) {
    m_sortAscending = !m_sortAscending;
    if (arrow != nullptr && arrow->GetFirstChild() != nullptr)
      arrow->GetFirstChild()->SetClassNames(m_sortAscending ? "arrowUp" : "arrowDown");
  } else {
    if (Rocket::Core::Element* previous = ChildAt(m_headerCells, m_sortColumn)) {
      Rocket::Core::ElementList old;
      previous->GetElementsByClassName(old, "sortArrow");
      if (!old.empty()) old.front()->SetInnerRML("");
    }
    m_sortColumn = column;
    m_sortAscending = true;
    if (arrow != nullptr) CreateChildElement(arrow, "", "arrowUp", "div");
  }
  std::stable_sort(m_displayedRows.begin(), m_displayedRows.end(),
                   [this](const qixvDisplayedRow& a, const qixvDisplayedRow& b) {
                     return RowPrecedes(a.element, b.element);
                   });
  m_sortChangedByUser = true;
  for (const qixvDisplayedRow& row : m_displayedRows) m_container->AppendChild(row.element);
  UpdateRows();
}

void qixvDataView::SetSortIndicator(const qixString& columnId, bool ascending)
{
  if (m_source == nullptr || m_header == nullptr) return;
  const auto& columns = m_source->GetColumns();
  const auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const qixvDataColumn& c) { return c.id == columnId; });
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
  if (m_source == nullptr || column < 0 || column >= m_source->GetColumnCount()) return kFilterText;
  return m_source->GetColumns()[static_cast<std::size_t>(column)].filterKind;
}

namespace {

qixvDataCell EntryOf(Rocket::Core::Element* row, std::int32_t column, std::int32_t kind)
{
  Rocket::Core::Element* cell = qixvDataView::ChildAt(row, column);
  qixvDataCell entry;
  entry.text = qixvDataView::TextContent(cell);
  const qixString key = cell != nullptr ? qixString(cell->GetAttribute<Rocket::Core::String>("ss", "")) : qixString();
  if (key.empty()) return entry;
  if (kind == kFilterInteger)
    entry.value = qixVariant(key).GetInt64();
  else if (kind == kFilterReal)
    entry.value = qixVariant(key).GetDouble();
  else
    entry.value = key;
  return entry;
}

}  // namespace

std::vector<qixvDataCell> qixvDataView::CollectEntries(std::int32_t column, bool displayOrder, std::int32_t kind) const
{
  std::vector<qixvDataCell> entries;
  if (displayOrder) {
    entries.reserve(m_displayedRows.size());
    for (const qixvDisplayedRow& row : m_displayedRows) entries.push_back(EntryOf(row.element, column, kind));
  } else {
    entries.reserve(m_rows.size());
    for (Rocket::Core::Element* row : m_rows) entries.push_back(EntryOf(row, column, kind));
  }
  return entries;
}

std::vector<qixvFilterValue> qixvDataView::RangesFor(std::int32_t column, std::int32_t kind) const
{
  if (kind != kFilterInteger && kind != kFilterReal) return {};
  std::vector<qixvFilterValue> ranges = m_source->GetFilterValues(column);
  // Without ranges of the source the menu offered its automatic ones over
  // the column's values; the same ones decide here.
  if (ranges.empty()) ranges = MakeAutoRanges(CollectEntries(column, false, kind));
  return ranges;
}

bool qixvDataView::PassesTextFilter(Rocket::Core::Element* row, const qixString& text) const
{
  return LowerCaseText(TextContent(ChildAt(row, m_textColumn))).find(text) != qixString::npos;
}

bool qixvDataView::RowPassesFilters(std::int32_t index)
{
  Rocket::Core::Element* row = m_rows[static_cast<std::size_t>(index)];
  const qixDateTime now = m_clock ? m_clock() : qixDateTime::Now();
  for (const auto& [column, ids] : m_filterMenu.GetSelections()) {
    if (ids.empty() || column < 0 || column >= static_cast<std::int32_t>(m_columnStates.size())) continue;
    const std::int32_t kind = ColumnKind(column);
    const std::vector<qixvFilterValue> ranges = RangesFor(column, kind);
    if (!CellPassesFilter(EntryOf(row, column, kind), ids, kind, ranges, now)) return false;
  }
  const qixString text = m_source->GetFilterText();
  return text.empty() || PassesTextFilter(row, text);
}

void qixvDataView::ApplyFilters(const qixvFilterSelections& selections)
{
  if (m_source == nullptr || m_header == nullptr) return;
  const qixString text = m_source->GetFilterText();
  const qixDateTime now = m_clock ? m_clock() : qixDateTime::Now();
  for (qixvDisplayedRow& row : m_displayedRows) row.passesFilters = true;
  for (std::int32_t c = 0; c < static_cast<std::int32_t>(m_columnStates.size()); ++c) {
    const auto chosen = selections.find(c);
    const bool filtered = chosen != selections.end() && !chosen->second.empty();
    Rocket::Core::Element* button = nullptr;
    if (Rocket::Core::Element* cell = ChildAt(m_headerCells, c)) {
      Rocket::Core::ElementList buttons;
      cell->GetElementsByClassName(buttons, "dataHeaderFilter");
      if (!buttons.empty()) button = buttons.front();
    }
    if (button != nullptr) button->SetClass("filterTick", filtered);
    const bool textHere = c == 0 && !text.empty();
    if (!filtered && !textHere) continue;
    const std::int32_t kind = ColumnKind(c);
    std::vector<qixvDataCell> entries;
    std::vector<qixvFilterValue> ranges;
    if (filtered) {
      entries = CollectEntries(c, true, kind);
      ranges = RangesFor(c, kind);
    }
    for (std::size_t k = 0; k < m_displayedRows.size(); ++k) {
      qixvDisplayedRow& row = m_displayedRows[k];
      if (!row.passesFilters) continue;
      if (filtered) row.passesFilters = CellPassesFilter(entries[k], chosen->second, kind, ranges, now);
      if (row.passesFilters && textHere) row.passesFilters = PassesTextFilter(row.element, text);
    }
  }
  m_source->OnFiltersApplied();
  UpdateRows();
}

// ---------------------------------------------------------------- header events

void qixvDataView::OnHeaderClick(Rocket::Core::Event& event, Rocket::Core::Element* cell)
{
  if (event.GetType() != "click" || m_source == nullptr) return;
  const std::int32_t index = IndexInParent(cell);
  const int button = event.GetParameter<int>("button", -1);
  if (button == 0) {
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
  const std::int32_t index = IndexInParent(button->GetParentNode());
  const std::int32_t kind = ColumnKind(index);
  const std::int32_t x = event.GetParameter<int>("mouse_x", 0);
  const std::int32_t y = event.GetParameter<int>("mouse_y", 0);
  switch (kind) {
    case kFilterInteger:
    case kFilterReal:
      m_filterMenu.ShowRangeFilters(x, y, index, CollectEntries(index, false, kind), m_source->GetFilterValues(index));
      break;
    case kFilterDate:
      m_filterMenu.ShowDateFilters(x, y, index, CollectEntries(index, false, kFilterText));
      break;
    default:
      m_filterMenu.ShowTextFilters(x, y, index, CollectEntries(index, false, kFilterText));
      break;
  }
}
