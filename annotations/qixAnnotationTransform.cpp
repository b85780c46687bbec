/*
 * Converts between image pixels and whole nanometres on the slide, and rounds doubles to int32
 * without overflow. Going to nanometres multiplies by the pixel size and adds the origin; going
 * back subtracts the origin and divides. Conversion between two images chains both steps, with the
 * offset added in nanometres.
 */
#include "annotations/qixAnnotationTransform.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

constexpr double kInt32Min = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kInt32Max = static_cast<double>(std::numeric_limits<std::int32_t>::max());

// A whole-numbered double to int32, saturating; NaN gives 0.
std::int32_t SaturateWhole(double whole)
{
  // NaN compares false with both limits and would reach the cast, which is undefined for it as for
  // values out of range.
  if (std::isnan(whole))
    return 0;
  if (whole <= kInt32Min)
    return std::numeric_limits<std::int32_t>::min();
  if (whole >= kInt32Max)
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(whole);
}

bool IsUsableScale(float scale)
{
  return std::isfinite(scale) && scale > 0.0f;
}

// Used as a divisor, so an unusable pixel size counts as 1 nanometre per pixel instead of dividing
// by zero.
double UsableScale(float scale)
{
  return IsUsableScale(scale) ? static_cast<double>(scale) : 1.0;
}

}  // namespace

bool qixAnnotationTransform::IsCalibrated() const
{
  return IsUsableScale(nmPerPixelX) && IsUsableScale(nmPerPixelY);
}

bool qixAnnotationTransform::WritesNanometres() const
{
  return lens != 0.0f && IsCalibrated();
}

float qixAnnotationTransform::GetMeanNmPerPixel() const
{
  return (nmPerPixelX + nmPerPixelY) * 0.5f;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t RoundToInt32(double value)
{
  // 0.5 is added above 0 and -0.5 otherwise, and the sum truncated.
  return SaturateWhole(std::trunc(value > 0.0 ? value + 0.5 : value - 0.5));
}

std::int32_t FloorToInt32(double value)
{
  return SaturateWhole(std::floor(value));
}

std::int32_t CeilToInt32(double value)
{
  return SaturateWhole(std::ceil(value));
}

std::int32_t TruncateToInt32(double value)
{
  return SaturateWhole(std::trunc(value));
}

// Pixel 10 at 250 nanometres per pixel with origin 1000 gives 3500.
qixPoint TransformPointRounded(const qixAnnotationTransform& transform, const qixPointF& point)
{
  const double x = static_cast<double>(point.x) * transform.nmPerPixelX + transform.originX;
  const double y = static_cast<double>(point.y) * transform.nmPerPixelY + transform.originY;
  return {RoundToInt32(x), RoundToInt32(y)};
}

float NanometresToPixels(std::int64_t nanometres, float nmPerPixel)
{
  return static_cast<float>(static_cast<double>(nanometres) / UsableScale(nmPerPixel));
}

// The coordinate is widened before the subtraction, as the difference of two int32 values may not
// fit in int32.
float InverseTransformX(const qixAnnotationTransform& transform, std::int32_t x)
{
  return NanometresToPixels(static_cast<std::int64_t>(x) - transform.originX, transform.nmPerPixelX);
}

float InverseTransformY(const qixAnnotationTransform& transform, std::int32_t y)
{
  return NanometresToPixels(static_cast<std::int64_t>(y) - transform.originY, transform.nmPerPixelY);
}

qixPointF InverseTransformPoint(const qixAnnotationTransform& transform, const qixPoint& point)
{
  return {InverseTransformX(transform, point.x), InverseTransformY(transform, point.y)};
}

// Pixel 4 at 500 nanometres per pixel from origin 0 is 2000; offset 1000 and target origin 500
// make 2500, which is pixel 10 at 250. Passing through whole nanometres rounds the position by up
// to half a nanometre.
qixPointF ConvertPointBetween(const qixAnnotationTransform& from, const qixAnnotationTransform& to,
                              const qixPointF& point, const qixPoint& offsetNm)
{
  const qixPoint nm = TransformPointRounded(from, point);
  const std::int64_t x = static_cast<std::int64_t>(offsetNm.x) + nm.x - to.originX;
  const std::int64_t y = static_cast<std::int64_t>(offsetNm.y) + nm.y - to.originY;
  return {NanometresToPixels(x, to.nmPerPixelX), NanometresToPixels(y, to.nmPerPixelY)};
}

