// The two-finger gestures of every tool: zoom about the point where the
// fingers first met the screen, and rotation about the fingers.
#include "viewer/annotationtools/qixvTool.h"

#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/documents/qixvNavigator.h"

namespace {

qixvNavigator* GestureNavigator(const qixvToolManager& manager)
{
  // A pointer document without a navigator counts as none, so the active document gets the
  // gesture; null when neither has one.
  qixvDocument* document = manager.GetPointerDocument();
  if (document == nullptr || document->GetPosition() == nullptr)
    document = manager.GetActiveDocument();
  return document != nullptr ? document->GetPosition() : nullptr;
}

}  // namespace

void qixvTool::OnGestureZoom(const qixPoint& point, std::uint32_t distance, bool begin)
{
  qixvNavigator* navigator = GestureNavigator(m_manager);
  // The distance is the divisor below, so a frame with zero is dropped.
  if (navigator == nullptr || distance == 0)
    return;
  navigator->Stop(true);
  const qixvRect& view = navigator->GetViewRect();
  const qixPoint relative{point.x - view.left, point.y - view.top};
  if (begin || !m_gestureStarted || m_gestureStartDistance == 0) {
    // These start values stay fixed until the next begin, so each frame scales from them and
    // rounding errors do not pile up.
    m_gestureStartDistance = distance;
    m_gestureStartScale = navigator->GetPosition().scale;
    m_gestureStartPoint = relative;
    m_gestureStarted = true;
  }
  m_gestureDistance = distance;
  // Fingers that start 200 apart at scale 4 and reach 400 give 200 / 400 * 4 = 2: spreading lowers
  // the scale.
  const double target =
      static_cast<double>(m_gestureStartDistance) / static_cast<double>(distance) * m_gestureStartScale;
  navigator->QuickZoomAbout(m_gestureStartPoint, static_cast<float>(target));
}

void qixvTool::OnGestureRotate(const qixPoint& point, float degrees)
{
  qixvNavigator* navigator = GestureNavigator(m_manager);
  if (navigator == nullptr)
    return;
  navigator->Stop(true);
  if (navigator->IsLocked())
    return;
  const qixvRect& view = navigator->GetViewRect();
  const qixPoint relative{point.x - view.left, point.y - view.top};
  // The image point under the fingers is read before and after the turn and the centre moves by
  // the difference: x 500 before and 480 after shifts it by +20, putting 500 back under them.
  const qixPointF before = qixvToolManager::PanePointToImage(*navigator, relative);
  // One frame turns at once and clears any running rotation.
  navigator->RotateTo(navigator->GetPosition().angle + degrees, 1, 0);
  const qixPointF after = qixvToolManager::PanePointToImage(*navigator, relative);
  const qixPosition& position = navigator->GetPosition();
  navigator->SetCentre({position.x + before.x - after.x, position.y + before.y - after.y}, false);
}
