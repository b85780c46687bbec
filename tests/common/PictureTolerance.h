#pragma once
// The GUI tests' tolerance when a drawn picture is compared with a stored
// one: rasterisers may differ in the odd edge pixel, never in what is
// drawn. At most one pixel in a thousand may differ by more than 32 levels
// in a channel, and the mean difference over all channels stays within 0.5.
#include <algorithm>
#include <cstdlib>

namespace qixtest {

struct PictureDifference {
  long pixels = 0;     // compared
  long different = 0;  // by more than 32 levels in a channel
  double mean = 0;     // over every channel of every pixel

  bool Within() const { return different <= pixels / 1000 && mean <= 0.5; }
};

// Compares width x height pixels; actual(x, y, c) and expected(x, y, c)
// give channel c (0..2, red first) of the pixel at (x, y).
template <class Actual, class Expected>
PictureDifference ComparePictures(int width, int height, Actual actual, Expected expected)
{
  PictureDifference result;
  double total = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(static_cast<int>(actual(x, y, c)) - static_cast<int>(expected(x, y, c)));
        worst = std::max(worst, d);
        total += d;
      }
      if (worst > 32) ++result.different;
    }
  result.pixels = static_cast<long>(width) * height;
  result.mean = result.pixels > 0 ? total / static_cast<double>(result.pixels * 3) : 0;
  return result;
}

}  // namespace qixtest
