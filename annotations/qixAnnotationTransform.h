#pragma once
// The frame of annotations: how image pixels (floats, counted from the image
// centre) map to slide coordinates in whole nanometres, and the rounding
// helpers that every shape shares (rotation and growing a rectangle about
// its centre are foundation's RotatePoint and InflateRect).
//
// Every helper here is pure, thread-safe and never throws. Conversions from
// floating point to 32-bit integers saturate at the int32 range and map NaN
// to 0, so no input gives undefined behaviour.
#include "foundation/qixGeometry.h"

#include <cstdint>

// The transform of one image (its default view): nanometres =
// pixels x nanometres per pixel + origin. Plain value.
struct qixAnnotationTransform {
  std::int32_t originX = 0;  // slide x in nanometres of pixel x = 0
  std::int32_t originY = 0;
  float nmPerPixelX = 0.0f;  // size of one image pixel along x
  float nmPerPixelY = 0.0f;
  float lens = 0.0f;  // objective magnification ("Lens" metadata); 0 when none

  // Both scales finite and above 0: nanometres can be turned back into
  // pixels.
  bool IsCalibrated() const;
  // The outline shapes and saved views write whole nanometres (rather than
  // pixel floats): a lens other than 0 (a NaN lens counts as other than 0)
  // on a calibrated image. Uncalibrated images always use pixels.
  bool WritesNanometres() const;
  // The mean of the two scales, (x + y) x 0.5, in single precision.
  float GetMeanNmPerPixel() const;

  bool operator==(const qixAnnotationTransform&) const = default;
};

// Rounds half away from zero (2.5 gives 3, -2.5 gives -3), saturating at the
// int32 range; NaN gives 0.
std::int32_t RoundToInt32(double value);
// Floor and ceiling, saturating likewise.
std::int32_t FloorToInt32(double value);
std::int32_t CeilToInt32(double value);
// Truncation toward zero, saturating likewise.
std::int32_t TruncateToInt32(double value);

// A pixel point in whole nanometres: x x nanometres per pixel x + origin x in
// double precision, rounded half away from zero; y likewise. Used by every
// measurement, the physical centre and the nanometre form of annotation
// files, so that reading a file and writing it again gives the same numbers.
qixPoint TransformPointRounded(const qixAnnotationTransform& transform, const qixPointF& point);

// The pixel point of whole nanometres: (X - origin x) / nanometres per pixel
// x, the difference taken in 64 bits and the quotient in double precision,
// then narrowed to float; y likewise. A scale that is not finite and above 0
// counts as 1, so an uncalibrated transform never divides by zero.
qixPointF InverseTransformPoint(const qixAnnotationTransform& transform, const qixPoint& point);
float InverseTransformX(const qixAnnotationTransform& transform, std::int32_t x);
float InverseTransformY(const qixAnnotationTransform& transform, std::int32_t y);
// A distance in nanometres (already relative to the origin) in pixels of
// that scale, with the same rule for unusable scales.
float NanometresToPixels(std::int64_t nanometres, float nmPerPixel);

// ConvertCoordinates of one point: the point in whole nanometres through
// the source transform (TransformPointRounded), plus the offset in
// nanometres, back into pixels of the target transform (sums in 64 bits).
qixPointF ConvertPointBetween(const qixAnnotationTransform& from, const qixAnnotationTransform& to,
                              const qixPointF& point, const qixPoint& offsetNm);

