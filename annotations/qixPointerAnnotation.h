#pragma once
// qixPointerAnnotation: an arrow from a tail to a tip (the spot pointed at),
// with a two-winged head at the tip and rounded ends; type word "pointer",
// no measurement.
//
// Sizes, in image pixels: L the length, e the direction from tail to tip in
// degrees, wings L / 2 long at e - 135 and e - 225 degrees, half line width
// w = max(2, L / 10) / 2. The outline (BuildOutline) is 636 points: caps
// around the tip (0-90), wing A's end (91-271), the inner corner of wing A
// (272), the tail cap (273-453), the inner corner of wing B (454) and wing
// B's end (455-635). Handles are outline indices: 45 (just ahead of the
// tip) moves the tip, 361 (at the tail) moves the tail.
//
// XML children: "x1", "y1" (tip), "x2", "y2" (tail); whole nanometres when
// the transform writes nanometres, pixel floats otherwise.
#include "annotations/qixAnnotation.h"

class qixPointerAnnotation : public virtual qixAnnotation {
 public:
  static constexpr std::int32_t kTipHandle = 45;
  static constexpr std::int32_t kTailHandle = 361;
  static constexpr std::size_t kOutlinePoints = 636;

  // Tip and tail at (0, 0).
  explicit qixPointerAnnotation(const qixAnnotationTransform& transform);
  // Reads an "annotation" element (pixels: pixel floats rather than
  // nanometres), measure type 0. Throws code 9 for an integer outside int32.
  qixPointerAnnotation(const qixXmlNode* element, const qixAnnotationTransform& transform,
                       bool pixels);
  qixPointerAnnotation(const qixPointerAnnotation&) = default;

  qixPointF GetTip() const { return m_tip; }
  qixPointF GetTail() const { return m_tail; }
  void SetEnds(const qixPointF& tip, const qixPointF& tail);

  // A new list of the 636 outline points of the current tip and tail.
  std::vector<qixPointF> BuildOutline() const;

  // The tip.
  qixPointF GetCentre() const override;
  // Tip, tail and wing ends, rounded, grown by ceil(2w).
  qixRect GetBoundingRect() const override;
  bool OnPointerUp(const qixPointF& point, float scale) override;
  // Tip at the point, tail 5 pixels down and right.
  void StartDrawing(const qixPointF& point, const qixColor& colour, bool continuous) override;
  // The tail follows the pointer, at least 7 pixels from the tip when it
  // comes closer than 10.
  void DrawTo(const qixPointF& point, bool continuous, float viewAngle, float scale) override;
  // The tail turns about the tip.
  void Rotate(float degrees) override;
  void MoveBy(const qixPointF& offset) override;
  qixString GetTypeName() const override;
  qixString GetDisplayNameKey() const override;
  qixString GetIconClass() const override;
  // Just beyond the tail on the shaft's line; side bit 0: the tip lies to
  // the right of the tail on the screen, bit 1: below it.
  void GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                      std::int32_t& sideCode) const override;
  qixXmlNode* WriteXml(qixXmlNode* parent, qixXmlDom* document) const override;
  bool IsShape() const override;
  bool IsEditable() const override;
  void MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                   const qixPointF& position) override;
  qixHandleList FindHandlesInArea(float scale, const qixPointF& a, const qixPointF& b,
                                  const qixPointF& c) const override;
  // [45] or [361] within 5 x scale (max(|dx|, |dy|)); the tail wins ties.
  qixHandleList FindHandles(float scale, const qixPointF& point) const override;
  // The whole outline, so that handle indices address it.
  std::vector<qixPointF> GetHandles() const override;
  bool HitTestShape(const qixPointF& point, float scale) const override;
  void ConvertCoordinates(const qixAnnotationTransform& target, const qixPoint& offsetNm) override;
  // Empties the outline cache (which is also rebuilt whenever tip or tail
  // no longer match it, so overriding classes need not call this).
  void OnChanged() override;

 private:
  const std::vector<qixPointF>& GetCachedOutline() const;

  qixPointF m_tip;
  qixPointF m_tail;
  mutable std::vector<qixPointF> m_outline;
  mutable qixPointF m_outlineTip;
  mutable qixPointF m_outlineTail;
};
