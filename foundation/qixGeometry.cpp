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
  // std::round rounds half away from zero.
  const double left = static_cast<double>(centre.x) - std::round(size.width * 0.5);
  const double top = static_cast<double>(centre.y) - std::round(size.height * 0.5);
  return {Saturate(left), Saturate(top), Saturate(left + size.width), Saturate(top + size.height)};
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
