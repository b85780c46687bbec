// The count model's rows as the grid reads them, its user columns and
// their settings text, and the CSV export.
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixFilename.h"
#include "foundation/qixGuid.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixStringHelpers.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUnits.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/tools/qixvCountModel.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Spelled as UTF-8 bytes, so the character does not depend on the encoding the compiler assumes
// for this source.
const char* const kSquared = "\xC2\xB2";  // "²"

// The sum of the counts of the classes selected by the digits from `first`
// on, in class order; a digit past the end selects nothing.
std::int32_t SumSelected(const qixvCountRow& row, const qixString& digits, std::size_t first)
{
  std::int32_t sum = 0;
  std::size_t position = first;
  for (const qixvCountClass& c : GetCountClasses()) {
    // Digit k belongs to the k-th entry of GetCountClasses, whatever its id: "101000" with red 3,
    // blue 5 and green 2 gives 3 + 2 = 5. Marks of a class outside that table add nothing.
    if (position < digits.size() && digits[position] == '1') sum += row.GetCount(c.id);
    ++position;
  }
  return sum;
}

void ReplaceEvery(qixString& text, const qixString& what)
{
  // Searches until no match is left, so `what` must not be empty: an empty string is found at 0
  // forever and erases nothing. "a####b" without "###" becomes "a#b".
  for (std::size_t at = text.find(what); at != qixString::npos; at = text.find(what)) text.erase(at, what.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

std::int32_t qixvCountModel::GetRowCount()
{
  // The uncategorised row comes last, so its index is also the number of rows before it.
  return UncategorisedIndex() + (m_uncategorised.HasMarks() ? 1 : 0);
}

// The pointer leads into the model's own rows; adding or removing a row can invalidate it, so use
// it at once and do not keep it.
const qixvCountRow* qixvCountModel::GetVisibleRow(std::int32_t index) const
{
  if (index < 0) return nullptr;
  const auto containers = static_cast<std::int32_t>(m_containerRows.size());
  if (index < containers) return &m_containerRows[static_cast<std::size_t>(index)];
  if (index < containers + GridCount()) return &m_gridRows[static_cast<std::size_t>(index - containers)];
  if (index == UncategorisedIndex() && m_uncategorised.HasMarks()) return &m_uncategorised;
  return nullptr;
}

// An empty result means "area unknown" and is distinct from 0.0, which the uncategorised row gets;
// ComputedCell shows the first as an empty cell and the second as "0".
std::optional<double> qixvCountModel::GetRowArea(std::int32_t index) const
{
  const auto containers = static_cast<std::int32_t>(m_containerRows.size());
  if (index >= 0 && index < containers) {
    const qixvState* state = m_containerRows[static_cast<std::size_t>(index)].annotation;
    if (state == nullptr || state->GetAnnotation() == nullptr) return std::nullopt;
    return GetContainerAreaMm2(*state->GetAnnotation());
  }
  if (index >= containers && index < containers + GridCount()) {
    // Held as a double because the square overflows 32 bits: a side of 500,000 nm gives 2.5e11
    // nm², and divided by 1e12 that is 0.25 mm².
    const double side = m_scope.cellSizeNm;
    return side * side / 1e12;
  }
  return 0.0;
}

const qixvCountRow* qixvCountModel::FindContainerRow(const qixvState* container) const
{
  // The map stores positions, not pointers, so it must be brought up to date whenever a container
  // row is erased or moved; a stale position would return another container's row.
  const auto known = m_containerIndex.find(container);
  return known != m_containerIndex.end() ? &m_containerRows[known->second] : nullptr;
}

qixString qixvCountModel::FormatRatio(double value)
{
  return FormatDecimal(static_cast<float>(value));
}

qixString qixvCountModel::FormatDensity(double perMm2)
{
  qixString number = FormatString("%.3f", perMm2);
  // Zeros go only while a decimal separator is present, so 100.000 stops at "100." and keeps its
  // own zeros; the separator goes next. 12.500 becomes "12.5". A comma is accepted too, as printf
  // may follow the locale.
  while ((number.find('.') != qixString::npos || number.find(',') != qixString::npos) && !number.empty() &&
         number.back() == '0')
    number.pop_back();
  if (!number.empty() && (number.back() == '.' || number.back() == ',')) number.pop_back();
  return number + "/mm" + kSquared;
}

qixvDataCell qixvCountModel::ComputedCell(const qixString& kind, const qixvCountRow& row,
                                          std::optional<double> area) const
{
  // The digits are split in half, numerator first. "ratio110000001000" with red 3, blue 5 and
  // green 4 gives (3 + 5) / 4 = 2.
  if (StartsWithNoCase(kind, "ratio")) {
    const qixString digits = kind.substr(5);
    const std::int32_t n = SumSelected(row, digits, 0);
    const std::int32_t d = SumSelected(row, digits, digits.size() / 2);
    // Without counts in the denominator the cell shows the plain numerator sum, which avoids a
    // division by zero.
    const double value = d != 0 ? static_cast<double>(n) / d : static_cast<double>(n);
    return {FormatRatio(value), qixVariant(value)};
  }
  if (StartsWithNoCase(kind, "density")) {
    // No physical resolution: no area, so no density either.
    if (!area) return {};
    const std::int32_t s = SumSelected(row, kind.substr(7), 0);
    // Catches the uncategorised row, whose area is 0, before the division. Otherwise 6 marks on
    // 0.5 mm² give 12, shown as "12/mm²".
    if (s == 0 || *area == 0.0) return {"0", qixVariant(std::int32_t{0})};
    const double density = s / *area;
    return {FormatDensity(density), qixVariant(density)};
  }
  return {};
}

qixvDataRow qixvCountModel::GetRow(std::int32_t index)
{
  qixvDataRow out;
  const qixvCountRow* row = GetVisibleRow(index);
  if (row == nullptr) return out;
  const bool container = index < static_cast<std::int32_t>(m_containerRows.size());
  const std::optional<double> area = GetRowArea(index);
  // One cell is pushed for each column, even an empty one, because cells are matched to columns by
  // position.
  for (const qixvDataColumn& column : GetColumns()) {
    qixvDataCell cell;
    if (column.id == "area") {
      cell = {container ? EscapeXmlText(row->name) : row->name, qixVariant(qixString())};
    } else if (column.id == "new") {
      // A row with marks offers to delete them: the close element's parent
      // names the row (GetRowMarks).
      if (row->HasMarks())
        cell.text = FormatString("<span id=\"%s\" class=\"ceRow\"><span class=\"ceClose\">\u00d7</span></span>",
                                 EscapeXmlText(RowKey(index)).c_str());
    } else if (column.id.rfind("count", 0) == 0 && !IsUserColumn(column)) {
      std::int32_t count = 0;
      for (const qixvCountClass& c : GetCountClasses())
        if (column.id == c.columnId) count = row->GetCount(c.id);
      cell = {FormatString("%d", count), qixVariant(count)};
    } else {
      // An id with fewer than three parts yields an empty kind, for which ComputedCell returns an
      // empty cell.
      const std::vector<qixString> parts = SplitColumnId(column.id);
      cell = ComputedCell(parts.size() >= 3 ? parts[2] : qixString(), *row, area);
    }
    out.cells.push_back(std::move(cell));
  }
  return out;
}

qixString qixvCountModel::RowKey(std::int32_t index) const
{
  const qixvCountRow* row = GetVisibleRow(index);
  if (row == nullptr) return {};
  if (index < static_cast<std::int32_t>(m_containerRows.size()))
    return FormatString("%p", static_cast<const void*>(row->annotation));
  // Compares addresses, not names: GetVisibleRow hands out the member itself for the uncategorised
  // row.
  return row == &m_uncategorised ? qixString("uncategorised") : row->name;
}

std::vector<qixvState*> qixvCountModel::GetRowMarks(const qixString& rowKey) const
{
  std::vector<qixvState*> marks;
  const qixvCountRow* row = nullptr;
  // Keys are compared as printed text, so a key from a row that has since gone matches nothing and
  // no pointer is rebuilt from it. The format must stay the same as in RowKey.
  for (const qixvCountRow& r : m_containerRows)
    if (FormatString("%p", static_cast<const void*>(r.annotation)) == rowKey) row = &r;
  if (row == nullptr)
    for (const qixvCountRow& r : m_gridRows)
      if (r.name == rowKey) row = &r;
  if (row == nullptr && rowKey == "uncategorised") row = &m_uncategorised;
  if (row != nullptr)
    for (const auto& [mark, classId] : row->GetMarks()) marks.push_back(mark);
  // A separate list, so the caller can delete these marks while the rows drop them.
  return marks;
}

// ---------------------------------------------------------------------------
// Columns

bool qixvCountModel::IsUserColumn(const qixvDataColumn& column) { return column.id.find('|') != qixString::npos; }

std::vector<qixString> qixvCountModel::SplitColumnId(const qixString& id)
{
  std::vector<qixString> parts;
  std::size_t start = 0;
  // `start` may equal the size after a trailing bar; substr then gives an empty part, which is
  // skipped, and the loop ends. "a||b|" gives "a" and "b".
  while (start <= id.size()) {
    const std::size_t bar = id.find('|', start);
    const qixString part = id.substr(start, bar == qixString::npos ? qixString::npos : bar - start);
    if (!part.empty()) parts.push_back(part);
    if (bar == qixString::npos) break;
    start = bar + 1;
  }
  return parts;
}

qixString qixvCountModel::CleanCaption(const qixString& caption)
{
  qixString clean = caption;
  // Bars go first, since removing one can form a new separator: "#|##" turns into "###", which the
  // next step then removes.
  ReplaceEvery(clean, "|");
  ReplaceEvery(clean, "###");
  return clean;
}

qixvDataColumn qixvCountModel::MakeUserColumn(const qixString& guid, const qixString& caption,
                                              const qixString& kind) const
{
  // The kind is cleaned like the caption; a stray bar in either would shift the parts that
  // SplitColumnId returns.
  const qixString cleanCaption = CleanCaption(caption), cleanKind = CleanCaption(kind);
  return {FormatString("%s|%s|%s", guid.c_str(), cleanCaption.c_str(), cleanKind.c_str()), cleanCaption, true, 0, 0,
          true, false, true};
}

void qixvCountModel::LoadColumns()
{
  const qixString stored = m_settings.GetSettingByName(kSettingsSection, "columns", qixVariant(qixString())).GetString();
  std::size_t start = 0;
  while (start < stored.size()) {
    const std::size_t end = stored.find("###", start);
    const qixString piece = stored.substr(start, end == qixString::npos ? qixString::npos : end - start);
    // Skips the three characters of the separator. A last piece without one is still read, and the
    // final "###" that SaveColumns writes leaves no empty piece behind.
    start = end == qixString::npos ? stored.size() : end + 3;
    const std::vector<qixString> parts = SplitColumnId(piece);
    // Anything but a caption and a kind is passed over, so one damaged entry does not stop the
    // rest from loading.
    if (parts.size() != 2) continue;
    // The guid is not stored, so a column's id differs from one load to the next and must not be
    // kept in settings.
    InsertColumn(MakeUserColumn(qixGuid(true).ToString(), parts[0], parts[1]), "new");
  }
}

void qixvCountModel::SaveColumns()
{
  qixString text;
  for (const qixvDataColumn& column : GetColumns()) {
    if (!IsUserColumn(column)) continue;
    const std::vector<qixString> parts = SplitColumnId(column.id);
    // For example "R/G|ratio100000001000###". Column order is the stored order, which LoadColumns
    // restores by inserting each one before "new".
    text += CleanCaption(column.caption) + "|" + CleanCaption(parts.size() >= 3 ? parts[2] : qixString()) + "###";
  }
  m_settings.SetSettingByName(kSettingsSection, "columns", qixVariant(text));
}

void qixvCountModel::OnColumnEdited(const qixString& caption, const qixString& kind, std::int32_t index)
{
  if (index != 0) {
    std::vector<qixvDataColumn> columns = GetColumns();
    if (index < 0 || index >= static_cast<std::int32_t>(columns.size()) ||
        !IsUserColumn(columns[static_cast<std::size_t>(index)]))
      return;
    qixvDataColumn& column = columns[static_cast<std::size_t>(index)];
    const std::vector<qixString> parts = SplitColumnId(column.id);
    // Keeps the guid of the edited column; the rest of the id changes with caption and kind. The
    // edit is made on a copy of the list and takes effect with SetColumns.
    column = MakeUserColumn(parts.empty() ? qixGuid(true).ToString() : parts[0], caption, kind);
    SetColumns(columns);
  } else {
    InsertColumn(MakeUserColumn(qixGuid(true).ToString(), caption, kind), "new");
  }
  SaveColumns();
}

void qixvCountModel::RemoveUserColumn(std::int32_t index)
{
  if (index < 0 || index >= GetColumnCount()) return;
  // Copied, so that the id passed to RemoveColumn does not refer to the element being removed.
  const qixvDataColumn column = GetColumns()[static_cast<std::size_t>(index)];
  if (!IsUserColumn(column)) return;
  RemoveColumn(column.id);
  SaveColumns();
}

// ---------------------------------------------------------------------------
// CSV

qixString qixvCountModel::BuildCsv() const
{
  // The classes are gathered over all exported rows before any line is written, so the header and
  // every line have the same fields in ascending class id.
  std::set<std::int32_t> classes;
  for (const qixvCountRow& row : m_containerRows) row.CollectClasses(classes);
  if (IsGridMode())
    for (const qixvCountRow& row : m_gridRows) row.CollectClasses(classes);
  m_uncategorised.CollectClasses(classes);
  qixString names;
  for (const std::int32_t c : classes) names += (names.empty() ? "" : ",") + GetCountClassCsvName(c);
  qixString text = m_languages.TranslateText(
      FormatString("[CountExportContainer],[CountExportArea] (mm%s),%s\n", kSquared, names.c_str()), "", "");
  for (const qixvCountRow& row : m_containerRows) text += row.FormatCsvLine(row.name, row.annotation, false, 0, classes);
  if (IsGridMode()) {
    const double side = m_scope.cellSizeNm;
    for (const qixvCountRow& row : m_gridRows)
      text += row.FormatCsvLine(row.name, nullptr, side > 0, side * side / 1e12, classes);
  }
  // Rows without marks add no text, so this needs no check. As a mark counts in each container
  // around it, a column's total can exceed the number of marks.
  text += m_uncategorised.FormatCsvLine(m_uncategorised.name, nullptr, false, 0, classes);
  return text;
}

void qixvCountModel::ExportCsv(const qixString& path) const
{
  const qixString text = "\xEF\xBB\xBF" + BuildCsv();
  // Written beside the target first: a failure never leaves half a file
  // under the chosen name.
  const qixFilename target(path);
  // Beside the target, so the rename stays within one volume; the guid keeps two exports from
  // sharing a name.
  const qixFilename temporary(path + ".part-" + qixGuid(true).ToString());
  try {
    qixSimpleFile file(temporary, FileWrite);
    file.WriteString(text, "count CSV");
    file.SetEof();
    // Closed inside the try, so an error on closing also deletes the temporary file, and before
    // the rename, which Windows can refuse for an open file.
    file.Close();
  } catch (...) {
    temporary.Delete();
    throw;
  }
  // rename replaces the target in one step (qixFilename::MoveTo never
  // replaces).
  std::error_code error;
  // The error_code form does not throw on a failed rename, which leaves room to delete the
  // temporary file and report the path.
  std::filesystem::rename(std::filesystem::path(temporary.c_str()), std::filesystem::path(target.c_str()), error);
  if (error) {
    temporary.Delete();
    throw qixException(1, "Cannot write " + path + ": " + qixString(error.message()));
  }
}
