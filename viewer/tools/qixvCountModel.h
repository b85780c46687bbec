#pragma once
// qixvCountModel: the tallies of the count tracker, the data source of its
// grid. It sorts the count marks of one image document into rows by colour
// class:
//   - one row per container (every rectangle, circle and closed freehand
//     outline), in the order the containers were first seen, kept (even
//     empty) until the container goes;
//   - in grid mode (the document's image grid shown), one row per grid
//     cell that holds a mark, made with its first mark and dropped with its
//     last;
//   - one uncategorised row for the marks in no container and no cell,
//     shown while it has marks.
// A mark inside several containers (nested or overlapping) counts in each.
// Columns: "area" (the row name), one per colour class (made with the first
// mark of the class, kept for the model's life, in class order), the user
// columns (ratios and densities, stored in the settings) and "new".
//
// The model follows the document's annotation events row by row and tells
// the grid each inserted, removed or changed row. qixvCountTracker, the
// window, binds it to the active document (Bind) and adds the GUI.
//
// User columns: id "<guid>|<caption>|<kind>"; kind "ratio" + 12 digits (6
// numerator classes, 6 denominator classes, in class order, '1' selected)
// or "density" + 6 digits; a missing digit counts as not selected. The
// setting "columns" of "windows\counttracker" keeps them as
// "<caption>|<kind>###" per column.
//
// Safe forms kept here: a mark leaves a row under the class it was counted
// under (qixvCountRow); a mark that comes again (recoloured or moved in
// place) is filed anew rather than counted twice; an image without
// physical resolution has no area (empty CSV field, empty density cells)
// rather than square pixels called mm²; the CSV quotes by RFC 4180, is
// UTF-8 with a byte-order mark and replaces the file through a temporary
// name; captions lose "|" and "###" before they become part of an id.
//
// Ownership: the states and the grid belong to the image document; the
// model keeps pointers to them only while bound, and every row refers to
// states the document still holds (the events remove them first). Main
// thread; the add and remove operations run under the row lock, notices
// included.
#include "foundation/qixCriticalSection.h"
#include "viewer/documents/qixvAnnotationEventListener.h"
#include "viewer/gui/qixvDataSource.h"
#include "viewer/tools/qixvCountRow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

class qixLanguageManager;
class qixSettingsManager;
class qixvImageDocument;
class qixvImageGrid;

class qixvCountModel : public qixvDataSource, public qixvAnnotationEventListener {
 public:
  static constexpr const char* kSettingsSection = "windows\\counttracker";

  // What the model reads of its document while bound.
  struct Scope {
    // The document whose events count (identity only; may be null in
    // tests that call the operations themselves).
    qixvImageDocument* document = nullptr;
    // The document's states in document order; null: none.
    const std::vector<std::unique_ptr<qixvState>>* annotations = nullptr;
    // The image grid while it is shown (grid mode); null otherwise.
    const qixvImageGrid* grid = nullptr;
    // The grid's cell size in nanometres.
    std::int32_t cellSizeNm = 0;
  };

  // Columns "area" and "new", then the stored user columns.
  qixvCountModel(qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvCountModel() override;

  // ---- Binding -------------------------------------------------------------
  // Empties every row and the mark set, takes the scope and files every
  // state of it (rows filled without notices), then tells the listeners to
  // read all rows again. A scope without annotations leaves the model empty.
  void Bind(const Scope& scope);
  // Empties the rows and the mark set (class columns stay); no notice.
  void Reset();
  // Files every state of the bound scope again (container rows keep their
  // order and names, grid rows and the uncategorised row are made anew);
  // listeners are told to read all rows.
  void Rebuild();
  const Scope& GetScope() const { return m_scope; }
  bool IsGridMode() const { return m_scope.grid != nullptr; }

  // ---- Incremental updates (initial: no notices) ---------------------------
  void AddCountMark(qixvState* mark, bool initial);
  // Non-containers are ignored; a container with a row is filed anew.
  void AddContainer(qixvState* container, bool initial);
  void RemoveCountMark(qixvState* mark);
  void RemoveContainer(qixvState* container);
  // Whether the mark lies in no cell (grid mode) and in no container.
  bool IsUncategorised(const qixvState* mark) const;
  // The grid row of the cell name, made when missing.
  std::int32_t GetGridRow(const qixString& cellName, bool initial);
  // Rectangles, circles and closed freehand outlines.
  static bool IsContainer(const qixvState* state);

  // ---- qixvAnnotationEventListener (events of other documents are ignored)
  void OnAnnotationsDeleted(qixvImageDocument& document, const std::vector<qixvState*>& states, bool flag) override;
  void OnAnnotationDeleted(qixvImageDocument& document, qixvState* state, bool temporary) override;
  void OnAnnotationChanged(qixvImageDocument& document, qixvState* state, bool flag) override;

  // ---- qixvDataSource ------------------------------------------------------
  // Cells in column order; none past the last row.
  qixvDataRow GetRow(std::int32_t index) override;
  std::int32_t GetRowCount() override;
  void OnRowCreated(std::int32_t, Rocket::Core::Element*) override {}
  void OnRowRemoved(std::int32_t, Rocket::Core::Element*) override {}
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t) override { return {}; }

  // ---- Rows ----------------------------------------------------------------
  const std::vector<qixvCountRow>& GetContainerRows() const { return m_containerRows; }
  const std::vector<qixvCountRow>& GetGridRows() const { return m_gridRows; }
  const qixvCountRow& GetUncategorisedRow() const { return m_uncategorised; }
  // The row of a container state, or null (the report copies it).
  const qixvCountRow* FindContainerRow(const qixvState* container) const;
  // A visible row by index (container rows, grid rows, uncategorised), or
  // null.
  const qixvCountRow* GetVisibleRow(std::int32_t index) const;
  // The row's area in mm²: container (none without resolution), grid cell,
  // 0 for the uncategorised row.
  std::optional<double> GetRowArea(std::int32_t index) const;
  const std::set<qixvState*>& GetAllMarks() const { return m_allMarks; }
  // The marks of the row named by the key: a container state printed with
  // "%p", a grid cell name, or "uncategorised"; none for another key.
  std::vector<qixvState*> GetRowMarks(const qixString& rowKey) const;
  // The key of a visible row (as GetRowMarks reads it); empty past the
  // last row. The "new" column's cell of a row with marks holds a close
  // element ("ceClose") whose parent has the key as its id.
  qixString RowKey(std::int32_t index) const;

  // ---- Columns ---------------------------------------------------------------
  // Reads the stored user columns and inserts them before "new".
  void LoadColumns();
  void SaveColumns();
  // The column editor's result: index 0 adds a user column before "new",
  // another index rewrites that user column; then SaveColumns.
  void OnColumnEdited(const qixString& caption, const qixString& kind, std::int32_t index);
  // Removes the user column at the index, then SaveColumns; nothing for
  // another column.
  void RemoveUserColumn(std::int32_t index);
  static bool IsUserColumn(const qixvDataColumn& column);
  // The "|" parts of a column id that are not empty.
  static std::vector<qixString> SplitColumnId(const qixString& id);
  // The caption without "|" and "###".
  static qixString CleanCaption(const qixString& caption);

  // ---- Export ----------------------------------------------------------------
  // The CSV text (UTF-8, no byte-order mark) of every row with marks.
  qixString BuildCsv() const;
  // Writes BuildCsv with a byte-order mark to a temporary file beside the
  // path, then moves it over the path. Throws qixException (the model is
  // unchanged; no partial file is left at the path).
  void ExportCsv(const qixString& path) const;

  // Cell texts, as the grid shows them (tested on their own).
  static qixString FormatRatio(double value);
  static qixString FormatDensity(double perMm2);

 protected:
  qixLanguageManager& GetLanguages() const { return m_languages; }
  qixSettingsManager& GetSettings() const { return m_settings; }

 private:
  std::int32_t GridCount() const;
  std::int32_t UncategorisedIndex() const;
  qixString CellNameOf(const qixvState* mark) const;
  void EnsureClassColumn(std::int32_t classId);
  void AddCountMarkLocked(qixvState* mark, bool initial);
  void RemoveCountMarkLocked(qixvState* mark);
  void AddContainerLocked(qixvState* container, bool initial);
  void RemoveContainerLocked(qixvState* container);
  void FileAll(bool initial);
  // A state that leaves the document: a mark or a container.
  void RemoveEntry(qixvState* state);
  qixvDataCell ComputedCell(const qixString& kind, const qixvCountRow& row, std::optional<double> area) const;
  qixvDataColumn MakeUserColumn(const qixString& guid, const qixString& caption, const qixString& kind) const;

  qixSettingsManager& m_settings;
  qixLanguageManager& m_languages;
  Scope m_scope;
  std::vector<qixvCountRow> m_containerRows;
  // Each container's row index in m_containerRows: filing 50,000 outlines
  // does not search the rows once per outline.
  std::unordered_map<const qixvState*, std::size_t> m_containerIndex;
  std::vector<qixvCountRow> m_gridRows;
  qixvCountRow m_uncategorised;
  std::set<qixvState*> m_allMarks;
  std::set<std::int32_t> m_classColumns;
  qixCriticalSection m_rowLock;
};
