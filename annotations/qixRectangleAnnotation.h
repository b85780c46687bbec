#pragma once
// qixRectangleAnnotation: draws a rectangle from one corner to the opposite
// one, aligned with the view, and reads the corner form of a rectangle
// ("type" "rectangle" with "x1", "y1", "x2", "y2", "measuretype"). It is
// always a closed freehand of special type 1 with four corners; everything
// but drawing and construction is the freehand's, and it is written as a
// "freehand" element with "specialtype" "rectangle".
#include "annotations/qixFreehandAnnotation.h"

class qixRectangleAnnotation : public virtual qixFreehandAnnotation {
 public:
  // No corners yet; anchor (0, 0).
  qixRectangleAnnotation(const qixAnnotationTransform& transform, std::int32_t measureType);
  // The corner form (pixels: pixel floats rather than nanometres). The
  // corners are (x1, y1), (x2, y1), (x2, y2), (x1, y2). Throws code 9 for an
  // integer outside int32.
  qixRectangleAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform,
                         bool pixels);
  // Corners given in a frame turned by minus the angle (degrees): the four
  // corners are made as above, then rotated about (0, 0) by the angle.
  qixRectangleAnnotation(float x1, float y1, float x2, float y2, std::int32_t measureType,
                         const qixAnnotationTransform& transform, float angle);
  qixRectangleAnnotation(const qixRectangleAnnotation&) = default;

  // Where drawing started (image pixels).
  qixPointF GetAnchor() const { return m_anchor; }

  qixString GetDisplayNameKey() const override;
  // Drawing on, anchor set, corners emptied.
  void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous) override;
  // The four corners of the rectangle with diagonal anchor-point, aligned
  // with the view at that angle; works whatever the drawing flag.
  void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) override;
  // The first release after StartDrawing completes it.
  bool OnPointerUp(const qixPointF& point, float scale) override;

 private:
  void SetCorners(float x1, float y1, float x2, float y2);

  qixPointF m_anchor;
};
