#include "foundation/qixGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::int32_t Saturate(double value)
{
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (!(value >= lowest))  // NaN too
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::min(value, highest));
}

}  // namespace

qixRect CentredRect(const qixPoint& centre, const qixSize& size)
{
  return CentredRect(centre.x, centre.y, size.width, size.height);
}

qixRect CentredRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
{
  // std::round rounds half away from zero.
  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  const double left = static_cast<double>(x) - std::round(w * 0.5);
  const double top = static_cast<double>(y) - std::round(h * 0.5);
  return {Saturate(left), Saturate(top), Saturate(left + w), Saturate(top + h)};
}

qixSize FitSize(const qixSize& source, const qixSize& target)
{
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0)
    return {};
  const double sourceRatio = static_cast<double>(source.width) / source.height;
  const double targetRatio = static_cast<double>(target.width) / target.height;
  if (targetRatio > sourceRatio)
    return {Saturate(std::round(static_cast<double>(target.height) * source.width / source.height)), target.height};
  return {target.width, Saturate(std::round(static_cast<double>(target.width) * source.height / source.width))};
}
