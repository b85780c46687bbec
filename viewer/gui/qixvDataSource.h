#pragma once
// The data behind a grid (qixvDataView): a window that shows rows in a table
// derives from qixvDataSource, keeps its rows itself and describes them on
// request by index; the source keeps only the ordered column list and the
// listeners (the grids built over it). Rows are never stored here: the
// window tells its listeners when rows were inserted, removed, changed or
// reset, always after its own rows changed, so that GetRowCount and GetRow
// already answer for the new state; a removal is told with the indices the
// rows had before they went.
//
// Columns are matched by id (exact comparison). SetColumns keeps what the
// listeners built for columns that stay and sends removals, moves and
// insertions so that a listener's columns follow the list step by step.
//
// Ownership: the source owns its columns; listeners are borrowed. A grid
// built over a source leaves its listener list when it is destroyed
// (RemoveListener), so the source's final OnSourceDetached reaches only
// live listeners. Main thread only.
#include "foundation/qixString.h"
#include "foundation/qixVariant.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core

// One column of a grid, copied by value.
struct qixvDataColumn {
  // Identity of the column; the grid gives its header cell this id.
  qixString id;
  // Header text; markup unless captionIsText.
  qixString caption;
  // Shown as plain text (escaped) instead of markup.
  bool captionIsText = true;
  // 0 no filter, 1 texts, 2 integer ranges, 3 real ranges, 4 dates.
  std::int32_t filterKind = 0;
  // Pixels added to the filter allowance of the column's smallest width.
  std::int32_t extraWidth = 0;
  // False: the column stays in the list but is displayed with width 0.
  bool enabled = true;
  // A changed row leaves this column's cell untouched.
  bool keepCellsOnChange = false;
  // Displayed even when every cell is empty (otherwise hidden then).
  bool alwaysShown = false;
};

// One cell as the source gives it: display markup (the source escapes its
// own text) and a sort and filter key, null for none.
struct qixvDataCell {
  qixString text;
  qixVariant value;
};

// One value range offered for a column of kind 2 or 3; value is the range's
// lower bound. Lists are ordered by rising bound.
struct qixvFilterValue {
  qixString id;
  qixString caption;
  qixVariant value;
};

// The cells of one row and its sort priority (higher rows come first
// whatever the sort column and direction).
struct qixvDataRow {
  std::vector<qixvDataCell> cells;
  std::int32_t priority = 0;
};

// Notifications of a source; every operation does nothing by default.
class qixvDataSourceListener {
 public:
  virtual ~qixvDataSourceListener() = default;
  virtual void OnColumnRemoved(std::int32_t /*index*/) {}
  // The column at `from` is placed before the column that was at `to`.
  virtual void OnColumnMoved(std::int32_t /*from*/, std::int32_t /*to*/) {}
  virtual void OnColumnInserted(const qixvDataColumn& /*column*/, std::int32_t /*index*/) {}
  // The source is going away; no call follows.
  virtual void OnSourceDetached() {}
  virtual void OnRowsInserted(std::int32_t /*first*/, std::int32_t /*count*/) {}
  virtual void OnRowsRemoved(std::int32_t /*first*/, std::int32_t /*count*/) {}
  // Every row is to be read again.
  virtual void OnRowsReset() {}
  virtual void OnRowsChanged(std::int32_t /*first*/, std::int32_t /*count*/) {}
};

class qixvDataSource {
 public:
  explicit qixvDataSource(qixString name) : m_name(std::move(name)) {}
  // Tells every listener OnSourceDetached, in the order they were added.
  virtual ~qixvDataSource();
  qixvDataSource(const qixvDataSource&) = delete;
  qixvDataSource& operator=(const qixvDataSource&) = delete;

  // ---- What the deriving window answers ------------------------------------
  // The cells of a row, one per column in column order, and its priority.
  virtual qixvDataRow GetRow(std::int32_t row) = 0;
  // One cell; an empty cell when the column lies beyond the row. The default
  // answers through GetRow.
  virtual qixvDataCell GetCell(std::int32_t row, std::int32_t column);
  virtual std::int32_t GetRowCount() = 0;
  // The grid built and placed the row element; the window may bind it.
  virtual void OnRowCreated(std::int32_t row, Rocket::Core::Element* element) = 0;
  // Before the grid removes the row element (the window unbinds it).
  virtual void OnRowRemoved(std::int32_t row, Rocket::Core::Element* element) = 0;
  // After the grid refilled the row's cells.
  virtual void OnRowUpdated(std::int32_t /*row*/, Rocket::Core::Element* /*element*/) {}
  // The value ranges of a column of kind 2 or 3, by rising bound; may be
  // empty (the column then has no filter).
  virtual std::vector<qixvFilterValue> GetFilterValues(std::int32_t column) = 0;
  // The free-text filter, already lower-cased; empty for none.
  virtual qixString GetFilterText() { return {}; }
  // After every application of the filters, before the rows are shown.
  virtual void OnFiltersApplied() {}
  // The number of rows that pass the filters.
  virtual void OnVisibleRowCount(std::int32_t /*count*/) {}
  // A left click on the header of the column with the id "new".
  virtual void OnAddColumnClicked() {}
  // A right click on a column header.
  virtual void OnColumnContextClick(Rocket::Core::Event& /*event*/, std::int32_t /*column*/) {}

  // ---- Columns and listeners ------------------------------------------------
  // Appends the listener unless it is already in the list.
  void AddListener(qixvDataSourceListener* listener);
  // Takes the listener out of the list (nothing when it is not in it).
  void RemoveListener(qixvDataSourceListener* listener);
  // Makes the column list equal to the given one: columns whose id is gone
  // are removed from the highest index down, the others are moved into
  // place or inserted, each step told to the listeners. A column that stays
  // keeps its caption and settings and takes only the new enabled flag.
  void SetColumns(const std::vector<qixvDataColumn>& columns);
  // Inserts before the first column with the id (appends for an empty id or
  // when none has it) and tells the listeners the index.
  void InsertColumn(const qixvDataColumn& column, const qixString& beforeId);
  // Removes the first column with the id; nothing when none has it.
  void RemoveColumn(const qixString& id);

  // Row notifications, sent by the deriving window after its rows changed;
  // each walks a copy of the listener list in order.
  void NotifyRowsInserted(std::int32_t first, std::int32_t count);
  void NotifyRowsRemoved(std::int32_t first, std::int32_t count);
  void NotifyRowsReset();
  void NotifyRowsChanged(std::int32_t first, std::int32_t count);

  const qixString& GetName() const { return m_name; }
  const std::vector<qixvDataColumn>& GetColumns() const { return m_columns; }
  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(m_columns.size()); }
  const std::vector<qixvDataSourceListener*>& GetListeners() const { return m_listeners; }

 private:
  // The index of the first column with the id at or after `from`, or -1.
  std::int32_t FindColumn(const qixString& id, std::size_t from = 0) const;

  qixString m_name;
  std::vector<qixvDataColumn> m_columns;
  std::vector<qixvDataSourceListener*> m_listeners;
};
