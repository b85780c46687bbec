#pragma once
// qixPosition: where a view of a slide looks. A plain value shared by the
// navigator, its history, the synchronisers, the review paths and the scene
// renderer; copied whole.
//
// Frame: x and y are full-resolution slide pixels measured from the slide's
// centre (x to the right, y downwards); scale is full-resolution pixels per
// screen pixel; angle and elevation are degrees (elevation 0 looks straight
// down, negative values tilt the slide away).
#include <cstdint>

class qixPosition {
 public:
  qixPosition() = default;
  qixPosition(float x_, float y_, float scale_, float angle_ = 0.0f) : x(x_), y(y_), scale(scale_), angle(angle_) {}
  qixPosition(const qixPosition&) = default;
  qixPosition& operator=(const qixPosition&) = default;
  virtual ~qixPosition() = default;

  bool operator==(const qixPosition& o) const
  {
    return x == o.x && y == o.y && z == o.z && scale == o.scale && angle == o.angle && elevation == o.elevation &&
           mirror == o.mirror && keep == o.keep;
  }

  float x = 0.0f;
  float y = 0.0f;
  std::int32_t z = 0;  // focal plane
  float scale = 1.0f;
  float angle = 0.0f;
  float elevation = 0.0f;
  std::uint8_t mirror = 0;  // 1: shown mirrored left to right
  std::uint8_t keep = 0;    // 1: the navigation history keeps this entry
};
