#pragma once
// Turns the window layer's touch events (a finger down or up, and
// two-finger gesture steps with the change of the fingers' angle and
// distance) into the tools' zoom and rotate gestures: the first step after
// a finger came down begins a zoom gesture; the distance is followed from
// an assumed start of a quarter of the window width (only ratios of
// distances matter to the zoom); a rotation turns the view the way the
// fingers turned.
//
// Main thread only.
#include "foundation/qixGeometry.h"

#include <cstdint>

class qixvTool;

class qixvTouchGestures {
 public:
  void OnFingerDown();
  // Ends the gesture of the tool.
  void OnFingerUp(qixvTool& tool);
  // One step of a gesture: the fingers' centre in window pixels, the
  // number of fingers, the change of their angle (radians, counter
  // clockwise) and of their distance (window widths). One finger does
  // nothing.
  void OnGesture(qixvTool& tool, const qixPoint& centre, std::int32_t fingers, double rotation, double pinch,
                 std::int32_t windowWidth);

  // The distance in pixels the last zoom message carried (0 before one).
  std::uint32_t GetDistance() const { return static_cast<std::uint32_t>(m_distance); }

 private:
  bool m_begin = true;
  double m_distance = 0.0;
};
