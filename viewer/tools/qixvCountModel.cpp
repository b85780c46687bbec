// The count model: binding, the four incremental updates, cells, columns
// and the CSV export.
#include "viewer/tools/qixvCountModel.h"

#include "annotations/qixAnnotation.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "foundation/qixFilename.h"
#include "foundation/qixGuid.h"
#include "foundation/qixLanguageManager.h"
#include "foundation/qixSettingsManager.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixUnits.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/documents/qixvImageGrid.h"

#include <algorithm>

namespace {

qixPointF MarkPoint(const qixvState* mark)
{
  const qixAnnotation* annotation = mark->GetAnnotation();
  return annotation != nullptr ? annotation->GetCentre() : qixPointF{};
}

// Membership is decided by the mark's centre alone, so a mark that merely overlaps the outline is
// not inside. A row without an annotation, such as a grid row, contains nothing.
bool Contains(const qixvCountRow& row, const qixvState* mark)
{
  const qixAnnotation* container = row.annotation != nullptr ? row.annotation->GetAnnotation() : nullptr;
  return container != nullptr && container->ContainsPoint(MarkPoint(mark));
}

}  // namespace

qixvCountModel::qixvCountModel(qixSettingsManager& settings, qixLanguageManager& languages)
    : qixvDataSource("counttracker"), m_settings(settings), m_languages(languages)
{
  m_uncategorised.name = languages.GetTerm("CountUncategorised");
  InsertColumn({"area", languages.GetTerm("CountTblArea"), true, 0, 0, true, false, true}, "");
  // "new" is the column EnsureClassColumn falls back on as its insertion point, so it has to exist
  // before the first mark is filed.
  InsertColumn({"new", "[CountNewColumn]", false, 0, 0, true, false, true}, "");
  LoadColumns();
}

qixvCountModel::~qixvCountModel() = default;

// ---------------------------------------------------------------------------
// Binding

void qixvCountModel::Reset()
{
  // Clears the rows without telling listeners; the caller does that once the model is filled
  // again. The class columns and their set m_classColumns stay together, so a class seen earlier
  // does not get a second column.
  m_containerRows.clear();
  m_containerIndex.clear();
  m_gridRows.clear();
  m_uncategorised.ClearMarks();
  m_allMarks.clear();
}

void qixvCountModel::Bind(const Scope& scope)
{
  Reset();
  m_scope = scope;
  // Filing with initial set keeps the row notifications of the single steps quiet; the one reset
  // afterwards stands for all of them.
  FileAll(true);
  NotifyRowsReset();
}

void qixvCountModel::Rebuild()
{
  // The containers keep their rows, order and names; every membership is
  // derived again from the document. The mark set is emptied as well, so
  // that no mark the document no longer holds is looked at again.
  for (qixvCountRow& row : m_containerRows) row.ClearMarks();
  m_gridRows.clear();
  m_uncategorised.ClearMarks();
  m_allMarks.clear();
  FileAll(true);
  NotifyRowsReset();
}

void qixvCountModel::FileAll(bool initial)
{
  if (m_scope.annotations == nullptr) return;
  // Marks and containers may come in any order. A mark filed before its container waits in the
  // uncategorised row until AddContainerLocked finds it inside and takes it out.
  for (const std::unique_ptr<qixvState>& state : *m_scope.annotations) {
    if (IsCountMarkState(state.get()))
      AddCountMark(state.get(), initial);
    else
      AddContainer(state.get(), initial);
  }
}

// ---------------------------------------------------------------------------
// Membership

bool qixvCountModel::IsContainer(const qixvState* state)
{
  const qixAnnotation* annotation = state != nullptr ? state->GetAnnotation() : nullptr;
  // Count marks are ruled out before the type is looked at, so a mark never becomes a container,
  // whatever its shape.
  if (annotation == nullptr || IsCountMarkState(state)) return false;
  const qixString key = annotation->GetDisplayNameKey();
  return annotation->GetTypeName() == "circle" || key == "AnnotateRectangle" || key == "AnnotateFreehand";
}

std::int32_t qixvCountModel::GridCount() const
{
  return IsGridMode() ? static_cast<std::int32_t>(m_gridRows.size()) : 0;
}

std::int32_t qixvCountModel::UncategorisedIndex() const
{
  // Rows are numbered containers first, then grid rows, then the uncategorised row: with 3
  // containers and 2 grid rows it has index 5. Its row is reported to listeners only while it
  // holds marks.
  return static_cast<std::int32_t>(m_containerRows.size()) + GridCount();
}

qixString qixvCountModel::CellNameOf(const qixvState* mark) const
{
  if (!IsGridMode()) return {};
  const qixPointF point = MarkPoint(mark);
  return m_scope.grid->GetCellName(point.x, point.y);
}

// Tests the geometry anew instead of asking the rows which marks they hold, so the answer follows
// a container's present shape.
bool qixvCountModel::IsUncategorised(const qixvState* mark) const
{
  if (!CellNameOf(mark).empty()) return false;
  return std::none_of(m_containerRows.begin(), m_containerRows.end(),
                      [&](const qixvCountRow& row) { return Contains(row, mark); });
}

// The result counts within the grid rows only; callers add the number of containers to get a model
// index. Rows appear in the order in which their cells first receive a mark.
std::int32_t qixvCountModel::GetGridRow(const qixString& cellName, bool initial)
{
  for (std::size_t g = 0; g < m_gridRows.size(); ++g)
    if (m_gridRows[g].name == cellName) return static_cast<std::int32_t>(g);
  qixvCountRow row;
  row.name = cellName;
  m_gridRows.push_back(std::move(row));
  // The new row is already in the list, so the index before the uncategorised one is its own: 3
  // containers and now 2 grid rows give 5 - 1 = 4.
  if (!initial) NotifyRowsInserted(UncategorisedIndex() - 1, 1);
  return static_cast<std::int32_t>(m_gridRows.size()) - 1;
}

void qixvCountModel::EnsureClassColumn(std::int32_t classId)
{
  const qixvCountClass* c = FindCountClass(classId);
  // An unknown class is turned away before the insert, so the set holds only ids that
  // FindCountClass knows, and the dereference below relies on that.
  if (c == nullptr || !m_classColumns.insert(classId).second) return;
  // Before the next larger class that has a column, else before the first
  // user column, else before "new".
  qixString before = "new";
  // Class columns stay in ascending order of class id: with columns for 1 and 5, class 3 finds 5
  // and goes before it.
  const auto next = m_classColumns.upper_bound(classId);
  if (next != m_classColumns.end()) {
    before = FindCountClass(*next)->columnId;
  } else {
    for (const qixvDataColumn& column : GetColumns())
      if (IsUserColumn(column)) {
        before = column.id;
        break;
      }
  }
  const qixString id = c->columnId;
  InsertColumn({id, "<div class='countImageHeading " + id + "'></div>", false, 0, 0, true, false, false}, before);
}

// ---------------------------------------------------------------------------
// Marks

void qixvCountModel::AddCountMark(qixvState* mark, bool initial)
{
  qixScopedLock lock(m_rowLock);
  AddCountMarkLocked(mark, initial);
}

// The Locked variants expect the caller to hold m_rowLock. That lets this one call
// RemoveCountMarkLocked without taking the lock twice. Notifications go out while it is held.
void qixvCountModel::AddCountMarkLocked(qixvState* mark, bool initial)
{
  if (!IsCountMarkState(mark)) return;
  // A mark that comes again (its colour or place changed) is filed anew.
  if (m_allMarks.count(mark) != 0) RemoveCountMarkLocked(mark);
  EnsureClassColumn(GetCountClassOf(mark));
  m_allMarks.insert(mark);
  std::vector<std::int32_t> changed;
  // Containers may overlap, so a mark can count in several rows, and in a grid row as well. The
  // indexes gathered here stay right when a grid row is added, since it goes behind the
  // containers.
  for (std::size_t i = 0; i < m_containerRows.size(); ++i)
    if (Contains(m_containerRows[i], mark) && m_containerRows[i].AddMark(mark))
      changed.push_back(static_cast<std::int32_t>(i));
  const qixString cell = CellNameOf(mark);
  if (!cell.empty()) {
    const std::int32_t g = GetGridRow(cell, initial);
    m_gridRows[static_cast<std::size_t>(g)].AddMark(mark);
    changed.push_back(static_cast<std::int32_t>(m_containerRows.size()) + g);
  }
  if (changed.empty()) {
    // Read before the mark is added, because the first mark makes the row appear, while later ones
    // only change it.
    const bool had = m_uncategorised.HasMarks();
    m_uncategorised.AddMark(mark);
    if (initial) return;
    if (had)
      NotifyRowsChanged(UncategorisedIndex(), 1);
    else
      NotifyRowsInserted(UncategorisedIndex(), 1);
    return;
  }
  if (initial) return;
  for (const std::int32_t index : changed) NotifyRowsChanged(index, 1);
}

void qixvCountModel::RemoveCountMark(qixvState* mark)
{
  qixScopedLock lock(m_rowLock);
  RemoveCountMarkLocked(mark);
}

void qixvCountModel::RemoveCountMarkLocked(qixvState* mark)
{
  // Container rows stay when they lose their last mark, but a grid row exists only while it has
  // marks; hence separate lists for changed and for vanishing rows.
  std::vector<std::int32_t> changed;
  std::vector<std::int32_t> removed;
  std::vector<std::size_t> emptied;
  for (std::size_t i = 0; i < m_containerRows.size(); ++i)
    if (m_containerRows[i].RemoveMark(mark)) changed.push_back(static_cast<std::int32_t>(i));
  const auto containers = static_cast<std::int32_t>(m_containerRows.size());
  for (std::size_t g = 0; g < m_gridRows.size(); ++g) {
    if (!m_gridRows[g].RemoveMark(mark)) continue;
    if (m_gridRows[g].HasMarks()) {
      changed.push_back(containers + static_cast<std::int32_t>(g));
    } else {
      emptied.push_back(g);
      removed.push_back(containers + static_cast<std::int32_t>(g));
    }
  }
  // The uncategorised row is tried only when no other row held the mark, because a mark is never
  // in both.
  if (changed.empty() && removed.empty() && m_uncategorised.RemoveMark(mark)) {
    if (m_uncategorised.HasMarks())
      changed.push_back(UncategorisedIndex());
    else
      removed.push_back(UncategorisedIndex());
  }
  m_allMarks.erase(mark);
  // Changes are reported before the emptied rows are erased, while the collected indexes still fit
  // the list.
  for (const std::int32_t index : changed) NotifyRowsChanged(index, 1);
  // Erasing from the back keeps the positions still to be erased valid.
  for (auto g = emptied.rbegin(); g != emptied.rend(); ++g)
    m_gridRows.erase(m_gridRows.begin() + static_cast<std::ptrdiff_t>(*g));
  // Highest index first, so that a removal does not shift those still to be reported: rows 2 and 3
  // are reported as 3, then 2.
  std::sort(removed.begin(), removed.end(), std::greater<>());
  for (const std::int32_t index : removed) NotifyRowsRemoved(index, 1);
}

// ---------------------------------------------------------------------------
// Containers

void qixvCountModel::AddContainer(qixvState* container, bool initial)
{
  qixScopedLock lock(m_rowLock);
  AddContainerLocked(container, initial);
}

// Serves new and changed containers alike: a known one keeps its row and position, gets its name
// again and has its membership compared with every mark.
void qixvCountModel::AddContainerLocked(qixvState* container, bool initial)
{
  if (!IsContainer(container)) return;
  qixString name = container->GetTitle();
  if (name.empty()) name = m_languages.GetTerm(container->GetAnnotation()->GetDisplayNameKey());
  const auto known = m_containerIndex.find(container);
  const bool isNew = known == m_containerIndex.end();
  auto at = isNew ? m_containerRows.end() : m_containerRows.begin() + static_cast<std::ptrdiff_t>(known->second);
  if (isNew) {
    qixvCountRow row;
    row.annotation = container;
    // The index is the size before the push, which is where the new row lands. The iterator is
    // taken afresh afterwards because push_back may move the rows.
    m_containerIndex.emplace(container, m_containerRows.size());
    m_containerRows.push_back(std::move(row));
    at = m_containerRows.end() - 1;
  }
  at->name = name;
  const auto index = static_cast<std::int32_t>(at - m_containerRows.begin());
  const bool hadUncategorised = m_uncategorised.HasMarks();
  bool uncategorisedChanged = false;
  qixvCountRow& row = *at;
  for (qixvState* mark : m_allMarks) {
    if (Contains(row, mark)) {
      row.AddMark(mark);
      uncategorisedChanged |= m_uncategorised.RemoveMark(mark);
    } else if (row.RemoveMark(mark) && IsUncategorised(mark)) {
      // Only a mark that leaves the container can become uncategorised;
      // every other mark keeps the rows it had.
      m_uncategorised.AddMark(mark);
      uncategorisedChanged = true;
    }
  }
  if (initial) return;
  // The container is reported before the uncategorised row, whose index already counts it: with 2
  // containers and no grid, a third goes in at 2 and the uncategorised row is then addressed as 3.
  if (isNew)
    NotifyRowsInserted(index, 1);
  else
    NotifyRowsChanged(index, 1);
  if (!uncategorisedChanged) return;
  const bool has = m_uncategorised.HasMarks();
  if (has && hadUncategorised)
    NotifyRowsChanged(UncategorisedIndex(), 1);
  else if (has)
    NotifyRowsInserted(UncategorisedIndex(), 1);
  else if (hadUncategorised)
    NotifyRowsRemoved(UncategorisedIndex(), 1);
}

void qixvCountModel::RemoveContainer(qixvState* container)
{
  qixScopedLock lock(m_rowLock);
  RemoveContainerLocked(container);
}

void qixvCountModel::RemoveContainerLocked(qixvState* container)
{
  const auto known = m_containerIndex.find(container);
  if (known == m_containerIndex.end()) return;
  const auto at = m_containerRows.begin() + static_cast<std::ptrdiff_t>(known->second);
  const auto index = static_cast<std::int32_t>(at - m_containerRows.begin());
  // The row is moved out before the erase because its marks are still needed below to find those
  // left without a row.
  const qixvCountRow leaving = std::move(*at);
  m_containerRows.erase(at);
  m_containerIndex.erase(known);
  // Rows behind the gap have moved up by one, so their stored positions are written again; a stale
  // one would direct a later change to the wrong row.
  for (std::size_t i = static_cast<std::size_t>(index); i < m_containerRows.size(); ++i)
    m_containerIndex[m_containerRows[i].annotation] = i;
  const bool had = m_uncategorised.HasMarks();
  bool gained = false;
  for (const auto& [mark, classId] : leaving.GetMarks()) {
    // A copy: clang before 16 cannot capture a structured binding.
    const auto held = [leavingMark = mark](const qixvCountRow& r) { return r.HasMark(leavingMark); };
    // Only marks of the leaving container can lose their last row, and any that another container
    // or grid row still holds stay where they are.
    if (std::any_of(m_containerRows.begin(), m_containerRows.end(), held) ||
        std::any_of(m_gridRows.begin(), m_gridRows.end(), held))
      continue;
    gained |= m_uncategorised.AddMark(mark);
  }
  // The uncategorised index below no longer counts this row, so listeners must hear of the removal
  // first.
  NotifyRowsRemoved(index, 1);
  if (!gained) return;
  if (had)
    NotifyRowsChanged(UncategorisedIndex(), 1);
  else
    NotifyRowsInserted(UncategorisedIndex(), 1);
}

// ---------------------------------------------------------------------------
// Events

void qixvCountModel::OnAnnotationsDeleted(qixvImageDocument& document, const std::vector<qixvState*>& states, bool)
{
  // Events of documents other than the bound one are ignored, as their states have no rows here.
  if (&document != m_scope.document) return;
  for (qixvState* state : states) RemoveEntry(state);
}

void qixvCountModel::OnAnnotationDeleted(qixvImageDocument& document, qixvState* state, bool)
{
  if (&document == m_scope.document) RemoveEntry(state);
}

void qixvCountModel::RemoveEntry(qixvState* state)
{
  // The state itself is asked for its kind, so it must still exist when the deletion is announced.
  // One that never became a container is not in the index, and RemoveContainer does nothing.
  if (IsCountMarkState(state))
    RemoveCountMark(state);
  else
    RemoveContainer(state);
}

void qixvCountModel::OnAnnotationChanged(qixvImageDocument& document, qixvState* state, bool)
{
  if (&document != m_scope.document) return;
  // Adding again is the update: a known mark is removed and filed anew, and a known container is
  // compared with all marks again, so a state seen for the first time needs no case of its own.
  if (IsCountMarkState(state))
    AddCountMark(state, false);
  else
    AddContainer(state, false);
}
