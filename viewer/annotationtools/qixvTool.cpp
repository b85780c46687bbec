#include "viewer/annotationtools/qixvTool.h"

#include "viewer/annotationtools/qixvToolManager.h"

#include <cmath>

qixvTool::qixvTool(qixvToolManager& manager) : m_manager(manager) {}

qixvTool::~qixvTool() = default;

bool qixvTool::OnMouseEvent(std::int32_t kind, const qixPoint& panePoint, const qixPointF& imagePoint,
                            std::int32_t button, std::int32_t modifiers)
{
  switch (kind) {
    case 1:
      OnMouseMove(panePoint, imagePoint, button, modifiers);
      return true;
    case 2:
      OnMouseDown(panePoint, imagePoint, button, modifiers);
      return true;
    case 3:
      OnMouseUp(panePoint, imagePoint, button, modifiers);
      return true;
    case 4:
      OnClick(panePoint, imagePoint, button, modifiers);
      return true;
    case 5:
      OnDoubleClick(panePoint, imagePoint, button, modifiers);
      return true;
    case 6:
      OnDragStart(panePoint, imagePoint, button, modifiers);
      return true;
    case 7:
      OnDrag(panePoint, imagePoint, button, modifiers);
      return true;
    case 8:
      OnDragEnd(panePoint, imagePoint, button, modifiers);
      return true;
    default:
      return false;
  }
}

bool qixvTool::OnHover(const qixPointF& panePoint, const qixPointF& imagePoint, std::int32_t wheelDelta,
                       std::int32_t modifiers)
{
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
void qixvTool::OnMouseMove(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnMouseDown(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnMouseUp(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnClick(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnDoubleClick(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnDragStart(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnDrag(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
void qixvTool::OnDragEnd(const qixPoint&, const qixPointF&, std::int32_t, std::int32_t) {}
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
