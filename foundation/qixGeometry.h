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
