/*
 * Edits one annotation by turning pointer and key events into handle moves, vertex selection,
 * insertion and deletion, and passes on what it does not use. Activate stores the edited state and
 * chooses between resize mode, where only a press on a handle starts a gesture, and vertex mode,
 * which also has a selection box. OnMouseDown records the gesture in m_anchor and
 * m_draggedHandles, and the drag and release handlers read them back. An unset m_anchor means the
 * pointer tool owns the gesture. Box vertices stay apart from m_selectedVertices until release,
 * while m_shownSelection combines both for drawing.
 */
#include "viewer/annotationtools/qixvToolAnnotationEdit.h"

#include "annotations/qixAnnotationTransform.h"
#include "annotations/qixFreehandAnnotation.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvNavigator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

// Marks a point as absent. IsSet tests x alone, so clearing a point must always put this value in
// x.
constexpr float kUnset = std::numeric_limits<float>::max();
constexpr std::int32_t kCtrl = 1;
constexpr std::int32_t kShift = 2;
constexpr std::int32_t kDeleteKey = 99;

bool IsSet(const qixPointF& point)
{
  return point.x != kUnset;
}

bool Contains(const std::vector<std::int32_t>& list, std::int32_t value)
{
  return std::find(list.begin(), list.end(), value) != list.end();
}

void Remove(std::vector<std::int32_t>& list, std::int32_t value)
{
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

std::int32_t qixvCursorKindByName(const qixString& name)
{
  // The position in this table is the returned kind, so the order is fixed and the loop bound must
  // match the length. "resizev" is at index 5 and gives 5; "pointer", which SetCursorName stores
  // for an empty name, is not listed and gives 0, the same as "main".
  static const char* const kNames[] = {"main", "text", "pan", "crosshair", "resizeh", "resizev", "resizetlbr",
                                       "resizebltr"};
  for (std::int32_t i = 0; i < 8; ++i)
    if (name == kNames[i])
      return i;
  return 0;
}

qixvToolAnnotationEdit::qixvToolAnnotationEdit(qixvToolManager& manager, std::function<void()> showAnnotations)
    : qixvTool(manager), m_anchor{kUnset, kUnset}, m_boxCorner{kUnset, kUnset},
      m_showAnnotations(std::move(showAnnotations))
{
}

qixvToolAnnotationEdit::~qixvToolAnnotationEdit()
{
  // The state can outlive the tool, and would otherwise keep a pointer to a destroyed watcher.
  if (m_editState != nullptr)
    m_editState->RemoveWatcher(this);
}

void qixvToolAnnotationEdit::OnStateDestroyed(qixvState* state)
{
  if (state != m_editState)
    return;
  // The pointer is dropped without RemoveWatcher because the state is already going away. Reset
  // then discards the handle indices, which meant something only for that state's annotation.
  m_editState = nullptr;
  m_editDocument = nullptr;
  Reset();
}

qixvTool* qixvToolAnnotationEdit::PointerTool() const
{
  return GetManager().GetTool(qixvToolPointerId);
}

qixvNavigator* qixvToolAnnotationEdit::Navigator() const
{
  // The document under the pointer wins; the active one stands in when there is none or it has no
  // position. The result can still be null, so callers test it.
  qixvDocument* document = GetManager().GetPointerDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = GetManager().GetActiveDocument();
  return document != nullptr ? document->GetPosition() : nullptr;
}

qixAnnotation* qixvToolAnnotationEdit::Annotation() const
{
  return m_editState != nullptr ? m_editState->GetAnnotation() : nullptr;
}

void qixvToolAnnotationEdit::SetCursorName(const qixString& name)
{
  m_cursorName = name.empty() ? qixString("pointer") : name;
  if (onCursor)
    onCursor(m_cursorName);
}

void qixvToolAnnotationEdit::ApplyBox(std::vector<std::int32_t>& selection) const
{
  // Adding skips vertices already present, so the box brings in no duplicates. With {1, 3}
  // selected and {3, 4} in the box, adding gives {1, 3, 4} and removing gives {1}.
  for (const std::int32_t v : m_boxVertices) {
    if (m_boxAdds) {
      if (!Contains(selection, v))
        selection.push_back(v);
    } else {
      Remove(selection, v);
    }
  }
}

void qixvToolAnnotationEdit::UpdateShownSelection()
{
  // Rebuilt from the committed selection each time, so a vertex that a shrinking box no longer
  // covers returns to its earlier state.
  m_shownSelection = m_selectedVertices;
  ApplyBox(m_shownSelection);
}

void qixvToolAnnotationEdit::Reset()
{
  m_hoveredVertex = -1;
  m_moved = false;
  m_selectedVertices.clear();
  m_draggedHandles.clear();
  m_boxVertices.clear();
  m_anchor = {kUnset, kUnset};
  m_boxCorner = {kUnset, kUnset};
  // Runs last, when the selection and the box are both empty, so the shown selection becomes empty
  // too.
  UpdateShownSelection();
}

void qixvToolAnnotationEdit::Activate(std::int32_t, qixvToolConstructParams* params)
{
  // Other or null parameters leave the held state in place. With new ones, the old state is
  // unwatched before the new one is watched, so activating again with the same state does not
  // leave a second registration.
  if (auto* edit = dynamic_cast<qixvToolAnnotationEditConstructParams*>(params)) {
    if (m_editState != nullptr)
      m_editState->RemoveWatcher(this);
    m_editDocument = edit->document;
    m_editState = edit->state;
    if (m_editState != nullptr)
      m_editState->AddWatcher(this);
    Reset();
  }
  // The cast of a null pointer is null, so the one test below covers a missing state, a missing
  // annotation and one that is not a viewer annotation.
  const auto* annotation = dynamic_cast<const qixvAnnotation*>(Annotation());
  if (annotation == nullptr) {
    // Nothing (left) to edit: back to the pointer tool.
    GetManager().SetTool(qixvToolPointerId, nullptr, true);
    return;
  }
  // A rectangle is a freehand annotation told apart by its display name key. For other types that
  // are not circles both flags are false: their handles can be hovered, selected and dragged, but
  // vertices are neither inserted nor deleted.
  m_vertexShape = annotation->GetTypeName() == "freehand";
  m_resizeMode = annotation->GetTypeName() == "circle" ||
                 (m_vertexShape && annotation->GetDisplayNameKey() == "AnnotateRectangle");
  // Needed when no edit parameters came and Reset did not run: an unfinished gesture is dropped
  // while the selection stays.
  m_anchor = {kUnset, kUnset};
  m_boxCorner = {kUnset, kUnset};
  UpdateShownSelection();
  if (m_showAnnotations)
    m_showAnnotations();
}

void qixvToolAnnotationEdit::Deactivate(std::int32_t)
{
  SetCursorName("");
  // Null here if the state was destroyed during the edit; there is then nothing to unregister
  // from.
  if (m_editState != nullptr)
    m_editState->RemoveWatcher(this);
  m_editDocument = nullptr;
  m_editState = nullptr;
  Reset();
}

void qixvToolAnnotationEdit::OnWheel(const qixPoint& panePoint, const qixPointF& imagePoint,
                                     std::int32_t wheelDelta, std::int32_t modifiers, bool anchored)
{
  PointerTool()->OnWheel(panePoint, imagePoint, wheelDelta, modifiers, anchored);
}

void qixvToolAnnotationEdit::OnMouseMove(const qixvPointerEvent& event)
{
  const qixvNavigator* navigator = Navigator();
  qixAnnotation* annotation = Annotation();
  if (navigator == nullptr)
    return;
  if (annotation != nullptr) {
    const qixPosition& view = navigator->GetPosition();
    if (m_resizeMode) {
      SetCursorName(annotation->GetResizeCursor(view.scale, view.angle, event.image));
    } else if (!IsSet(m_anchor)) {
      // Hover follows the pointer only between gestures, so the highlighted vertex does not change
      // during a drag or a box.
      const qixHandleList hits = annotation->FindHandles(view.scale, event.image);
      const std::int32_t h = hits.empty() ? -1 : hits.front();
      if (h != m_hoveredVertex) {
        m_hoveredVertex = h;
        UpdateShownSelection();
      }
    }
  }
  PointerTool()->OnMouseMove(event);
}

void qixvToolAnnotationEdit::OnMouseDown(const qixvPointerEvent& event)
{
  const qixvNavigator* navigator = Navigator();
  qixAnnotation* annotation = Annotation();
  if (navigator == nullptr)
    return;
  if (annotation == nullptr) {
    PointerTool()->OnMouseDown(event);
    return;
  }
  const qixHandleList hits = annotation->FindHandles(navigator->GetPosition().scale, event.image);
  if (m_resizeMode) {
    if (hits.empty()) {
      PointerTool()->OnMouseDown(event);
      return;
    }
    m_anchor = event.image;
    m_moved = false;
    // Resize mode drags all handles that were hit, while vertex mode takes either one handle or
    // the whole selection.
    m_draggedHandles = hits;
    return;
  }
  // With nothing selected, a plain press drags the hovered handle, or the first one hit. With {2,
  // 5} selected, a press on 5 drags both and a press on 3 drags nothing. The push_back calls rely
  // on OnMouseUp having emptied the list.
  if (m_selectedVertices.empty() || hits.empty()) {
    if ((event.modifiers & (kCtrl | kShift)) != 0 || hits.empty())
      m_draggedHandles.clear();
    else if (m_hoveredVertex >= 0)
      m_draggedHandles.push_back(m_hoveredVertex);
    else
      m_draggedHandles.push_back(hits.front());
  } else if (Contains(m_selectedVertices, hits.front())) {
    m_draggedHandles = m_selectedVertices;
  } else {
    m_draggedHandles.clear();
  }
  // Shift without a handle to drag starts a box that adds (modifiers 2), and Shift with Ctrl one
  // that removes (modifiers 3). Ctrl alone leaves the anchor unset, so the press goes to the
  // pointer tool.
  if (!m_draggedHandles.empty() || (event.modifiers & kShift) != 0)
    m_anchor = event.image;
  else
    m_anchor = {kUnset, kUnset};
  m_moved = false;
  if (m_draggedHandles.empty() && IsSet(m_anchor))
    m_boxAdds = (event.modifiers & kCtrl) == 0;
  if (!IsSet(m_anchor))
    PointerTool()->OnMouseDown(event);
}

qixPointF qixvToolAnnotationEdit::ThirdCorner(float angle, bool fourth) const
{
  // Finds the two missing corners of a box that is upright on screen, from its diagonal in image
  // coordinates. They lie half a diagonal from the centre, on opposite sides. For (0, 0) and (4,
  // 3) at angle 0, d is 5, phi 36.87 and beta 143.13; the arm of length 2.5 around the centre (2,
  // 1.5) gives (0, 3) and (4, 0).
  const qixPointF a = m_anchor;
  const qixPointF c = m_boxCorner;
  const double d = std::hypot(static_cast<double>(c.x - a.x), static_cast<double>(c.y - a.y));
  const double phi = std::atan2(static_cast<double>(c.y - a.y), static_cast<double>(c.x - a.x)) * 180.0 /
                     std::numbers::pi;
  // Mirroring phi about an axis at the view angle gives 2 * angle - phi; the 180 turns the arm to
  // the opposite end. All angles are in degrees.
  const double beta = 180.0 - phi + 2.0 * angle;
  const qixPointF arm = RotatePoint({static_cast<float>(fourth ? -d / 2 : d / 2), 0.0f}, {0.0f, 0.0f}, beta);
  return {(a.x + c.x) / 2 + arm.x, (a.y + c.y) / 2 + arm.y};
}

std::vector<qixPointF> qixvToolAnnotationEdit::GetSelectionBox() const
{
  // The box corner is set only once a box drag has moved, so a bare Shift press or a handle drag
  // yields no box.
  if (!IsSet(m_anchor) || !IsSet(m_boxCorner))
    return {};
  const qixvNavigator* navigator = Navigator();
  const float angle = navigator != nullptr ? navigator->GetPosition().angle : 0.0f;
  return {m_anchor, ThirdCorner(angle, false), m_boxCorner, ThirdCorner(angle, true)};
}

void qixvToolAnnotationEdit::OnDrag(const qixvPointerEvent& event)
{
  const qixvNavigator* navigator = Navigator();
  qixAnnotation* annotation = Annotation();
  if (navigator == nullptr)
    return;
  if (annotation != nullptr && !m_draggedHandles.empty() && IsSet(m_anchor)) {
    // The offset is counted from the last event, because m_anchor advances below. From 10, events
    // at 12 and 15 give steps of 2 and 3; with a fixed anchor the second would be 5 and the shape
    // would run ahead of the pointer.
    const qixPointF offset{event.image.x - m_anchor.x, event.image.y - m_anchor.y};
    annotation->MoveHandles(m_draggedHandles, offset, event.image);
    if (offset.x != 0.0f || offset.y != 0.0f)
      m_moved = true;
    m_anchor = event.image;
    UpdateShownSelection();
    return;
  }
  if (annotation != nullptr && !m_resizeMode && IsSet(m_anchor) && m_draggedHandles.empty()) {
    // An event still at the press point opens no box. Once m_moved is set the test passes
    // everywhere, so the box can also shrink back to its anchor.
    if (m_moved || event.image != m_anchor) {
      m_boxCorner = event.image;
      m_moved = true;
      const qixPosition& view = navigator->GetPosition();
      // Three corners describe the area because the box may be turned relative to the image. The
      // result replaces the previous list instead of adding to it.
      m_boxVertices = annotation->FindHandlesInArea(view.scale, m_anchor, ThirdCorner(view.angle, false), m_boxCorner);
      UpdateShownSelection();
    }
    return;
  }
  PointerTool()->OnDrag(event);
}

void qixvToolAnnotationEdit::OnMouseUp(const qixvPointerEvent& event)
{
  if (m_resizeMode && IsSet(m_anchor)) {
    m_anchor = {kUnset, kUnset};
    m_boxCorner = {kUnset, kUnset};
    m_moved = false;
    m_draggedHandles.clear();
    SetCursorName("");
    return;
  }
  if (!IsSet(m_anchor)) {
    PointerTool()->OnMouseUp(event);
    return;
  }
  // Read before the corner is cleared below.
  const bool hadBox = IsSet(m_boxCorner);
  // Makes the box's effect permanent, so it must come before m_boxVertices is cleared. After a
  // handle drag that list is empty and the selection stays as it was.
  ApplyBox(m_selectedVertices);
  m_draggedHandles.clear();
  m_boxVertices.clear();
  m_anchor = {kUnset, kUnset};
  m_boxCorner = {kUnset, kUnset};
  if (hadBox)
    UpdateShownSelection();
}

void qixvToolAnnotationEdit::OnClick(const qixvPointerEvent& event)
{
  if (!m_resizeMode && event.button == 0 && Annotation() != nullptr) {
    // Uses the vertex found by the last mouse move, with no new hit test. With {1, 4} selected and
    // 4 hovered, Shift changes nothing, Ctrl leaves {1} and a plain click leaves {4}.
    if (m_hoveredVertex >= 0) {
      if ((event.modifiers & kShift) != 0) {
        if (!Contains(m_selectedVertices, m_hoveredVertex))
          m_selectedVertices.push_back(m_hoveredVertex);
      } else if ((event.modifiers & kCtrl) != 0) {
        if (Contains(m_selectedVertices, m_hoveredVertex))
          Remove(m_selectedVertices, m_hoveredVertex);
        else
          m_selectedVertices.push_back(m_hoveredVertex);
      } else {
        m_selectedVertices = {m_hoveredVertex};
      }
      UpdateShownSelection();
      return;
    }
    // A click away from the vertices is used up by clearing the selection; only with nothing
    // selected does it reach the pointer tool.
    if (!m_selectedVertices.empty()) {
      m_selectedVertices.clear();
      UpdateShownSelection();
      return;
    }
  }
  PointerTool()->OnClick(event);
}

void qixvToolAnnotationEdit::OnDoubleClick(const qixvPointerEvent& event)
{
  const qixvNavigator* navigator = Navigator();
  qixAnnotation* annotation = Annotation();
  if (navigator == nullptr || annotation == nullptr || !m_vertexShape || m_hoveredVertex >= 0)
    return;
  const float scale = navigator->GetPosition().scale;
  if (!annotation->HitTest(event.image, event.pane, scale))
    return;
  const qixHandleList inserted = annotation->InsertVertex(scale, event.image);
  if (inserted.empty())
    return;
  // Selected indices at or after the new vertex move up by one.
  for (std::int32_t& v : m_selectedVertices)
    if (v >= inserted.front())
      ++v;
  // With {1, 2, 5} selected and a vertex inserted at 2, the loop gives {1, 3, 6} and the list ends
  // as {1, 3, 6, 2}. The shift has freed the new index, so it cannot appear twice.
  m_hoveredVertex = inserted.front();
  m_selectedVertices.push_back(inserted.front());
  UpdateShownSelection();
}

void qixvToolAnnotationEdit::OnDragStart(const qixvPointerEvent& event)
{
  // With the anchor set, the pointer tool never received the press, so it must not see a drag
  // begin either.
  if (!IsSet(m_anchor))
    PointerTool()->OnDragStart(event);
}

void qixvToolAnnotationEdit::OnDragEnd(const qixvPointerEvent& event)
{
  if (!IsSet(m_anchor))
    PointerTool()->OnDragEnd(event);
}

void qixvToolAnnotationEdit::OnKeyDown(std::int32_t key, std::int32_t modifiers)
{
  if (key != kDeleteKey) {
    PointerTool()->OnKeyDown(key, modifiers);
    return;
  }
  auto* freehand = dynamic_cast<qixFreehandAnnotation*>(Annotation());
  if (!m_vertexShape || freehand == nullptr || m_selectedVertices.empty())
    return;
  // A shape keeps at least two vertices (three when closed): a delete that
  // would leave fewer is refused.
  const std::size_t count = freehand->GetPolygon().GetPointCount();
  // Negative, out-of-range and repeated indices are left out, so the size is the true number of
  // vertices to remove and the unsigned subtraction below cannot wrap.
  std::vector<std::size_t> indices;
  for (const std::int32_t v : m_selectedVertices)
    if (v >= 0 && static_cast<std::size_t>(v) < count &&
        std::find(indices.begin(), indices.end(), static_cast<std::size_t>(v)) == indices.end())
      indices.push_back(static_cast<std::size_t>(v));
  const std::size_t minimum = freehand->IsClosed() ? 3 : 2;
  // The delete is refused as a whole, not cut short: a closed shape of 5 points can lose 2 but not
  // 3.
  if (count - indices.size() < minimum)
    return;
  freehand->RemoveVertices(indices);
  m_selectedVertices.clear();
  // Removal renumbers the remaining vertices, so old indices are dropped; the next mouse move
  // finds the hovered one again.
  m_hoveredVertex = -1;
  UpdateShownSelection();
}

void qixvToolAnnotationEdit::OnKeyUp(std::int32_t key, std::int32_t modifiers)
{
  PointerTool()->OnKeyUp(key, modifiers);
}
