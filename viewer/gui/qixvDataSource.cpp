/*
 * Holds the ordered column list and the listener list, and turns each change of columns, or of the
 * deriving window's rows, into calls on the listeners in the order they were added. Column edits
 * work on ids, while listeners are told indices, so each index has to fit the list as the listener
 * knows it at that step. Every notification walks a copy of m_listeners, so a listener may add or
 * remove entries during a call without upsetting the loop.
 */
#include "viewer/gui/qixvDataSource.h"

#include <algorithm>

qixvDataSource::~qixvDataSource()
{
  // The deriving window's part is already destroyed here, so a listener must not ask for rows or
  // cells from OnSourceDetached: GetRow is pure virtual at this level.
  const std::vector<qixvDataSourceListener*> listeners = m_listeners;
  for (qixvDataSourceListener* listener : listeners) listener->OnSourceDetached();
}

qixvDataCell qixvDataSource::GetCell(std::int32_t row, std::int32_t column)
{
  // Builds the whole row to answer for one cell; the row is a local copy, which is why the cell
  // can be moved out.
  qixvDataRow cells = GetRow(row);
  if (column < 0 || static_cast<std::size_t>(column) >= cells.cells.size()) return {};
  return std::move(cells.cells[static_cast<std::size_t>(column)]);
}

void qixvDataSource::AddListener(qixvDataSourceListener* listener)
{
  if (listener == nullptr || std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
    return;
  m_listeners.push_back(listener);
}

void qixvDataSource::RemoveListener(qixvDataSourceListener* listener)
{
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

std::int32_t qixvDataSource::FindColumn(const qixString& id, std::size_t from) const
{
  for (std::size_t i = from; i < m_columns.size(); ++i)
    if (m_columns[i].id == id) return static_cast<std::int32_t>(i);
  return -1;
}

void qixvDataSource::SetColumns(const std::vector<qixvDataColumn>& given)
{
  // An id named twice (metadata keys, stored lists) keeps its first place:
  // placing it again would move a column already placed.
  std::vector<qixvDataColumn> columns;
  columns.reserve(given.size());
  for (const qixvDataColumn& c : given)
    if (std::none_of(columns.begin(), columns.end(), [&](const qixvDataColumn& o) { return o.id == c.id; }))
      columns.push_back(c);
  const auto listeners = m_listeners;
  // Going down keeps the lower indices valid: dropping B and D from A B C D reports 3, then 1, and
  // both numbers fit the listener's columns at that moment.
  for (std::size_t i = m_columns.size(); i-- > 0;) {
    const bool kept = std::any_of(columns.begin(), columns.end(),
                                  [&](const qixvDataColumn& c) { return c.id == m_columns[i].id; });
    if (kept) continue;
    m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(i));
    for (qixvDataSourceListener* l : listeners) l->OnColumnRemoved(static_cast<std::int32_t>(i));
  }
  // Before step j the first j places already match the wanted list. From A C to C A X, step 0
  // moves C from 1 to 0, step 1 finds A in place and step 2 inserts X at 2.
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const qixvDataColumn& wanted = columns[j];
    if (j < m_columns.size() && m_columns[j].id == wanted.id) {
      m_columns[j].enabled = wanted.enabled;
      continue;
    }
    const std::int32_t k = FindColumn(wanted.id);
    if (k >= 0) {
      const auto at = static_cast<std::int32_t>(j);
      for (qixvDataSourceListener* l : listeners) l->OnColumnMoved(k, at);
      qixvDataColumn moved = std::move(m_columns[static_cast<std::size_t>(k)]);
      // k lies behind `at`, since the places before it hold other ids and the id at j was just
      // compared, so this erase does not shift the insertion place.
      m_columns.erase(m_columns.begin() + k);
      moved.enabled = wanted.enabled;
      m_columns.insert(m_columns.begin() + at, std::move(moved));
      continue;
    }
    const std::size_t at = std::min(j, m_columns.size());
    m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at), wanted);
    for (qixvDataSourceListener* l : listeners) l->OnColumnInserted(wanted, static_cast<std::int32_t>(at));
  }
}

void qixvDataSource::InsertColumn(const qixvDataColumn& column, const qixString& beforeId)
{
  std::int32_t at = beforeId.empty() ? -1 : FindColumn(beforeId);
  if (at < 0) at = static_cast<std::int32_t>(m_columns.size());
  m_columns.insert(m_columns.begin() + at, column);
  const auto listeners = m_listeners;
  for (qixvDataSourceListener* l : listeners) l->OnColumnInserted(column, at);
}

void qixvDataSource::RemoveColumn(const qixString& id)
{
  const std::int32_t at = FindColumn(id);
  if (at < 0) return;
  m_columns.erase(m_columns.begin() + at);
  const auto listeners = m_listeners;
  for (qixvDataSourceListener* l : listeners) l->OnColumnRemoved(at);
}

void qixvDataSource::NotifyRowsInserted(std::int32_t first, std::int32_t count)
{
  const auto listeners = m_listeners;
  for (qixvDataSourceListener* l : listeners) l->OnRowsInserted(first, count);
}

void qixvDataSource::NotifyRowsRemoved(std::int32_t first, std::int32_t count)
{
  const auto listeners = m_listeners;
  for (qixvDataSourceListener* l : listeners) l->OnRowsRemoved(first, count);
}

void qixvDataSource::NotifyRowsReset()
{
  const auto listeners = m_listeners;
  for (qixvDataSourceListener* l : listeners) l->OnRowsReset();
}

void qixvDataSource::NotifyRowsChanged(std::int32_t first, std::int32_t count)
{
  const auto listeners = m_listeners;
  for (qixvDataSourceListener* l : listeners) l->OnRowsChanged(first, count);
}
