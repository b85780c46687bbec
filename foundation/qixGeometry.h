#pragma once
// Plain points and rectangles shared by outlines, shapes and views. Rectangles
// run from {left, top} to {right, bottom}; y grows downwards.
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
