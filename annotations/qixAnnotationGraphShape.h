#pragma once
// An annotation as the shape of a histogram or line profile
// (image/qixGraphData.h).
#include "annotations/qixAnnotation.h"
#include "image/qixGraphData.h"

#include <vector>

// An annotation as a graph shape: its bounding rectangle and inside test;
// a ruler's two ends or a freehand shape's vertices (rectangles are freehand
// shapes) as the profile points, none for other annotations. The
// annotation must outlive the shape; the tolerance is not used.
class qixAnnotationGraphShape final : public qixGraphShape {
 public:
  explicit qixAnnotationGraphShape(const qixAnnotation& annotation) : m_annotation(annotation) {}
  qixRect GetBoundingRect() const override;
  bool Contains(float x, float y, float tolerance) const override;
  std::vector<qixPointF> GetProfilePoints() const override;

 private:
  const qixAnnotation& m_annotation;
};
