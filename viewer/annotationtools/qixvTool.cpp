/*
 * Turns the mouse, wheel and key input of a view's panes into calls on a tool's virtual handlers.
 * The overloads that take a document and the pane entries drop the document and the answer and
 * forward to OnMouseEvent, OnHover or OnKey, where the handler is chosen. The default handlers do
 * nothing, so a tool overrides just those it needs. Questions about the pointer and the documents
 * go to the manager on each call; it is held by reference and has to outlive the tool.
 */
#include "viewer/annotationtools/qixvTool.h"

#include "viewer/annotationtools/qixvToolManager.h"

#include <cmath>

qixvTool::qixvTool(qixvToolManager& manager) : m_manager(manager) {}

qixvTool::~qixvTool() = default;

bool qixvTool::OnMouseEvent(std::int32_t kind, const qixPoint& panePoint, const qixPointF& imagePoint,
                            std::int32_t button, std::int32_t modifiers)
{
  // With other kinds turned away here, the default label of the switch below stands for kind 8
  // alone.
  if (kind < 1 || kind > 8) return false;
  const qixvPointerEvent event{panePoint, imagePoint, button, modifiers};
  // The handler is called directly on the tool named here, not through that tool's OnMouseEvent.
  // Passing on therefore goes one step: the other tool's own GetPassOnTool is not asked.
  qixvTool* passOn = GetPassOnTool(kind);
  qixvTool& tool = passOn != nullptr ? *passOn : *this;
  switch (kind) {
    case 1: tool.OnMouseMove(event); break;
    case 2: tool.OnMouseDown(event); break;
    case 3: tool.OnMouseUp(event); break;
    case 4: tool.OnClick(event); break;
    case 5: tool.OnDoubleClick(event); break;
    case 6: tool.OnDragStart(event); break;
    case 7: tool.OnDrag(event); break;
    default: tool.OnDragEnd(event); break;
  }
  return true;
}

bool qixvTool::OnHover(const qixPointF& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                       std::int32_t modifiers)
{
  // OnWheel takes whole pane pixels: (10.5, 3.4) becomes (11, 3) and -0.5 becomes -1. The image
  // point goes on unrounded.
  const qixPoint rounded{static_cast<std::int32_t>(std::lround(panePoint.x)),
                         static_cast<std::int32_t>(std::lround(panePoint.y))};
  OnWheel(rounded, imagePoint, wheelDelta, modifiers, false);
  return true;
}

qixPoint qixvTool::GetPointerPanePoint() const
{
  return m_manager.GetPointerPanePoint();
}

std::optional<qixPointF> qixvTool::GetPointerImagePoint(bool overMap, bool dragAnchor) const
{
  return m_manager.GetPointerImagePoint(overMap, dragAnchor);
}

void qixvTool::OnDocumentDeactivated(qixvDocument* /*document*/) {}
void qixvTool::OnDocumentActivated(qixvDocument* /*document*/) {}

std::int32_t qixvTool::GetCursor() const
{
  return 0;
}

bool qixvTool::OverridesCursor() const
{
  return false;
}

void qixvTool::OnWheel(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t, bool) {}
void qixvTool::OnMouseMove(const qixvPointerEvent&) {}
void qixvTool::OnMouseDown(const qixvPointerEvent&) {}
void qixvTool::OnMouseUp(const qixvPointerEvent&) {}
void qixvTool::OnClick(const qixvPointerEvent&) {}
void qixvTool::OnDoubleClick(const qixvPointerEvent&) {}
void qixvTool::OnDragStart(const qixvPointerEvent&) {}
void qixvTool::OnDrag(const qixvPointerEvent&) {}
void qixvTool::OnDragEnd(const qixvPointerEvent&) {}
qixvTool* qixvTool::GetPassOnTool(std::int32_t) const { return nullptr; }
void qixvTool::OnKeyDown(std::int32_t, std::int32_t) {}
void qixvTool::OnKeyUp(std::int32_t, std::int32_t) {}

std::optional<qixPointF> qixvTool::GetDragAnchor() const
{
  return std::nullopt;
}

bool qixvTool::OnKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  qixvDocument* active = m_manager.GetActiveDocument();
  qixvDocument* pointer = m_manager.GetPointerDocument();
  // One navigator is enough: keys still reach the tool while the pointer document has none, as
  // long as the active document has one, and the other way round.
  const bool navigable = (active != nullptr && active->GetPosition() != nullptr) ||
                         (pointer != nullptr && pointer->GetPosition() != nullptr);
  if (!navigable)
    return false;
  if (kind == 1) {
    OnKeyDown(key, modifiers);
    return true;
  }
  if (kind == 2) {
    OnKeyUp(key, modifiers);
    return true;
  }
  return false;
}

void qixvTool::OnMouseEvent(qixvImageDocument&, std::int32_t kind, const qixPoint& pane, const qixPointF& image,
                            std::int32_t button, std::int32_t modifiers)
{
  // The overload without a document is virtual, so a tool that overrides it sees these events too.
  // Its answer is dropped because this entry returns nothing.
  OnMouseEvent(kind, pane, image, button, modifiers);
}

void qixvTool::OnMouseWheel(qixvImageDocument&, const qixPointF& pane, const qixPointF& image, std::int32_t delta,
                            std::int32_t modifiers)
{
  OnHover(pane, image, delta, modifiers);
}

void qixvTool::OnKey(qixvImageDocument&, std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  OnKey(kind, key, modifiers);
}

void qixvTool::OnPaneKey(std::int32_t kind, std::int32_t key, std::int32_t modifiers)
{
  OnKey(kind, key, modifiers);
}

void qixvTool::OnPaneWheel(const qixPointF& pane, const qixPointF& image, std::int32_t delta, std::int32_t modifiers)
{
  OnHover(pane, image, delta, modifiers);
}

void qixvTool::EndAnnotationEdit()
{
  m_manager.EndAnnotationEdit();
}

void qixvTool::CommitPlacement(bool detailsFlag, bool skipDetails)
{
  m_manager.CommitPlacement(detailsFlag, skipDetails);
}

void qixvTool::StoreViewInState(qixvState& state)
{
  m_manager.StoreViewInState(state);
}
