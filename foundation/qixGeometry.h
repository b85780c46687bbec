#pragma once
// Plain points, sizes and rectangles shared by outlines, shapes, views and
// images. Rectangles run from {left, top} to {right, bottom}, right and
// bottom exclusive; y grows downwards. Plain values.
#include <cstdint>

struct qixPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const qixPoint&) const = default;
};

struct qixPointF {
  float x = 0;
  float y = 0;
  bool operator==(const qixPointF&) const = default;
};

struct qixSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const qixSize&) const = default;
};

struct qixRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const qixRect&) const = default;
};

struct qixRectF {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  bool operator==(const qixRectF&) const = default;
};

// The rectangle of the size centred on the point: left = x - round(width /
// 2), top = y - round(height / 2) (half away from zero), right = left +
// width, bottom = top + height. Computed in 64 bits and saturated to the
// 32-bit range, so extreme inputs give a clipped rectangle, never overflow.
qixRect CentredRect(const qixPoint& centre, const qixSize& size);
// The same for 64-bit values (sizes and offsets read from files).
qixRect CentredRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// The largest size with the source's aspect ratio that fits into the target
// (a smaller source is scaled up): when the target is relatively wider than
// the source, the target's height and width = round(height x source width /
// source height); otherwise the target's width and the matching height. A
// source or target without a positive width and height gives {0, 0}.
qixSize FitSize(const qixSize& source, const qixSize& target);

// (round(a.width / b.width), round(a.height / b.height)) in double,
// half away from zero, saturated to the 32-bit range; a zero divisor gives
// 0 on its axis ("nanometres per pixel" of a size without pixels).
qixSize DivideRounded(const qixSize& value, const qixSize& divisor);

// (round(x x factor), round(y x factor)), half away from zero, computed in
// double and saturated to the 32-bit range: ((1, -1), 1.5) gives (2, -2).
qixPoint ScalePointRounded(const qixPoint& point, double factor);

// (round(x), round(y)) of a float point, half away from zero: (0.5, -2.5)
// gives (1, -3). Values beyond the 32-bit range saturate, NaN gives the
// lowest value.
qixPoint PointToIntRounded(const qixPointF& point);

// The integer point as floats.
qixPointF PointToFloat(const qixPoint& point);

// (a.x / b.x, a.y / b.y), each quotient in double precision narrowed to
// float; a quotient beyond the float range becomes an infinity of its sign
// (so does a zero divisor of a non-zero value; 0 / 0 is NaN).
qixPointF DividePointByPoint(const qixPointF& a, const qixPointF& b);

// The rectangle with the same centre (each coordinate rounded half away from
// zero) whose width and height are n larger; saturated to the 32-bit range.
qixRect InflateRect(const qixRect& rect, std::int32_t n);

// (round(width / factor), round(height / factor)), half away from zero,
// saturated; a factor of 0 gives the saturated infinities (0 / 0 the lowest
// value), as DividePointRounded.
qixSize DivideSize(const qixSize& size, double factor);

// True when both the width and the height equal the value.
bool SizeEquals(const qixSize& size, std::int32_t value);

// Integer helpers of window and view geometry. Rounding is half away from
// zero; results are computed in 64 bits and saturated to the 32-bit range.

// (right - left, bottom - top).
qixSize RectSize(const qixRect& rect);

// The rectangle grown by delta (shrunk for negative values) around its
// centre: width w = right - left + delta.width, height h likewise; left =
// round((left + right) / 2) - round(w / 2), top likewise; right = left + w,
// bottom = top + h. (0, 0, 1920, 1080) by (-480, -270) gives (240, 135,
// 1680, 945).
qixRect ResizeAroundCentre(const qixRect& rect, const qixSize& delta);

// (point.x, point.y, point.x + size.width, point.y + size.height).
qixRect RectFromPointAndSize(const qixPoint& point, const qixSize& size);

// (a.x - b.x, a.y - b.y).
qixPoint PointDifference(const qixPoint& a, const qixPoint& b);

// (round(x / d), round(y / d)) in floating point; d = 0 gives the saturated
// infinities (0 / 0 gives the lowest value).
qixPoint DividePointRounded(const qixPoint& point, double divisor);

// max(low, min(value, high)): low when low > high.
std::int32_t ClampInt(std::int32_t value, std::int32_t low, std::int32_t high);

// The vector turned about the origin by the angle in degrees:
// (x cos a - y sin a, x sin a + y cos a), each component rounded half away
// from zero and saturated. A multiple of 90 degrees gives the vector with
// its components exchanged and/or negated.
qixPoint RotateVector(const qixPoint& vector, double angleDegrees);

// The straight-line distance between two points, in double precision.
double DistanceBetween(const qixPointF& a, const qixPointF& b);

// The one rotation of a point of the program: about a centre by an angle in
// degrees, a positive angle turning +x towards +y:
// x' = cx + (x - cx) cos a - (y - cy) sin a,
// y' = cy + (y - cy) cos a + (x - cx) sin a, in double precision, stored as
// floats. Shapes, views and tools all turn points with it.
qixPointF RotatePoint(const qixPointF& point, const qixPointF& centre, double degrees);

// The size of the box that holds a w x h rectangle turned by the angle:
// (|w cos a| + |h sin a|, |w sin a| + |h cos a|), rounded as RotateVector.
// For multiples of 90 degrees it is the absolute value of RotateVector.
qixSize RotatedBoundingSize(const qixSize& size, double angleDegrees);

// The largest size with the source's aspect ratio whose box, once turned
// by the angle, fits into the target. For multiples of 90 degrees this is
// FitSize(source, |RotateVector(target, angle)|). {0, 0} as FitSize for
// sizes without a positive width and height.
qixSize FitRotatedSize(const qixSize& source, const qixSize& target, double angleDegrees);
