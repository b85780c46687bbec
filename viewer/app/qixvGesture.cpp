#include "viewer/app/qixvGesture.h"

#include "viewer/gui/qixvWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kNominalPad = 1000.0;
constexpr double kAngleThreshold = 0.00001;

}  // namespace

bool qixvGestureHandler::Handle(const platform::window::Event& event, qixvWindowView& view)
{
  using platform::window::EventType;
  if (event.type == EventType::GestureBegin || event.type == EventType::GestureEnd) {
    m_begin = true;
    return false;
  }
  if (event.type != EventType::Gesture) return false;

  const qixPoint point{event.x, event.y};
  const bool begin = m_begin;
  if (begin) {
    m_begin = false;
    m_distance = kNominalPad;
    m_angle = 0;
    m_lastAngle = 0;
    m_lastPan = point;
  }
  const bool image = view.HasImageDocument();

  m_distance = std::max(1.0, m_distance + event.pinch * kNominalPad);
  if ((begin || event.pinch != 0) && image)
    view.OnGestureZoom(point, static_cast<std::int32_t>(std::lround(m_distance)), begin);

  m_angle += event.rotation;
  if (std::fabs(m_angle - m_lastAngle) > kAngleThreshold && image)
    view.OnGestureRotate(point, (m_angle - m_lastAngle) * 180.0 / std::numbers::pi);
  m_lastAngle = m_angle;

  if (!(point == m_lastPan)) {
    if (view.BrowserContainsPoint(point)) view.ScrollBrowserContent(-(point.x - m_lastPan.x), -(point.y - m_lastPan.y));
    m_lastPan = point;
  }
  return true;
}
