#pragma once
// qixCircleAnnotation: a circle given by its centre and radius in image
// pixels, measured by radius and area; type word "circle". Its outline is
// 360 points, one per degree (none for radius 0), kept in the polygon
// member and rebuilt on every change; the outline point index is the handle
// index.
//
// XML children, in order: "x", "y" (the centre), "radius" (nanometres: the
// radius times the mean of the two scales), "measuretype"; whole nanometres
// when the transform writes nanometres, pixel floats otherwise.
#include "annotations/qixAnnotation.h"

#include <atomic>
#include <mutex>

class qixCircleAnnotation : public virtual qixAnnotation {
 public:
  // Centre (0, 0), radius 0.
  qixCircleAnnotation(const qixAnnotationTransform& transform, std::int32_t measureType);
  // Reads an "annotation" element (pixels: pixel floats rather than
  // nanometres). Throws code 9 for an integer outside int32.
  qixCircleAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform,
                      bool pixels);
  qixCircleAnnotation(const qixCircleAnnotation& other);
  qixCircleAnnotation& operator=(const qixCircleAnnotation&) = delete;

  float GetRadius() const { return m_radius; }
  void SetCircle(const qixPointF& centre, float radius);

  // The outline: 360 points, one a degree (none for radius 0), built when
  // first asked for after a change, so that moving a circle costs nothing
  // until then (a TMA grid moves its circles many times while it is laid
  // out). Safe to call from several threads while the circle is not
  // changed.
  const qixPolygon& GetPolygon() const override;
  const qixPolygon& GetOutline() const override;
  qixPointF GetCentre() const override;
  qixRect GetBoundingRect() const override;
  // Strictly inside: the distance to the centre is below the radius.
  bool ContainsPoint(const qixPointF& point) const override;
  // Within 6 x scale of the outline.
  bool HitTestShape(const qixPointF& point, float scale) const override;
  // Kind 1 the radius, kind 2 the area, in (square) nanometres by the mean
  // of the two scales.
  double Measure(int kind, bool& isArea) const override;
  qixString GetMeasurementText() const override;
  qixString GetMeasurementLabelKey(int kind) const override;
  void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous) override;
  // The radius becomes the distance to the point, whatever the drawing flag.
  void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) override;
  bool OnPointerUp(const qixPointF& point, float scale) override;
  // Nothing: a circle looks the same.
  void Rotate(float degrees) override;
  void MoveBy(const qixPointF& offset) override;
  std::vector<qixPointF> GetHandles() const override;
  bool IsEditable() const override;
  // The outline point nearest by max(|dx|, |dy|) when within 5 x scale.
  qixHandleList FindHandles(float scale, const qixPointF& point) const override;
  // The radius becomes the pointer's distance from the centre.
  void MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                   const qixPointF& position) override;
  qixString GetResizeCursor(float scale, float viewAngle, const qixPointF& point) const override;
  qixString GetTypeName() const override;
  qixString GetDisplayNameKey() const override;
  qixString GetIconClass() const override;
  void GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                      std::int32_t& sideCode) const override;
  qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document) const override;
  void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm) override;

 private:
  // Marks the outline out of date.
  void RebuildOutline();
  void EnsureOutline() const;
  // Index of the outline point nearest by max(|dx|, |dy|), or -1.
  std::int32_t FindNearestOutlinePoint(const qixPointF& point, float& distance) const;

  qixPointF m_centre;
  float m_radius = 0.0f;
  mutable std::mutex m_outlineLock;
  // m_polygon matches the centre and radius.
  mutable std::atomic<bool> m_outlineCurrent{true};
};
