/*
 * Turns a pixel size into a magnification and picks the nearest preset: 1000 nm gives 9.2, 10 is
 * nearer than 5, and 20 ends the scan, so the result is 10.
 */
#include "formats/common/qixLensFromPixelSize.h"

#include <cmath>

float LensFromPixelSize(std::int32_t nanometresPerPixel)
{
  if (nanometresPerPixel <= 0)
    return 0.0f;
  static constexpr float kPresets[] = {0.0f, 1.0f, 1.25f, 2.5f, 5.0f, 10.0f, 20.0f,
                                       40.0f, 63.0f, 80.0f, 100.0f, 120.0f, 160.0f, 200.0f};
  const float value = 230.0f / static_cast<float>(nanometresPerPixel) * 40.0f;
  float best = kPresets[0];
  float bestDistance = std::fabs(value - best);
  for (const float preset : kPresets) {
    const float distance = std::fabs(value - preset);
    if (distance < bestDistance) {
      best = preset;
      bestDistance = distance;
    } else if (preset > value) {
      break;
    }
  }
  // Sizes up to 51 nm end here as 0.
  return best == 200.0f ? 0.0f : best;
}
