// The grid's object, markup, columns and widths; rows, sorting, filters and
// paging are in qixvDataViewRows.cpp.
#include "viewer/gui/qixvDataView.h"

#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/StringUtilities.h"
#include "rocket/Core/style/Property.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvElementHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

qixString Pixels(std::int32_t value)
{
  return FormatString("%dpx", value);
}

// Takes the child at `from` out and puts it before the child that was at
// `to` (appends when there was none).
void MoveChild(Rocket::Core::Element* parent, std::int32_t from, std::int32_t to)
{
  Rocket::Core::Element* moved = qixvDataView::ChildAt(parent, from);
  if (moved == nullptr || from == to) return;
  // Looked up while the moved child is still in its old place, because `to` counts places in the
  // order before the move.
  Rocket::Core::Element* before = qixvDataView::ChildAt(parent, to);
  parent->InsertBefore(moved, before);
}

}  // namespace

qixvDataView::qixvDataView() : m_filterMenu(this) {}

Rocket::Core::Element* qixvDataView::ChildAt(Rocket::Core::Element* parent, std::int32_t index)
{
  // An index one past the last child gives null just as a bad one does. Callers hand that null on
  // as the element to insert before, so an insertion behind the last column becomes an append.
  if (parent == nullptr || index < 0 || index >= parent->GetNumChildren()) return nullptr;
  return parent->GetChild(index);
}

std::int32_t qixvDataView::IndexInParent(Rocket::Core::Element* element)
{
  // Header cells and spacers stand in column order, so the result for one of them is also its
  // index into m_columnStates; a null or parentless element gives -1.
  Rocket::Core::Element* parent = element != nullptr ? element->GetParentNode() : nullptr;
  if (parent == nullptr) return -1;
  for (int i = 0; i < parent->GetNumChildren(); ++i)
    if (parent->GetChild(i) == element) return i;
  return -1;
}

qixvDataView::~qixvDataView()
{
  // Leaving the listener list comes first, because OnSourceDetached sets m_source to null.
  if (m_source != nullptr) m_source->RemoveListener(this);
  OnSourceDetached();
  if (m_scratch != nullptr) m_scratch->RemoveReference();
}

std::int32_t qixvDataView::DpToPixels(float dp) const
{
  // Inside a context that context's render interface converts, otherwise the library-wide one. If
  // the chosen one is null, the scaled value is rounded up: 2.1 dp at a scale of 1 takes 3 pixels.
  Rocket::Core::Context* context = m_container != nullptr ? m_container->GetContext() : nullptr;
  Rocket::Core::RenderInterface* render =
      context != nullptr ? context->GetRenderInterface() : Rocket::Core::GetRenderInterface();
  if (render != nullptr) return render->DpToPixels(dp);
  return static_cast<std::int32_t>(std::ceil(dp * Rocket::Core::GetUiScale()));
}

void qixvDataView::UpdateLayout() const
{
  // Brings the layout up to date at once. MeasureCell reads the results of the last layout, so a
  // method that changed cells or their display calls this before it fits columns.
  if (m_container == nullptr) return;
  if (Rocket::Core::ElementDocument* document = m_container->GetOwnerDocument()) document->UpdateLayout();
}

void qixvDataView::LockLayout(bool lock) const
{
  if (m_container == nullptr) return;
  if (Rocket::Core::ElementDocument* document = m_container->GetOwnerDocument()) document->LockLayout(lock);
}

qixString qixvDataView::MarkupTextContent(const qixString& markup)
{
  // Plain ASCII without markup, references or translation keys is its own
  // text (white space alone makes no text element).
  const bool plain = std::all_of(markup.begin(), markup.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != '<' && c != '&' && c != '[';
  });
  // A text such as "Map 3" ends here without touching an element, while a single non-ASCII byte is
  // enough to send the markup on to the parser.
  if (plain) {
    const bool blank = std::all_of(markup.begin(), markup.end(), [](char c) {
      return Rocket::Core::StringUtilities::IsWhitespace(c);
    });
    return blank ? qixString() : markup;
  }
  // Anything else is read as a cell's content would be.
  if (m_scratch == nullptr) {
    // Made on first use and kept for later calls, with a reference that the destructor gives back.
    // If it cannot be made, the markup itself is returned in place of its text.
    m_scratch = Rocket::Core::Factory::InstanceElement(nullptr, "*", "div", Rocket::Core::XMLAttributes());
    if (m_scratch == nullptr) return markup;
  }
  m_scratch->SetInnerRML(markup);
  qixString text = TextContent(m_scratch);
  m_scratch->SetInnerRML("");
  return text;
}

qixString qixvDataView::TextContent(Rocket::Core::Element* element)
{
  if (element == nullptr) return {};
  // A text element is a leaf whose stored text is converted to UTF-8 and has its references
  // decoded. Any other element gives only the texts of its children, in document order with
  // nothing between them, so a bold "a" followed by an italic "b" reads "ab".
  if (const auto* text = dynamic_cast<const Rocket::Core::ElementText*>(element))
    return Rocket::Core::StringUtilities::DecodeRml(Rocket::Core::StringUtilities::ToUTF8(text->GetText()));
  qixString joined;
  for (int i = 0; i < element->GetNumChildren(); ++i) joined += TextContent(element->GetChild(i));
  return joined;
}

// ------------------------------------------------------------------- building

void qixvDataView::Build(Rocket::Core::Element* container, qixvDataSource* source)
{
  if (container == nullptr || source == nullptr) return;
  if (m_container != nullptr) {
    // The rows of the page leave through their source, which unbinds them,
    // before the markup goes.
    if (m_source != nullptr) DropAllRowElements();
    // Must happen while m_source still names the old source. A rebuild over the same source stays
    // in its listener list, and AddListener further down then finds the entry and adds no second
    // one.
    if (m_source != nullptr && m_source != source) m_source->RemoveListener(this);
    OnSourceDetached();
  }
  container->SetInnerRML("");
  // The filter menu's document is made when a filter button first opens it.
  m_menuContext = container->GetContext();
  m_container = container;
  m_header = CreateChildElement(container, "", "dataHeader dataRow", "div");
  m_headerCells = CreateChildElement(m_header, "", "", "div");
  m_spacers = CreateChildElement(m_header, "", "", "div");
  // Set before any header is built, because IsFilterable asks the source for the value ranges of a
  // column.
  m_source = source;
  m_page = 0;
  m_filterMenu.SetFilters({});
  container->SetClass("dataView", true);
  source->AddListener(this);
  if (Rocket::Core::Element* parent = container->GetParentNode())
    AddEventBinding(m_bindings, parent, "scroll", this, false);
  BuildPagingBar();
  m_columnStates.clear();
  const std::vector<qixvDataColumn>& columns = source->GetColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    BuildColumnHeader(columns[i], static_cast<std::int32_t>(i));
    const qixvDataColumn& c = columns[i];
    m_columnStates.push_back({0, 0, true, c.enabled, c.alwaysShown, c.filterKind});
  }
  OnRowsReset();
}

void qixvDataView::BuildPagingBar()
{
  Rocket::Core::Element* parent = m_container->GetParentNode();
  if (parent == nullptr) return;
  // The bar is the container's next sibling and not its child, so emptying the container does not
  // remove it; OnSourceDetached takes it out separately. It starts hidden, and a container without
  // a parent gets no bar.
  m_pagingBar = CreateChildElement(parent, "", "dataPaging", "div", "*", m_container->GetNextSibling());
  m_pagingBar->SetProperty("display", "none");
  Rocket::Core::Element* previous = CreateChildElement(m_pagingBar, "", "dataPagePrev pagingArrow", "div");
  CreateChildElement(m_pagingBar, "", "dataPageText", "span");
  Rocket::Core::Element* next = CreateChildElement(m_pagingBar, "", "dataPageNext pagingArrow", "div");
  AddEventBinding(m_bindings, previous, "click", this, false);
  AddEventBinding(m_bindings, next, "click", this, false);
}

bool qixvDataView::IsFilterable(std::int32_t index, std::int32_t kind) const
{
  // Text and date columns get a filter in any case, the two range kinds only when the source
  // offers ranges. The index goes to the source, so the column must already stand at that place in
  // the source's list.
  if (kind == kFilterNone) return false;
  if (kind == kFilterInteger || kind == kFilterReal)
    return m_source != nullptr && !m_source->GetFilterValues(index).empty();
  return true;
}

void qixvDataView::BuildColumnHeader(const qixvDataColumn& column, std::int32_t index)
{
  // Header cell and spacer go in at the same index of their two parents, which keeps a spacer's
  // position equal to its column's. The order of the cell's children matters as well:
  // SetColumnWidth and FitColumn take the first as the caption, and OnColumnRemoved looks for the
  // filter button in the last.
  Rocket::Core::Element* cell = CreateChildElement(m_headerCells, column.id, "dataHeaderCol dataCell", "div", "*",
                                                   ChildAt(m_headerCells, index));
  Rocket::Core::Element* spacer =
      CreateChildElement(m_spacers, "", "dataHeaderColSpacer", "div", "*", ChildAt(m_spacers, index));
  if (column.captionIsText) {
    CreateButtonElement(cell, "", "dataHeaderColTxt", column.caption, false);
  } else {
    Rocket::Core::Element* caption = CreateChildElement(cell, "", "dataHeaderColTxt", "div");
    caption->SetInnerRML(column.caption);
  }
  CreateChildElement(cell, "", "sortArrow", "div");
  if (IsFilterable(index, column.filterKind)) {
    Rocket::Core::Element* filter = CreateChildElement(cell, "", "dataHeaderFilter", "div");
    filter->SetInnerRML("<div class='arrowDown'></div>");
    AddEventBinding(m_bindings, filter, "click", this, false);
  }
  for (const char* event : {"dragstart", "drag", "dragend", "dblclick"})
    AddEventBinding(m_bindings, spacer, event, this, false);
  AddEventBinding(m_bindings, cell, "click", this, false);
}

// ------------------------------------------------------------ column changes

void qixvDataView::OnColumnInserted(const qixvDataColumn& column, std::int32_t index)
{
  if (m_header == nullptr || m_source == nullptr) return;
  for (std::size_t row = 0; row < m_records.size(); ++row) {
    RowRecord& record = m_records[row];
    // A loaded row with an element on the page keeps its record and gains one cell below. The
    // other records are emptied, since their cells would no longer line up with the columns.
    if (record.loaded && ElementOf(static_cast<std::int32_t>(row)) != nullptr) continue;
    // Read again with the new column when it is next needed.
    record.loaded = false;
    record.cells.clear();
  }
  for (const auto& [row, element] : m_elements) {
    Rocket::Core::Element* before = ChildAt(element, index);
    Rocket::Core::Element* cell =
        CreateChildElement(element, "", index == 0 ? "dataCell dataCellFirstCol" : "dataCell", "div", "*", before);
    // The source has put the column into its list before telling the listeners, so this index
    // already means the new column.
    FillCell(cell, m_source->GetCell(row, index));
    if (index == 0 && before != nullptr) before->SetClass("dataCellFirstCol", false);
    // A page row's record gains the new cell as it shows; its other cells
    // (kept ones among them) stay.
    if (m_records.empty() || !m_records[static_cast<std::size_t>(row)].loaded) continue;
    RowRecord& record = m_records[static_cast<std::size_t>(row)];
    // The clamp turns an index beyond the record's cells into an append.
    const auto at = std::min(static_cast<std::size_t>(std::max(index, 0)), record.cells.size());
    record.cells.insert(record.cells.begin() + static_cast<std::ptrdiff_t>(at), RecordOfCell(cell));
  }
  BuildColumnHeader(column, index);
  // Starts as displayed with width 0. The first FitColumn gives it a real width, or hides it when
  // it is disabled or has neither content nor the always shown flag.
  const qixvColumnState state{0, 0, true, column.enabled, column.alwaysShown, column.filterKind};
  const auto at = std::min(static_cast<std::size_t>(std::max(index, 0)), m_columnStates.size());
  m_columnStates.insert(m_columnStates.begin() + static_cast<std::ptrdiff_t>(at), state);
  // During a suspension the fit is left out; SetUpdatesSuspended(false) fits all columns together
  // at its end.
  if (!m_updatesSuspended) {
    UpdateLayout();
    FitColumn(index);
  }
}

void qixvDataView::OnColumnRemoved(std::int32_t index)
{
  if (m_header == nullptr) return;
  // Records that are emptied or not yet read have no cell at this index and are passed over.
  for (RowRecord& record : m_records)
    if (index >= 0 && static_cast<std::size_t>(index) < record.cells.size())
      record.cells.erase(record.cells.begin() + index);
  for (const auto& [row, element] : m_elements)
    if (Rocket::Core::Element* cell = ChildAt(element, index)) element->RemoveChild(cell);
  Rocket::Core::Element* spacer = ChildAt(m_spacers, index);
  Rocket::Core::Element* cell = ChildAt(m_headerCells, index);
  if (spacer != nullptr) {
    RemoveEventBindings(m_bindings, spacer);
    m_spacers->RemoveChild(spacer);
  }
  if (cell != nullptr) {
    RemoveEventBindings(m_bindings, cell);
    // The last child is the filter button if there is one, else the sort arrow, to which
    // BuildColumnHeader binds nothing. The button has a binding of its own, so clearing the cell's
    // bindings alone would leave it in m_bindings.
    if (Rocket::Core::Element* filter = cell->GetLastChild()) RemoveEventBindings(m_bindings, filter);
    m_headerCells->RemoveChild(cell);
  }
  if (index >= 0 && static_cast<std::size_t>(index) < m_columnStates.size())
    m_columnStates.erase(m_columnStates.begin() + index);
  // Keeps the sort on the same column: with column 1 gone, a sort by column 3 becomes one by
  // column 2. If the sort column itself goes, -1 stands for none.
  if (m_sortColumn == index)
    m_sortColumn = -1;
  else if (m_sortColumn > index)
    --m_sortColumn;
  // The first column gets the width it already has, for the sake of what else SetColumnWidth does:
  // it places all columns anew from the left and sets the container's width, which closes the gap
  // of the removed column.
  if (!m_columnStates.empty())
    SetColumnWidth(0, m_columnStates[0].widestRow, m_columnStates[0].width);
}

void qixvDataView::OnColumnMoved(std::int32_t from, std::int32_t to)
{
  if (m_header == nullptr) return;
  for (const auto& [row, element] : m_elements) MoveChild(element, from, to);
  for (RowRecord& record : m_records) {
    const auto cells = static_cast<std::int32_t>(record.cells.size());
    if (from < 0 || from >= cells) continue;
    CellRecord moved = std::move(record.cells[static_cast<std::size_t>(from)]);
    record.cells.erase(record.cells.begin() + from);
    // `to` counts in the old order, and taking the cell out moves those behind it down by one.
    // Moving 0 to 3 in A B C D therefore inserts at 2 and gives B C A D, the same order MoveChild
    // gives the elements.
    const std::int32_t at = std::clamp(to > from ? to - 1 : to, 0, cells - 1);
    record.cells.insert(record.cells.begin() + at, std::move(moved));
  }
  MoveChild(m_headerCells, from, to);
  MoveChild(m_spacers, from, to);
  const auto count = static_cast<std::int32_t>(m_columnStates.size());
  if (from >= 0 && from < count) {
    // The state travels whole, so the column keeps its width, display state and filter kind at the
    // new index.
    const qixvColumnState moved = m_columnStates[static_cast<std::size_t>(from)];
    m_columnStates.erase(m_columnStates.begin() + from);
    const std::int32_t at = std::clamp(to > from ? to - 1 : to, 0, count - 1);
    m_columnStates.insert(m_columnStates.begin() + at, moved);
  }
  if (!m_updatesSuspended) {
    UpdateLayout();
    FitAllColumns();
  }
}

void qixvDataView::OnSourceDetached()
{
  // A null m_header means that the grid is not built or already detached, so a repeated call does
  // nothing. Nothing below calls the source, because this also runs from the source's destructor,
  // when the deriving window can no longer answer; Build drops the row elements through the source
  // before it comes here.
  if (m_header == nullptr) return;
  RemoveAllEventBindings(m_bindings);
  m_rowCount = 0;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<RowRecord>().swap(m_records);
  std::vector<qixvDisplayedRow>().swap(m_displayedRows);
  m_sourceOrder = true;
  m_pageRows.clear();
  m_elements.clear();
  if (m_pagingBar != nullptr && m_pagingBar->GetParentNode() != nullptr)
    m_pagingBar->GetParentNode()->RemoveChild(m_pagingBar);
  m_pagingBar = nullptr;
  // Header, header cells and spacers are inside the container and go with its markup, so their
  // pointers are cleared below. The null m_header then makes the column and width methods return
  // at once.
  m_container->SetInnerRML("");
  m_container->SetClass("dataView", false);
  m_container->RemoveProperty("width");
  m_header = nullptr;
  m_headerCells = nullptr;
  m_spacers = nullptr;
  m_sortColumn = -1;
  m_source = nullptr;
}

// ---------------------------------------------------------------------- widths

void qixvDataView::SetColumnWidth(std::int32_t index, std::int32_t widestRow, std::int32_t width)
{
  // Stores the width, writes it to the page's rows and the header, then places every column again,
  // since all columns to the right shift. Width 0 hides the column, and a disabled column stays
  // hidden whatever width it is given.
  if (m_header == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_columnStates.size()) return;
  const std::int32_t gap = DpToPixels(kColumnGapDp);
  if (Rocket::Core::Element* parent = m_container->GetParentNode()) parent->SetScrollLeft(0);
  qixvColumnState& state = m_columnStates[static_cast<std::size_t>(index)];
  const bool wasShown = state.displayed && state.enabled;
  const bool displayed = state.enabled && width != 0;
  // Display is written only when the column appears or vanishes. A disabled column given a width
  // other than 0 also counts as a change and is written as "none".
  const bool displayChange = (wasShown && width == 0) || (!wasShown && width != 0);
  state.widestRow = widestRow;
  state.width = width;
  state.displayed = displayed;
  // Holds the layout back while the many properties below are written; the matching release
  // follows once the last column is placed.
  LockLayout(true);
  const qixString widthText = Pixels(width);
  Rocket::Core::Element* headerCell = ChildAt(m_headerCells, index);
  Rocket::Core::Element* spacer = ChildAt(m_spacers, index);
  for (Rocket::Core::Element* row : GetPageRows())
    if (Rocket::Core::Element* cell = ChildAt(row, index)) {
      cell->SetProperty("width", widthText);
      if (displayChange) cell->SetProperty("display", displayed ? "inline-block" : "none");
    }
  if (headerCell != nullptr) {
    headerCell->SetProperty("width", widthText);
    if (Rocket::Core::Element* caption = headerCell->GetFirstChild()) caption->SetProperty("width", widthText);
    if (displayChange) headerCell->SetProperty("display", displayed ? "inline-block" : "none");
  }
  if (spacer != nullptr && displayChange) spacer->SetProperty("display", displayed ? "block" : "none");
  // Hidden columns take no room. With a gap of 4 pixels and widths of 50 and 30, the header cells
  // stand at 0 and 54, the spacers at 53 and 87, and the container becomes 88 wide.
  std::int32_t left = 0;
  for (std::size_t i = 0; i < m_columnStates.size(); ++i) {
    if (!m_columnStates[i].displayed) continue;
    const std::int32_t slot = m_columnStates[i].width + gap;
    if (Rocket::Core::Element* cell = ChildAt(m_headerCells, static_cast<std::int32_t>(i)))
      cell->SetProperty("left", Pixels(left));
    if (Rocket::Core::Element* handle = ChildAt(m_spacers, static_cast<std::int32_t>(i)))
      handle->SetProperty("left", Pixels(left + slot - 1));
    left += slot;
  }
  LockLayout(false);
  m_container->SetProperty("width", Pixels(left));
}

std::int32_t qixvDataView::MeasureCell(Rocket::Core::Element* cell, bool& anyContent, std::int32_t extra) const
{
  // Only the first child is measured: a text by its widest line, another element by its client
  // width. An empty cell gives 0 without `extra`. anyContent is set but never cleared here, so a
  // caller can pass one flag through a whole column; a child with display "none" does not set it.
  Rocket::Core::Element* child = cell != nullptr ? cell->GetFirstChild() : nullptr;
  if (child == nullptr) return 0;
  std::int32_t width = 0;
  if (const auto* text = dynamic_cast<const Rocket::Core::ElementText*>(child)) {
    width = text->GetMaxLineWidth();
    for (const auto& line : text->GetLines()) width = std::max(width, static_cast<std::int32_t>(line.width));
    anyContent = true;
  } else {
    width = static_cast<std::int32_t>(child->GetClientWidth());
    const Rocket::Core::Property* display = child->GetProperty("display");
    if (display == nullptr || display->ToString() != "none") anyContent = true;
  }
  return width + extra;
}

void qixvDataView::FitColumn(std::int32_t index)
{
  if (m_header == nullptr || m_source == nullptr || index < 0 ||
      static_cast<std::size_t>(index) >= m_columnStates.size())
    return;
  // A column that is to appear is first shown and laid out, then measured again in the second
  // round, because its hidden cells give no usable widths. Hiding needs no second round and
  // returns from the first.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::int32_t widest = 0;
    std::int32_t widestRow = 0;
    bool anyContent = false;
    // Only the rows of the current page are measured, so another page can lead to another width.
    // Of equally wide rows the first is kept, and without any width the row stays 0.
    for (std::int32_t row : m_pageRows) {
      const std::int32_t width = MeasureCell(ChildAt(ElementOf(row), index), anyContent, 0);
      if (width > widest) {
        widest = width;
        widestRow = row;
      }
    }
    qixvColumnState& state = m_columnStates[static_cast<std::size_t>(index)];
    const bool shouldShow = state.enabled && (state.alwaysShown || anyContent);
    if (shouldShow != state.displayed && attempt == 0) {
      ShowColumn(index, shouldShow);
      if (!shouldShow) {
        SetColumnWidth(index, widestRow, 0);
        return;
      }
      UpdateLayout();
      continue;
    }
    if (!shouldShow) {
      SetColumnWidth(index, widestRow, 0);
      return;
    }
    const std::int32_t filter = state.filterKind != 0 ? DpToPixels(kFilterButtonDp) : 0;
    const auto& columns = m_source->GetColumns();
    const std::int32_t extra =
        static_cast<std::size_t>(index) < columns.size() ? columns[static_cast<std::size_t>(index)].extraWidth : 0;
    bool captionContent = false;
    Rocket::Core::Element* headerCell = ChildAt(m_headerCells, index);
    Rocket::Core::Element* captionElement = headerCell != nullptr ? headerCell->GetFirstChild() : nullptr;
    const std::int32_t caption = MeasureCell(captionElement, captionContent, filter);
    // The largest need wins. With cells up to 80 pixels, a minimum of 40, a filter allowance of 16
    // with 10 extra, and a caption of 70, the candidates are 80, 40, 26 and 86, so the column
    // becomes 86 wide.
    const std::int32_t width = std::max({widest, DpToPixels(kMinimumWidthDp), filter + extra, caption});
    // A refit that keeps the width (other rows came onto the page) leaves
    // the markup and the horizontal scroll alone.
    if (width == state.width && state.displayed && state.widestRow != -1) {
      // A state whose row is -1, as a drag leaves it, does not get here: its fitted width goes
      // through SetColumnWidth even if it equals the dragged one.
      state.widestRow = widestRow;
      return;
    }
    SetColumnWidth(index, widestRow, width);
    return;
  }
}

void qixvDataView::ShowColumn(std::int32_t index, bool show)
{
  // Switches the display and its flag only; the widths and the places of the other columns stay as
  // they are until SetColumnWidth runs.
  if (m_header == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_columnStates.size()) return;
  for (Rocket::Core::Element* row : GetPageRows())
    if (Rocket::Core::Element* cell = ChildAt(row, index)) cell->SetProperty("display", show ? "inline-block" : "none");
  if (Rocket::Core::Element* cell = ChildAt(m_headerCells, index))
    cell->SetProperty("display", show ? "inline-block" : "none");
  if (Rocket::Core::Element* spacer = ChildAt(m_spacers, index)) spacer->SetProperty("display", show ? "block" : "none");
  m_columnStates[static_cast<std::size_t>(index)].displayed = show;
}

void qixvDataView::FitAllColumns()
{
  // Hidden columns are visited too, since fitting is what brings a column back once its cells have
  // content.
  for (std::size_t i = 0; i < m_columnStates.size(); ++i) FitColumn(static_cast<std::int32_t>(i));
}

void qixvDataView::SetUpdatesSuspended(bool suspend)
{
  // A repeated call with the same value is dropped, so that every lock of the layout is matched by
  // exactly one release.
  if (suspend == m_updatesSuspended) return;
  m_updatesSuspended = suspend;
  LockLayout(suspend);
  if (suspend) return;
  // The order counts: the page gets its rows first, then the layout runs, and only then can
  // FitAllColumns measure the cells.
  UpdatePage(false);
  UpdateLayout();
  FitAllColumns();
}

void qixvDataView::SetHorizontalOffset(float x)
{
  if (x == m_lastScrollX || m_container == nullptr) return;
  // The cast drops the fraction, so an offset of 12.7 becomes -12px.
  const qixString left = Pixels(-static_cast<std::int32_t>(x));
  m_container->SetProperty("left", left);
  if (m_header != nullptr) m_header->SetProperty("left", left);
  m_lastScrollX = x;
}

// ---------------------------------------------------------------------- events

void qixvDataView::OnSpacerEvent(Rocket::Core::Event& event, Rocket::Core::Element* spacer)
{
  const std::int32_t index = IndexInParent(spacer);
  const Rocket::Core::String& type = event.GetType();
  const std::int32_t x = event.GetParameter<int>("mouse_x", 0);
  const std::int32_t y = event.GetParameter<int>("mouse_y", 0);
  if (type == "dblclick") {
    // Button 0 is the left one; an event without the parameter reads as -1 and does nothing.
    if (event.GetParameter<int>("button", -1) == 0) FitColumn(index);
  } else if (type == "dragstart") {
    m_dragX = x;
    m_dragY = y;
  } else if (type == "drag" && index >= 0 && static_cast<std::size_t>(index) < m_columnStates.size()) {
    const std::int32_t dx = x - m_dragX;
    // Returning before m_dragX is updated lets small moves add up. With a dead zone of 2, a move
    // of 2 pixels changes nothing, and one pixel more then applies all 3.
    if (std::abs(dx) <= kDragDeadZone) return;
    const std::int32_t width =
        std::max(m_columnStates[static_cast<std::size_t>(index)].width + dx, DpToPixels(kMinimumWidthDp));
    SetColumnWidth(index, -1, width);
    UpdateLayout();
    SetHorizontalOffset(m_container->GetScrollLeft());
    m_dragX = x;
    m_dragY = y;
  }
}

void qixvDataView::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  if (current == nullptr) return;
  if (current->IsClassSet("dataHeaderColSpacer")) {
    OnSpacerEvent(event, current);
  } else if (event.GetType() == "scroll" && m_container != nullptr && current == m_container->GetParentNode()) {
    // The layout is brought up to date first, so that the scroll position read next belongs to the
    // current content.
    if (Rocket::Core::ElementDocument* document = current->GetOwnerDocument()) document->UpdateLayout();
    SetHorizontalOffset(current->GetScrollLeft());
  } else if (current->IsClassSet("dataHeaderCol")) {
    OnHeaderClick(event, current);
  } else if (current->IsClassSet("dataHeaderFilter")) {
    OnFilterButton(event, current);
  } else if (current->IsClassSet("pagingArrow")) {
    const std::int32_t step = current->IsClassSet("dataPageNext") ? 1 : -1;
    // At the first or last page the clamp gives back the current page, and the rows are not built
    // again. With no pages at all the upper bound is 0 instead of -1, which keeps the range valid.
    const std::int32_t page = std::clamp(m_page + step, 0, std::max(GetPageCount() - 1, 0));
    if (page != m_page) {
      m_page = page;
      UpdateRows();
    }
  }
  // Keeps a click on the filter button from rising to the header cell around it, which is bound to
  // "click" as well and would handle it as a header click.
  event.StopPropagation();
}
