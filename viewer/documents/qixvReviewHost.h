#pragma once
// What the review settings window needs of the image document it sets a
// review up for, so that the window (a GUI window) and the document meet
// through this interface rather than through each other's headers. The
// image document implements it.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixGeometry.h"
#include "viewer/documents/qixvReviewPath.h"

#include <memory>

class qixvNavigator;

class qixvReviewHost {
 public:
  virtual ~qixvReviewHost() = default;

  // The navigator of the document's view: its native objective
  // magnification (0 when the slide states none), angle and view
  // rectangle (pixels) shape the review.
  virtual const qixvNavigator& GetReviewNavigator() const = 0;
  // The image's full-resolution size in pixels.
  virtual qixSize GetReviewImageSize() const = 0;
  // The transform of the image's default view: preset areas are read with
  // it, and a pixel size other than 0 makes the image calibrated.
  virtual qixAnnotationTransform GetReviewTransform() const = 0;
  // Takes a new review path and starts playing it; null releases any path
  // the document held.
  virtual void SetReviewPath(std::unique_ptr<qixvReviewPath> path) = 0;

 protected:
  qixvReviewHost() = default;
  qixvReviewHost(const qixvReviewHost&) = default;
  qixvReviewHost& operator=(const qixvReviewHost&) = default;
};
