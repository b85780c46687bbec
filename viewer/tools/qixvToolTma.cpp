/*
 * Places, moves and reshapes TMA grids with the mouse and hands the input it does not use to the
 * pointer tool. Activate chooses between scoring, where mouse input is passed on, and editing. In
 * editing, m_placing means that the current grid, or the whole set when there is none, follows the
 * pointer, and m_dragTarget means that one core does. OnMouseDown starts these gestures,
 * OnMouseMove applies them, and OnMouseUp or OnClick ends them. m_currentGrid is borrowed from the
 * set, so the move, press and click handlers run CheckGrid before they use it.
 */
#include "viewer/tools/qixvToolTma.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvImageDocumentParts.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/tools/qixvTmaArray.h"

namespace {

constexpr std::int32_t kKeyF5 = 111, kKeyF12 = 118;

}  // namespace

qixvToolTma::qixvToolTma(qixvToolManager& manager) : qixvTool(manager), m_menu(this)
{
  name = "tma";
  // The lookup is a replaceable callback. This default gives null for a document that is no image
  // document and for a set of another type.
  findArray = [](qixvDocument* document) -> qixvTmaArray* {
    auto* image = ImageDocumentOf(document);
    return image != nullptr ? dynamic_cast<qixvTmaArray*>(TmaSetOf(*image)) : nullptr;
  };
}

qixvToolTma::~qixvToolTma() = default;

// ---------------------------------------------------------------------------
// Helpers

qixvDocument* qixvToolTma::Document() const { return GetManager().GetImageDocument(true); }

qixvTmaArray* qixvToolTma::ArrayOf(qixvDocument* document) const
{
  return document != nullptr && findArray ? findArray(document) : nullptr;
}

qixvTool& qixvToolTma::Pointer() const { return *GetManager().GetTool(qixvToolPointerId); }

float qixvToolTma::ViewScale(qixvDocument* document) const
{
  const qixvNavigator* navigator = document != nullptr ? document->GetPosition() : nullptr;
  return navigator != nullptr ? navigator->GetPosition().scale : 1.0f;
}

// Adds the view's corner to a pane point: pane (10, 20) in a view whose rectangle starts at (300,
// 50) becomes (310, 70). Without a navigator the point is returned unchanged.
qixPoint qixvToolTma::InView(qixvDocument* document, const qixPoint& panePoint) const
{
  const qixvNavigator* navigator = document != nullptr ? document->GetPosition() : nullptr;
  if (navigator == nullptr) return panePoint;
  return {panePoint.x + navigator->GetViewRect().left, panePoint.y + navigator->GetViewRect().top};
}

void qixvToolTma::CheckGrid(qixvTmaArray* array)
{
  // The drag target goes with the grid because that state is owned by one of the grid's cores. A
  // null array counts as holding no grid.
  if (m_currentGrid != nullptr && (array == nullptr || !array->Contains(m_currentGrid))) {
    m_currentGrid = nullptr;
    m_dragTarget = nullptr;
  }
}

// The first grid in set order that reports a hit wins, so of two overlapping grids the earlier one
// is taken. A hit on the outline returns true with a null core and cell (0, 0); callers must test
// the core, not the cell, to tell it from a hit on the first core. On a miss the outputs keep
// their values.
bool qixvToolTma::HitGrids(qixvTmaArray& array, const qixPointF& image, float scale, qixvTmaGrid*& grid,
                           qixvTmaCore*& core, std::int32_t& column, std::int32_t& row) const
{
  for (const auto& g : array.GetGrids()) {
    bool onOutline = false;
    std::int32_t c = 0, r = 0;
    qixvTmaCore* hit = g->HitTest(image, scale, c, r, onOutline);
    if (hit != nullptr || onOutline) {
      grid = g.get();
      core = hit;
      column = hit != nullptr ? c : 0;
      row = hit != nullptr ? r : 0;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Activation

void qixvToolTma::Activate(std::int32_t, qixvToolConstructParams* params)
{
  // Tried again on each activation until it succeeds. A failure is only logged and the tool goes
  // on without the menu, since ShowCoreMenu tests m_menuCreated.
  if (!m_menuCreated && GetManager().uiContext != nullptr) {
    try {
      m_menu.CreateAsRoot(GetManager().uiContext);
      m_menuCreated = true;
    } catch (const qixException& e) {
      LogFormat("The TMA core menu was not made: %s", e.GetMessage().c_str());
    }
  }
  auto* tma = dynamic_cast<qixvToolTmaConstructParams*>(params);
  // Without TMA parameters only scoring is switched off; the current grid and the placing flag
  // keep their values.
  if (tma == nullptr) {
    m_scoring = false;
    return;
  }
  if (tma->scoring) {
    m_scoring = true;
    m_placing = false;
    return;
  }
  m_scoring = false;
  qixvDocument* document = Document();
  if (document == nullptr) return;
  qixvTmaArray* array = ArrayOf(document);
  if (array == nullptr) {
    Deactivate(0);
    return;
  }
  if (tma->keepGrids) {
    // No current grid while placing means that all grids of the set move together.
    m_currentGrid = nullptr;
  } else {
    try {
      // Micrometres become nanometres: a core radius of 300 gives 300000. A refused grid ends the
      // activation before placement is switched on.
      m_currentGrid = array->AddGrid(tma->columns, tma->rows, RoundToInt32(tma->coreRadiusUm * 1000.0));
    } catch (const qixException& e) {
      LogFormat("No TMA grid: %s", e.GetMessage().c_str());
      m_currentGrid = nullptr;
      return;
    }
  }
  m_dragTarget = nullptr;
  m_placing = true;
  // (0, 0) marks that no move has been seen yet; OnMouseMove then takes its reference from the
  // outline centre.
  m_lastPoint = {0.0f, 0.0f};
}

void qixvToolTma::Deactivate(std::int32_t)
{
  // m_scoring is left as it was, because each path through Activate sets it anew.
  m_placing = false;
  m_currentGrid = nullptr;
}

std::int32_t qixvToolTma::GetCursor() const
{
  qixvDocument* document = GetManager().GetPointerDocument();
  qixvTmaArray* array = ArrayOf(document);
  // The view forgets the pointer document while the pointer is over a GUI
  // window: the document under the pointer means the image area.
  if (array == nullptr || qixvMenu::s_rootMenuShown) return 0;
  // m_placing needs no scoring test of its own, since Activate clears it on entering scoring.
  if (m_placing || (m_overOutline && !m_scoring && !array->IsPopupShown())) return 2;
  return 0;
}

// ---------------------------------------------------------------------------
// Mouse

void qixvToolTma::OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                          std::int32_t modifiers, bool anchored)
{
  qixvDocument* document = GetManager().GetImageDocument(false);
  if (document == nullptr) document = Document();
  if (document != nullptr) {
    qixvTmaArray* array = ArrayOf(document);
    // A document without a grid set ends the event here, while with no document at all the pointer
    // tool still gets it. OnMouseMove and OnMouseDown make the same distinction.
    if (array == nullptr) return;
    array->DrawCores(imagePoint, m_scoring);
  }
  Pointer().OnWheel(panePoint, imagePoint, wheelDelta, modifiers, anchored);
}

void qixvToolTma::OnMouseMove(const qixvPointerEvent& event)
{
  qixvDocument* document = Document();
  if (document == nullptr) {
    m_overOutline = false;
    Pointer().OnMouseMove(event);
    return;
  }
  qixvTmaArray* array = ArrayOf(document);
  if (array == nullptr) return;
  CheckGrid(array);
  if (m_placing && !m_scoring) {
    qixPointF reference = m_lastPoint;
    if (m_lastPoint == qixPointF{0.0f, 0.0f}) {
      // The first step brings the outline centre (all grids: their mean)
      // under the pointer.
      if (m_currentGrid != nullptr) {
        reference = m_currentGrid->GetOutline()->GetAnnotation()->GetCentre();
      } else if (!array->GetGrids().empty()) {
        reference = {};
        for (const auto& grid : array->GetGrids()) {
          const qixPointF c = grid->GetOutline()->GetAnnotation()->GetCentre();
          reference.x += c.x;
          reference.y += c.y;
        }
        // The branch guarantees at least one grid, so the divisor is not zero. Each grid weighs
        // the same, whatever its number of cores.
        reference.x /= static_cast<float>(array->GetGrids().size());
        reference.y /= static_cast<float>(array->GetGrids().size());
      } else {
        reference = event.image;
      }
    }
    // The offset is the step since the last point: from (100, 50) to (130, 45) the grid moves by
    // (30, -5). With several grids the same offset goes to each, which keeps their spacing.
    const qixPointF offset{event.image.x - reference.x, event.image.y - reference.y};
    if (m_currentGrid != nullptr) {
      m_currentGrid->MoveBy(offset);
    } else {
      for (const auto& grid : array->GetGrids()) grid->MoveBy(offset);
    }
    m_lastPoint = event.image;
    return;
  }
  array->DrawCores(event.image, m_scoring);
  const float scale = ViewScale(document);
  // GetCursor receives no coordinates, so the hover result of the latest move is kept for it.
  m_overOutline = false;
  for (const auto& grid : array->GetGrids())
    if (grid->GetOutline()->GetAnnotation()->HitTest(event.image, event.pane, scale)) m_overOutline = true;
  if (!m_scoring && m_dragTarget != nullptr && m_currentGrid != nullptr) {
    // The dragged core becomes an anchor at the pointer, and the last argument asks for a
    // relayout, so cores that are not fixed follow during the drag.
    m_currentGrid->SetCoreFixed(m_dragColumn, m_dragRow, true, event.image, true);
    return;
  }
  Pointer().OnMouseMove(event);
}

void qixvToolTma::OnMouseDown(const qixvPointerEvent& event)
{
  qixvDocument* document = Document();
  qixvTmaArray* array = ArrayOf(document);
  if (document != nullptr && array == nullptr) return;
  CheckGrid(array);
  // While a grid is being placed the press is not hit-tested and goes to the pointer tool; the
  // release or the click ends the placement.
  if (!m_scoring && array != nullptr && !m_placing) {
    qixvTmaGrid* grid = nullptr;
    qixvTmaCore* core = nullptr;
    std::int32_t column = 0, row = 0;
    if (!HitGrids(*array, event.image, ViewScale(document), grid, core, column, row)) {
      // Clearing both also lets the drag events that follow reach the pointer tool, which are held
      // back while a core is held.
      m_currentGrid = nullptr;
      m_dragTarget = nullptr;
      Pointer().OnMouseDown(event);
      return;
    }
    m_currentGrid = grid;
    if (core != nullptr) {
      // The handlers here only test this pointer for null; the core is moved by its column and
      // row.
      m_dragTarget = core->state.get();
      m_dragColumn = column;
      m_dragRow = row;
    } else {
      // Pressed on the outline: the grid follows the pointer.
      m_placing = true;
      m_dragTarget = nullptr;
      // Starting from the press point, not from (0, 0), keeps the grid from jumping until its
      // centre lies under the pointer.
      m_lastPoint = event.image;
    }
    return;
  }
  Pointer().OnMouseDown(event);
}

void qixvToolTma::OnMouseUp(const qixvPointerEvent& event)
{
  if (!m_scoring && m_placing) {
    // The current grid is kept after a placement, so CancelPlacement can still remove it; after a
    // core drag it is dropped.
    m_placing = false;
    return;
  }
  if (!m_scoring && m_dragTarget != nullptr) {
    m_dragTarget = nullptr;
    m_currentGrid = nullptr;
    return;
  }
  Pointer().OnMouseUp(event);
}

void qixvToolTma::ShowCoreMenu(qixvTmaArray& array, qixvTmaGrid* grid, qixvTmaCore* core, std::int32_t column,
                               std::int32_t row, const qixPoint& at)
{
  // The target outlives this call: OnMenuItem reads the grid and cell from it once an item is
  // picked. For a click on the outline the core is null and the cell is (0, 0).
  qixvTmaCoreMenu::Target& t = m_menu.target;
  t.grid = grid;
  t.column = column;
  t.row = row;
  t.coreState = core != nullptr ? core->state.get() : nullptr;
  t.blockMode = array.IsBlockMode();
  t.hidden = core != nullptr && core->hidden;
  // Corner cores must stay fixed, so they are never offered for unlocking. In a grid of 5 columns
  // and 4 rows, cell (0, 0) fails both tests, while column 2 of row 0 passes the first.
  t.unlockable = core != nullptr && core->fixed &&
                 ((column > 0 && column < grid->GetColumns() - 1) || (row > 0 && row < grid->GetRows() - 1));
  if (m_menuCreated) m_menu.Show(at.x, at.y, qixvMenuHandle::kModal);
}

void qixvToolTma::OnClick(const qixvPointerEvent& event)
{
  if (m_scoring) {
    Pointer().OnClick(event);
    return;
  }
  if (qixvDocument* document = Document()) {
    qixvDocument* current = GetManager().GetImageDocument(false);
    qixvTmaArray* array = ArrayOf(current != nullptr ? current : document);
    if (array == nullptr) array = ArrayOf(document);
    if (array == nullptr) return;
    CheckGrid(array);
    if (m_placing) {
      // A click before the release ended the placement: the placed grid
      // (none when all grids moved) is asked for its offset where the
      // click was.
      qixvTmaGrid* placed = m_currentGrid;
      m_placing = false;
      m_currentGrid = nullptr;
      m_dragTarget = nullptr;
      // Block mode numbers its grids from (1, 1), so there is no offset to ask for.
      if (!array->IsBlockMode() && placed != nullptr) array->ShowOffsetPopup(placed, InView(document, event.pane));
      return;
    }
    if (event.button == 1) {
      qixvTmaGrid* grid = nullptr;
      qixvTmaCore* core = nullptr;
      std::int32_t column = 0, row = 0;
      if (HitGrids(*array, event.image, ViewScale(document), grid, core, column, row)) {
        ShowCoreMenu(*array, grid, core, column, row, InView(document, event.pane));
        return;
      }
    }
  }
  // A click that arrives while a core is still held belongs to that drag and is dropped.
  if (m_dragTarget != nullptr) return;
  Pointer().OnClick(event);
}

void qixvToolTma::OnDoubleClick(const qixvPointerEvent& event)
{
  // In editing, the pointer tool must not act on a gesture that is already moving a grid or a
  // core. The three drag handlers below use the same test.
  if (m_scoring || (!m_placing && m_dragTarget == nullptr)) Pointer().OnDoubleClick(event);
}

void qixvToolTma::OnDragStart(const qixvPointerEvent& event)
{
  if (m_scoring || (!m_placing && m_dragTarget == nullptr)) Pointer().OnDragStart(event);
}

void qixvToolTma::OnDrag(const qixvPointerEvent& event)
{
  if (m_scoring || (!m_placing && m_dragTarget == nullptr)) Pointer().OnDrag(event);
}

void qixvToolTma::OnDragEnd(const qixvPointerEvent& event)
{
  if (m_scoring || (!m_placing && m_dragTarget == nullptr)) Pointer().OnDragEnd(event);
}

// ---------------------------------------------------------------------------
// Keys and the menu

void qixvToolTma::OnKeyDown(std::int32_t key, std::int32_t modifiers)
{
  if (m_scoring && GetManager().GetPointerDocument() != nullptr && key >= kKeyF5 && key <= kKeyF12) {
    // F5 to F12 give the indices 0 to 7; key 113, for example, gives 2. The key is used up even
    // when no callback is set, but with the pointer off the image it goes to the pointer tool.
    if (scoreByShortcut) scoreByShortcut(key - kKeyF5);
    return;
  }
  Pointer().OnKeyDown(key, modifiers);
}

void qixvToolTma::OnKeyUp(std::int32_t key, std::int32_t modifiers) { Pointer().OnKeyUp(key, modifiers); }

void qixvToolTma::OnMenuItem(qixvMenu*, const qixString& id, std::int32_t, Rocket::Core::Element*,
                             Rocket::Core::Element*)
{
  qixvDocument* document = Document();
  qixvTmaArray* array = ArrayOf(document);
  const qixvTmaCoreMenu::Target& t = m_menu.target;
  // The menu acts only on a grid its set still holds.
  if (array == nullptr || !array->Contains(t.grid)) return;
  qixvTmaGrid* grid = t.grid;
  const qixPoint at = InView(document, GetManager().GetPointerPanePoint());
  if (id == "hidecore" || id == "showcore") {
    grid->SetCoreVisible(t.column, t.row, id == "showcore");
    // Hidden cores are left out of the visiting order, so it has to be made again after the flag
    // changes.
    array->RebuildOrder();
  } else if (id == "unlockcore") {
    // Only the anchor flag is cleared: the core stays where it is until the next Relayout
    // interpolates it.
    if (qixvTmaCore* core = grid->GetCore(t.column, t.row)) core->fixed = false;
  } else if (id == "deletesection") {
    // The set owns the grid, so it must not be used after this call; the borrowed pointers are
    // cleared at once.
    array->RemoveGrid(grid);
    m_menu.target.grid = nullptr;
    m_currentGrid = nullptr;
    m_dragTarget = nullptr;
  } else if (id == "setoffset") {
    array->ShowOffsetPopup(grid, at);
  } else if (id == "setblockid") {
    array->ShowGridIdPopup(grid, at);
  }
}

// With a current grid only that one is removed, and if the set no longer holds it, it is merely
// forgotten. Without one, as when all grids move together, the window's set loses all its grids
// and its layout name. The result is true only in that second case, so the caller can tell an
// emptied set from a single removal.
bool qixvToolTma::CancelPlacement(qixvTmaArray* windowArray)
{
  bool removedAll = false;
  qixvTmaArray* array = ArrayOf(Document());
  if (m_currentGrid != nullptr) {
    if (array != nullptr && array->Contains(m_currentGrid)) array->RemoveGrid(m_currentGrid);
  } else if (windowArray != nullptr) {
    windowArray->RemoveAllGrids();
    windowArray->SetLayoutName(qixString());
    removedAll = true;
  }
  m_placing = false;
  m_currentGrid = nullptr;
  m_dragTarget = nullptr;
  return removedAll;
}

qixvToolManager::ToolFactory qixvWithTmaTool(qixvToolManager::ToolFactory base)
{
  // The lambda takes over the base factory, so the result does not depend on the caller's copy.
  // Other ids go to the base, and an empty base gives null.
  return [base = std::move(base)](qixvToolManager& manager, std::int32_t id) -> std::unique_ptr<qixvTool> {
    if (id == qixvToolTmaId) return std::make_unique<qixvToolTma>(manager);
    return base ? base(manager, id) : nullptr;
  };
}
