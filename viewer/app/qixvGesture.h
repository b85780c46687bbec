#pragma once
// Touch gestures of one window. SDL reports a finger touching or lifting
// and, while two or more fingers move, one event with the centre of the
// fingers, the change of their angle and the change of their distance. The
// handler turns that stream into the view's gestures:
// - zoom: the current mouse tool hears the fingers' distance (pixels of a
//   nominal 1000-pixel pad, starting at 1000 with each gesture) and whether
//   the gesture has just begun;
// - rotate: the tool hears the change of angle in degrees, once it exceeds
//   0.00001 radians since the last report;
// - pan: with the file browser visible under the fingers, its content
//   scrolls against the movement.
// Zoom and rotate reach the tool only while the current tab shows an image.
// A finger touching or lifting is not the handler's: it answers false, so
// the default handling sees it.
#include "foundation/qixGeometry.h"
#include "platform/window/Window.h"

class qixvWindowView;

class qixvGestureHandler final {
 public:
  // True when the event was a gesture that the handler used.
  bool Handle(const platform::window::Event& event, qixvWindowView& view);

 private:
  bool m_begin = true;
  double m_distance = 0;
  double m_angle = 0;
  double m_lastAngle = 0;
  qixPoint m_lastPan;
};
