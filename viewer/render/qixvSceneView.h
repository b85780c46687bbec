#pragma once
// qixvSceneView: the camera of one view of a slide. The slide lies in the
// plane z = 0 of world space (full-resolution slide pixels, origin at the
// slide's centre, x right, y down); the camera looks at the view position
// from above, rotated by its angle and tilted by its elevation.
//
// Looking straight down (elevation 0) the picture is flat: an orthographic
// projection whose translation snaps to whole screen pixels when the scale
// is a power of two and the angle a multiple of 90 degrees, so tiles map
// texel-exactly onto pixels. A tilted camera has a perspective with a 45
// degree vertical field of view.
//
// Matrices follow the render device's conventions (row vectors,
// left-handed, depth 0..1). Screen points are pixels of the whole view
// (W x H), from its top-left corner. A plain value; any thread.
#include "foundation/qixGeometry.h"
#include "viewer/render/qixPosition.h"
#include "viewer/render/qixvRenderDevice.h"

class qixvSceneView final {
 public:
  qixvSceneView() = default;
  qixvSceneView(const qixPosition& position_, const qixvSize& size_, const qixvRect& rectangle_ = {})
      : position(position_), size(size_), rectangle(rectangle_)
  {
  }

  // The view matrix: flat (with snapping) at elevation 0 unless threeD is
  // set, else the camera's look-to matrix. Eye and target receive the
  // camera's points (x, y, z, 1) when given. The flat matrix reads the
  // rectangle, so ask for the projection first when it may be empty.
  qixvMatrix GetViewMatrix(bool threeD, qixvFloat4* eye = nullptr, qixvFloat4* target = nullptr) const;
  // The projection of the rectangle; an empty rectangle (width or height
  // below 1) is first replaced by {0, 0, W, H} in this view.
  qixvMatrix GetProjectionMatrix();

  // The world point (slide plane z = 0) under a screen point, through the
  // perspective camera whatever the elevation.
  qixPointF ScreenToImage(const qixPoint& screen) const;
  // The screen point (rounded half away from zero) of a world point.
  qixPoint ImageToScreen(const qixPointF& world) const;

  // Full-resolution pixels per screen pixel at the slide plane for a camera
  // distance along the view direction: distance / (H / (2 tan 22.5 deg)).
  float GetFocalLength() const;

  qixPosition position;
  qixvSize size;
  qixvRect rectangle;
};
