#pragma once
// qixRulerAnnotation: a straight line between two points that shows its
// length; type word "linearmeasure". Handle 0 is the first end, 1 the
// second. The drawing tool creates it with measure type 1.
//
// XML children: "x1", "y1", "x2", "y2" (whole nanometres when the transform
// writes nanometres, pixel floats otherwise), then "measuretype" "0" only for
// measure type 0 (a reader without it sets 1).
#include "annotations/qixAnnotation.h"

class qixRulerAnnotation : public virtual qixAnnotation {
 public:
  // Both ends at (0, 0).
  qixRulerAnnotation(const qixAnnotationTransform& transform, std::int32_t measureType);
  // Reads an "annotation" element; pixels: the coordinates are pixel floats
  // rather than whole nanometres. Throws code 9 for an integer outside int32.
  qixRulerAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform,
                     bool pixels);
  qixRulerAnnotation(const qixRulerAnnotation&) = default;

  qixPointF GetFirstEnd() const { return m_first; }
  qixPointF GetSecondEnd() const { return m_second; }
  void SetEnds(const qixPointF& first, const qixPointF& second);

  // With a lens: the length in nanometres of the rounded end points; without
  // one: the length in pixels.
  double GetLength() const;

  qixPointF GetCentre() const override;
  qixRect GetBoundingRect() const override;
  // Empty unless the measure type is exactly 1 and the ends differ; without
  // a lens "%.0f px", with one FormatLength of the nanometres.
  qixString GetMeasurementText() const override;
  double Measure(int kind, bool& isArea) const override;
  qixString GetMeasurementLabelKey(int kind) const override;
  bool IsMeasurementOnByDefault(int kind) const override;
  bool OnPointerUp(const qixPointF& point, float scale) override;
  void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous) override;
  void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) override;
  // About the midpoint.
  void Rotate(float degrees) override;
  void MoveBy(const qixPointF& offset) override;
  void MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                   const qixPointF& position) override;
  bool IsEditable() const override;
  std::vector<qixPointF> GetHandles() const override;
  // [0] or [1] within 5 x scale (max(|dx|, |dy|)); the second end wins ties.
  qixHandleList FindHandles(float scale, const qixPointF& point) const override;
  qixHandleList FindHandlesInArea(float scale, const qixPointF& a, const qixPointF& b,
                                  const qixPointF& c) const override;
  // Within 3 x scale of the line.
  bool HitTestShape(const qixPointF& point, float scale) const override;
  qixString GetTypeName() const override;
  qixString GetDisplayNameKey() const override;
  qixString GetIconClass() const override;
  void GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                      std::int32_t& sideCode) const override;
  qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document) const override;
  void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm) override;

 private:
  qixPointF m_first;
  qixPointF m_second;
};
