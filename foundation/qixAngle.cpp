#include "foundation/qixAngle.h"

#include <cmath>
#include <numbers>

float NormalizeAngle(float degrees)
{
  float folded = std::fmod(degrees, 360.0f);
  if (degrees < 0)
    folded += 360.0f;
  return folded;
}

int NormalizeAngleInt(int degrees)
{
  int folded = degrees % 360;
  if (degrees < 0)
    folded += 360;
  return folded;
}

float SnapToQuarterTurn(float degrees)
{
  const float angle = NormalizeAngle(degrees);
  if (angle < 45 || angle > 315)
    return 0;
  if (angle < 135)
    return 90;
  if (angle < 225)
    return 180;
  return 270;
}

bool NearlyEqual(float a, float b)
{
  // The relative test alone divides by zero for a == 0 and by infinity for
  // equal infinities, calling equal values unequal.
  if (a == b)
    return true;
  return std::fabs((a - b) / a) < 0.01f;
}

double RadiansToDegrees(double radians)
{
  return radians * 180.0 / std::numbers::pi;
}
