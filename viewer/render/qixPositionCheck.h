#pragma once
// The check of a position that comes from outside the view (command words,
// conference peers) before it is applied: a view cannot take a field that
// is not a finite number, nor a scale that is not above 0.
#include "viewer/render/qixPosition.h"

#include <cmath>

// The name of the first unusable field ("x", "y", "scale", "angle",
// "elevation"); null when every field is usable.
inline const char* FindUnusablePositionField(const qixPosition& p)
{
  if (!std::isfinite(p.x)) return "x";
  if (!std::isfinite(p.y)) return "y";
  if (!std::isfinite(p.scale) || !(p.scale > 0.0f)) return "scale";
  if (!std::isfinite(p.angle)) return "angle";
  if (!std::isfinite(p.elevation)) return "elevation";
  return nullptr;
}
