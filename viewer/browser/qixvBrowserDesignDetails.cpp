/*
 * Feeds a data grid with the browser's entries, one row per entry, and keeps its columns in step
 * with the metadata fields met so far. Begin builds an empty grid and suspends its updates,
 * CreateEntryElement appends rows, and AfterBuild lets the updates run. The grid reads cells back
 * through GetRow and reports row elements through OnRowCreated and OnRowRemoved, where the browser
 * binds and releases them. Later metadata goes through OnMetadata, which may add columns before it
 * reports changed rows. Two lists are shared: grid row i is m_rows[i], and column i + 2 is
 * m_fields[i].
 */
#include "viewer/browser/qixvBrowserDesignDetails.h"

#include "foundation/qixTextCodecs.h"
#include "foundation/qixUnits.h"
#include "rocket/Core/Element.h"
#include "viewer/browser/qixvBrowser.h"

#include <algorithm>
#include <cmath>

using Rocket::Core::Element;

namespace {

// An attribute value taken from outside text.
qixString AttributeText(const qixString& text) { return EscapeQuotes(EscapeXmlText(text)); }

}  // namespace

qixvBrowserDesignDetails::qixvBrowserDesignDetails(qixvBrowser* browser, const qixString& thumbnailType,
                                                   qixSettingsManager* settings)
    : qixvBrowserDesign(browser, thumbnailType, settings), qixvDataSource("browser")
{
}

qixvBrowserDesignDetails::~qixvBrowserDesignDetails()
{
  // The rows leave the grid through OnRowRemoved while this source is
  // whole: the browser drops its bindings of their elements (the row's
  // click, the frame's "change" of its check box) before the grid's
  // markup goes and the UI library releases it.
  m_rows.clear();
  if (m_grid) NotifyRowsReset();
  if (m_grid && m_suspended) m_grid->SetUpdatesSuspended(false);
  m_grid.reset();
}

std::int32_t qixvBrowserDesignDetails::ColumnKind(qixMetadataFormat format)
{
  switch (static_cast<int>(format)) {
    case 1:
    case 4:
    case 10:
    case 11: return 2;
    case 2: return 3;
    case 3:
    case 5: return 4;
    default: return 1;
  }
}

// A bucket's value is its lower bound; the upper end appears only in the caption, taken from the
// next entry, so the bounds must stay in ascending order. For format 10, "small" starts at
// 104857600 and its caption runs to 629145600, while the last bucket has no next entry and reads
// "> " plus its own bound.
std::vector<qixvFilterValue> qixvBrowserDesignDetails::Buckets(qixMetadataFormat format)
{
  struct Bound {
    const char* id;
    std::int64_t value;
    const char* key;
  };
  std::vector<Bound> bounds;
  const bool sizes = static_cast<int>(format) == 10;
  if (sizes) {
    bounds = {{"tiny", 0, "FilterNumericTiny"},
              {"small", 104857600, "FilterNumericSmall"},
              {"medium", 629145600, "FilterNumericMedium"},
              {"large", 1363148800, "FilterNumericLarge"},
              {"huge", 4294967296LL, "FilterNumericHuge"},
              {"gigantic", 10737418240LL, "FilterNumericGigantic"}};
  } else if (static_cast<int>(format) == 11) {
    bounds = {{"small", 0, "FilterNumericSmall"},
              {"medium", 5000000, "FilterNumericMedium"},
              {"large", 20000000, "FilterNumericLarge"}};
  }
  const auto text = [&](std::int64_t value) {
    return sizes ? FormatByteSize(static_cast<std::uint64_t>(value))
                 : FormatLength(static_cast<int>(value), "", true);
  };
  std::vector<qixvFilterValue> buckets;
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    const qixString range = i + 1 < bounds.size() ? text(bounds[i].value) + " - " + text(bounds[i + 1].value)
                                                   : "> " + text(bounds[i].value);
    // Bounds that fit go in as 32-bit values, larger ones as 64-bit: 1363148800 is stored narrow,
    // 4294967296 would lose its upper half and is stored wide.
    const qixVariant bound = bounds[i].value > 0x7fffffff ? qixVariant(bounds[i].value)
                                                          : qixVariant(static_cast<std::int32_t>(bounds[i].value));
    buckets.push_back({bounds[i].id, "[" + qixString(bounds[i].key) + "|" + range + "]", bound});
  }
  return buckets;
}

bool qixvBrowserDesignDetails::ColumnVisible(const qixString& key) const
{
  qixvBrowser* browser = GetBrowser();
  return browser != nullptr ? browser->GetToolbar().GetSortMenu().IsColumnVisible(key)
                            : DefaultBrowserColumns().Get(key);
}

void qixvBrowserDesignDetails::Begin(Element* container, bool)
{
  // A suspended grid means the previous build never reached AfterBuild; it is resumed before it is
  // destroyed.
  if (m_grid && m_suspended) m_grid->SetUpdatesSuspended(false);
  m_suspended = false;
  m_grid.reset();
  m_rows.clear();
  NotifyRowsReset();
  if (container == nullptr) return;
  container->SetScrollTop(0);
  m_grid = std::make_unique<qixvDataView>();
  m_grid->Build(container, this);
  m_grid->SetPageSize(GetPerPage());
  m_grid->SetUpdatesSuspended(true);
  m_suspended = true;
  // The columns outlive a build, since m_fields is not cleared here, so only a first build has to
  // create them.
  if (GetColumns().empty()) RebuildColumns();
}

void qixvBrowserDesignDetails::AfterBuild(Element*)
{
  if (m_grid && m_suspended) {
    m_grid->SetUpdatesSuspended(false);
    m_suspended = false;
  }
}

// Compares by Id and only ever appends, so a field keeps its position, and with it its column
// index, for the life of the design.
bool qixvBrowserDesignDetails::MergeKnown(const std::vector<qixMetadataDisplayItem>& fields)
{
  bool appended = false;
  for (const qixMetadataDisplayItem& field : fields) {
    if (std::any_of(m_fields.begin(), m_fields.end(), [&](const qixMetadataDisplayItem& f) { return f.Id == field.Id; }))
      continue;
    m_fields.push_back(field);
    appended = true;
  }
  return appended;
}

// Builds the whole list anew: the two fixed columns first, then m_fields in order. GetFilterValues
// and UpdateColumnVisibility count on exactly two columns before the metadata, so another fixed
// column would mean changing the 2 in both.
void qixvBrowserDesignDetails::RebuildColumns()
{
  std::vector<qixvDataColumn> columns;
  qixvDataColumn icon;
  icon.id = "icon";
  icon.filterKind = 1;
  icon.alwaysShown = true;
  // The scan image's room beside the check box (the grid fits columns to
  // text, not to pictures).
  icon.extraWidth = static_cast<std::int32_t>(DpToPixels(48));
  // Metadata never changes the check box, scan image or name: their cells
  // stay, and with them the box's state and the browser's hold on it.
  icon.keepCellsOnChange = true;
  columns.push_back(icon);
  qixvDataColumn name;
  name.id = "name";
  name.caption = "[Name]";
  name.filterKind = 1;
  name.alwaysShown = true;
  name.keepCellsOnChange = true;
  columns.push_back(name);
  for (const qixMetadataDisplayItem& field : m_fields) {
    qixvDataColumn column;
    column.id = field.ColumnKey;
    column.caption = field.LabelKey;
    column.filterKind = ColumnKind(field.Format);
    column.enabled = ColumnVisible(field.ColumnKey);
    columns.push_back(column);
  }
  SetColumns(columns);
}

// The entry is stored and the columns are brought up to date before the insert is reported,
// because the grid gets the row's content from GetRow, which reads both. The result is null when
// there is no grid.
Element* qixvBrowserDesignDetails::CreateEntryElement(Element*, const qixvBrowserGroup&, const qixvBrowserEntry& entry)
{
  m_rows.push_back(entry);
  const bool appended = MergeKnown(entry.Metadata);
  if (appended || GetColumns().size() <= 2) {
    // The sort menu learns the new fields before RebuildColumns, which asks it through
    // ColumnVisible whether each column is enabled.
    if (appended && GetBrowser() != nullptr) GetBrowser()->GetToolbar().GetSortMenu().SetFields(m_fields);
    RebuildColumns();
  }
  const auto index = static_cast<std::int32_t>(m_rows.size()) - 1;
  NotifyRowsInserted(index, 1);
  return m_grid ? m_grid->GetRowElement(index) : nullptr;
}

// Merges late results into the rows. The path is the part of a result key before '|', or the whole
// key without one, and it is compared with the part of a row's Path after the first ':'. So the
// key "c:/a.stl|x" finds the row "file:c:/a.stl"; later colons belong to the path.
void qixvBrowserDesignDetails::OnMetadata(const qixvMetadataResults& results)
{
  bool appended = false;
  std::vector<std::int32_t> changed;
  for (const auto& [key, fields] : results) {
    const std::size_t bar = key.find('|');
    const qixString path = bar == qixString::npos ? key : qixString(key.substr(0, bar));
    // MergeKnown stands on the left so that it runs for every result; the other way round, the
    // first appended field would short-circuit the rest.
    appended = MergeKnown(fields) || appended;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
      const qixString& id = m_rows[i].Path;
      const std::size_t colon = id.find(':');
      if (colon == qixString::npos || id.substr(colon + 1) != path) continue;
      for (const qixMetadataDisplayItem& field : fields) {
        // A field the row already has takes over only the new Value; its label, format and column
        // key stay as they were.
        auto same = std::find_if(m_rows[i].Metadata.begin(), m_rows[i].Metadata.end(),
                                 [&](const qixMetadataDisplayItem& f) { return f.Id == field.Id; });
        if (same != m_rows[i].Metadata.end())
          same->Value = field.Value;
        else
          m_rows[i].Metadata.push_back(field);
      }
      changed.push_back(static_cast<std::int32_t>(i));
      break;
    }
  }
  // Columns come before the row notifications below, so that rows read again through GetRow
  // already have cells for the new fields.
  if (appended) {
    if (GetBrowser() != nullptr) GetBrowser()->GetToolbar().GetSortMenu().SetFields(m_fields);
    RebuildColumns();
  }
  for (std::int32_t row : changed) NotifyRowsChanged(row, 1);
}

// Gives one cell per column, in column order, and an empty row for an index out of range. A cell's
// text is markup and therefore escaped, while its value holds the plain data.
qixvDataRow qixvBrowserDesignDetails::GetRow(std::int32_t index)
{
  qixvDataRow row;
  if (index < 0 || index >= static_cast<std::int32_t>(m_rows.size())) return row;
  const qixvBrowserEntry& entry = m_rows[static_cast<std::size_t>(index)];
  for (const qixvDataColumn& column : GetColumns()) {
    qixvDataCell cell;
    if (column.id == "icon") {
      cell.text = qixString("<input type='checkbox' id='bdcheckbox' class='bdcheckbox browserCheckbox' ") +
                  (entry.IsFolder ? "disabled" : "") + "></input>";
      if (entry.IsFolder)
        cell.text += "<div class='dataViewScanIcon " + AttributeText(entry.Image) + "'></div>";
      else
        cell.text += "<img class='dataViewScanIcon dataViewScanImg' src='" + AttributeText(MakeThumbnailSource(entry.Image)) +
                     "'></img>";
      cell.value = qixVariant(entry.Image);
    } else if (column.id == "name") {
      cell.text = "<span class='bddcolname'>" + EscapeXmlText(entry.Name) + "</span>";
      cell.value = qixVariant(entry.Name);
    } else {
      // An entry without this field still gets its empty cell, which keeps the cells after it
      // under their own columns.
      const qixMetadataDisplayItem* field = FindEntryMetadata(entry, column.id);
      if (field != nullptr) {
        try {
          cell.text = EscapeXmlText(field->FormatValue());
          cell.value = qixVariant(field->FormatRaw());
        } catch (const qixException&) {
          // FormatRaw may throw after the text was set, so the text is cleared to leave the cell
          // empty in both cases.
          cell.text.clear();
        }
      }
    }
    row.cells.push_back(cell);
  }
  row.priority = entry.IsFolder ? 1 : 0;
  return row;
}

// The element takes the entry's Path as its id and gets its click binding here, so a row has
// neither until the grid has created its element.
void qixvBrowserDesignDetails::OnRowCreated(std::int32_t row, Element* element)
{
  if (element == nullptr || row < 0 || row >= static_cast<std::int32_t>(m_rows.size())) return;
  element->SetId(m_rows[static_cast<std::size_t>(row)].Path);
  element->SetClass("bdentry", true);
  element->SetClass(m_rows[static_cast<std::size_t>(row)].IsFolder ? "bdfolder" : "clonable", true);
  if (GetBrowser() != nullptr) {
    GetBrowser()->AddEntryBinding(element, "click");
    GetBrowser()->RebuildCheckBoxes();
  }
}

void qixvBrowserDesignDetails::OnRowRemoved(std::int32_t, Element* element)
{
  if (GetBrowser() != nullptr) GetBrowser()->ReleaseEntryElement(element);
}

// Columns 0 and 1 are the check box and the name and have no buckets; column 2 maps to
// m_fields[0].
std::vector<qixvFilterValue> qixvBrowserDesignDetails::GetFilterValues(std::int32_t column)
{
  if (column < 2 || column - 2 >= static_cast<std::int32_t>(m_fields.size())) return {};
  return Buckets(m_fields[static_cast<std::size_t>(column - 2)].Format);
}

// The pagination is reset only when the count differs from the current total, so a repeated report
// of the same count changes nothing.
void qixvBrowserDesignDetails::OnVisibleRowCount(std::int32_t count)
{
  if (static_cast<std::uint64_t>(count) != GetTotal()) ResetPagination(static_cast<std::uint64_t>(count), false);
}

// The text is stored first because the grid fetches it through GetFilterText. The menu's present
// selections are passed in again, so the text filter adds to them instead of replacing them.
bool qixvBrowserDesignDetails::Filter(const qixString& text)
{
  m_filterText = text;
  if (m_grid) m_grid->ApplyFilters(m_grid->GetFilterMenu().GetSelections());
  return true;
}

bool qixvBrowserDesignDetails::SortChanged() { return m_grid && m_grid->TakeSortChangedByUser(); }

qixString qixvBrowserDesignDetails::GetSort(bool& ascending) const
{
  ascending = m_grid ? m_grid->IsSortAscending() : true;
  return m_grid ? m_grid->GetSortColumnId() : qixString();
}

// The indicator is touched only when column or direction differs from what the grid shows.
void qixvBrowserDesignDetails::SetSort(const qixString& column, bool ascending)
{
  if (m_grid && (m_grid->GetSortColumnId() != column || m_grid->IsSortAscending() != ascending))
    m_grid->SetSortIndicator(column, ascending);
}

// The grid moves only for a page it is not already on; the base class is told in either case.
void qixvBrowserDesignDetails::GoToPage(std::int32_t page)
{
  if (m_grid && page != m_grid->GetPage()) {
    m_grid->SetPage(page);
    m_grid->UpdateRows();
  }
  qixvBrowserDesign::GoToPage(page);
}

// An empty key applies the choice to all metadata columns. The loop starts at 2 because the check
// box and name columns are always shown.
void qixvBrowserDesignDetails::UpdateColumnVisibility(const qixString& columnKey)
{
  if (m_grid) {
    const std::vector<qixvDataColumn>& columns = GetColumns();
    for (std::size_t i = 2; i < columns.size(); ++i) {
      if (!columnKey.empty() && columns[i].id != columnKey) continue;
      m_grid->ShowColumn(static_cast<std::int32_t>(i), ColumnVisible(columns[i].id));
    }
  }
  // Refreshes the enabled flags in the column list as well, even when there is no grid.
  RebuildColumns();
}

Element* qixvBrowserDesignDetails::FindEntryElement(const qixString& id)
{
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].Path == id) return m_grid ? m_grid->GetRowElement(static_cast<std::int32_t>(i)) : nullptr;
  return nullptr;
}

// Only the row's name is lowered, so the text must arrive in lower case. An empty text matches
// every row that has a name element.
bool qixvBrowserDesignDetails::Matches(Element* element, const qixString& text)
{
  if (element == nullptr) return false;
  Rocket::Core::ElementList names;
  element->GetElementsByClassName(names, "bddcolname");
  if (names.empty()) return false;
  qixString name = qixvDataView::TextContent(names.front());
  MakeLower(name);
  return name.find(text) != qixString::npos;
}
