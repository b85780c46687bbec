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

qixPoint ScalePointRounded(const qixPoint& point, double factor)
{
  return {Saturate(std::round(point.x * factor)), Saturate(std::round(point.y * factor))};
}

qixPoint PointToIntRounded(const qixPointF& point)
{
  return {Saturate(std::round(static_cast<double>(point.x))), Saturate(std::round(static_cast<double>(point.y)))};
}

qixPointF PointToFloat(const qixPoint& point)
{
  return {static_cast<float>(point.x), static_cast<float>(point.y)};
}

namespace {

// A double narrowed to float without leaving the float range by accident:
// a finite value beyond it becomes the infinity of its sign.
float NarrowToFloat(double value)
{
  constexpr double highest = std::numeric_limits<float>::max();
  if (value > highest) return std::numeric_limits<float>::infinity();
  if (value < -highest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace

qixPointF DividePointByPoint(const qixPointF& a, const qixPointF& b)
{
  return {NarrowToFloat(static_cast<double>(a.x) / b.x), NarrowToFloat(static_cast<double>(a.y) / b.y)};
}

qixRect InflateRect(const qixRect& rect, std::int32_t n)
{
  return ResizeAroundCentre(rect, {n, n});
}

qixSize DivideSize(const qixSize& size, double factor)
{
  const qixPoint divided = DividePointRounded({size.width, size.height}, factor);
  return {divided.x, divided.y};
}

bool SizeEquals(const qixSize& size, std::int32_t value)
{
  return size.width == value && size.height == value;
}

qixSize RectSize(const qixRect& rect)
{
  return {Saturate(static_cast<double>(rect.right) - rect.left),
          Saturate(static_cast<double>(rect.bottom) - rect.top)};
}

qixRect ResizeAroundCentre(const qixRect& rect, const qixSize& delta)
{
  const double w = static_cast<double>(rect.right) - rect.left + delta.width;
  const double h = static_cast<double>(rect.bottom) - rect.top + delta.height;
  const double left = std::round((static_cast<double>(rect.left) + rect.right) * 0.5) - std::round(w * 0.5);
  const double top = std::round((static_cast<double>(rect.top) + rect.bottom) * 0.5) - std::round(h * 0.5);
  return {Saturate(left), Saturate(top), Saturate(left + w), Saturate(top + h)};
}

qixRect RectFromPointAndSize(const qixPoint& point, const qixSize& size)
{
  return {point.x, point.y, Saturate(static_cast<double>(point.x) + size.width),
          Saturate(static_cast<double>(point.y) + size.height)};
}

qixPoint PointDifference(const qixPoint& a, const qixPoint& b)
{
  return {Saturate(static_cast<double>(a.x) - b.x), Saturate(static_cast<double>(a.y) - b.y)};
}

qixPoint DividePointRounded(const qixPoint& point, double divisor)
{
  return {Saturate(std::round(point.x / divisor)), Saturate(std::round(point.y / divisor))};
}

std::int32_t ClampInt(std::int32_t value, std::int32_t low, std::int32_t high)
{
  return std::max(low, std::min(value, high));
}

namespace {

constexpr double kPi = 3.141592653589793;

// A multiple of 90 degrees turns sizes exactly: cos and sin of the angle
// are then 0 or +-1 up to rounding, which the components' rounding hides.
bool IsQuarterTurn(double angleDegrees)
{
  return std::fmod(angleDegrees, 90.0) == 0.0;
}

}  // namespace

qixPoint RotateVector(const qixPoint& vector, double angleDegrees)
{
  const double a = angleDegrees * kPi / 180.0;
  const double c = std::cos(a);
  const double s = std::sin(a);
  return {Saturate(std::round(vector.x * c - vector.y * s)), Saturate(std::round(vector.x * s + vector.y * c))};
}

qixPointF RotatePoint(const qixPointF& point, const qixPointF& centre, double degrees)
{
  const double a = degrees * kPi / 180.0;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double dx = static_cast<double>(point.x) - centre.x;
  const double dy = static_cast<double>(point.y) - centre.y;
  return {static_cast<float>(centre.x + dx * c - dy * s), static_cast<float>(centre.y + dy * c + dx * s)};
}

qixSize RotatedBoundingSize(const qixSize& size, double angleDegrees)
{
  if (IsQuarterTurn(angleDegrees)) {
    const qixPoint turned = RotateVector({size.width, size.height}, angleDegrees);
    return {Saturate(std::fabs(static_cast<double>(turned.x))), Saturate(std::fabs(static_cast<double>(turned.y)))};
  }
  const double a = angleDegrees * kPi / 180.0;
  const double c = std::fabs(std::cos(a));
  const double s = std::fabs(std::sin(a));
  const double w = std::fabs(static_cast<double>(size.width));
  const double h = std::fabs(static_cast<double>(size.height));
  return {Saturate(std::round(w * c + h * s)), Saturate(std::round(w * s + h * c))};
}

qixSize FitRotatedSize(const qixSize& source, const qixSize& target, double angleDegrees)
{
  if (IsQuarterTurn(angleDegrees))
    return FitSize(source, RotatedBoundingSize(target, angleDegrees));
  if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0)
    return {};
  const double a = angleDegrees * kPi / 180.0;
  const double c = std::fabs(std::cos(a));
  const double s = std::fabs(std::sin(a));
  const double w = source.width;
  const double h = source.height;
  const double scale = std::min(target.width / (w * c + h * s), target.height / (w * s + h * c));
  // Rounded down, so that the turned box never outgrows the target.
  return {Saturate(std::floor(w * scale)), Saturate(std::floor(h * scale))};
}

namespace {

std::int32_t DivideRoundedAxis(std::int32_t value, std::int32_t divisor)
{
  if (divisor == 0) return 0;
  double q = static_cast<double>(value) / divisor;
  q = q > 0 ? q + 0.5 : q - 0.5;
  q = std::trunc(q);
  if (q >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (q <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(q);
}

}  // namespace

qixSize DivideRounded(const qixSize& value, const qixSize& divisor)
{
  return {DivideRoundedAxis(value.width, divisor.width), DivideRoundedAxis(value.height, divisor.height)};
}

double DistanceBetween(const qixPointF& a, const qixPointF& b)
{
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}
