#include "viewer/annotationtools/qixvTouchGestures.h"

#include "viewer/annotationtools/qixvTool.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void qixvTouchGestures::OnFingerDown()
{
  m_begin = true;
}

void qixvTouchGestures::OnFingerUp(qixvTool& tool)
{
  m_begin = true;
  tool.OnGestureEnd();
}

void qixvTouchGestures::OnGesture(qixvTool& tool, const qixPoint& centre, std::int32_t fingers, double rotation,
                                  double pinch, std::int32_t windowWidth)
{
  if (fingers < 2 || windowWidth <= 0)
    return;
  const bool begin = m_begin;
  if (begin)
    m_distance = windowWidth / 4.0;
  m_distance = std::max(1.0, m_distance + pinch * windowWidth);
  if (begin || pinch != 0.0)
    tool.OnGestureZoom(centre, static_cast<std::uint32_t>(std::lround(m_distance)), begin);
  m_begin = false;
  if (rotation != 0.0) {
    // Counter-clockwise fingers turn the image with them; the view's angle
    // grows clockwise on screen.
    tool.OnGestureRotate(centre, static_cast<float>(-rotation * 180.0 / std::numbers::pi));
  }
}
