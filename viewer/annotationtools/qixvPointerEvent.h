#pragma once
// One pointer event as a tool receives it: the point in pane pixels, the
// same point in image pixels from the image centre, the button (0 left,
// 1 right, 2 middle, -1 none) and the modifier state.
#include "foundation/qixGeometry.h"

#include <cstdint>

struct qixvPointerEvent {
  qixPoint pane;
  qixPointF image;
  std::int32_t button = 0;
  std::int32_t modifiers = 0;
};
