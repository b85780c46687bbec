/*
 * Models an arrow by its tip and tail and derives the rest from them on demand. MeasureArrow turns
 * the ends into sizes, an angle and wing ends; BuildOutline strings arcs and inner corners into a
 * contour; GetCachedOutline keeps that contour for handle lookup and hit testing. After
 * construction, methods that change an end finish with OnChanged, which empties the cache. The
 * order of the outline points is a contract, since handle numbers index into it.
 */
#include "annotations/qixPointerAnnotation.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixAngle.h"

#include <algorithm>
#include <cmath>

namespace {

qixPointF Add(const qixPointF& a, const qixPointF& b)
{
  return {a.x + b.x, a.y + b.y};
}

// length x the unit vector at the angle in degrees.
qixPointF Polar(float length, double degrees)
{
  return RotatePoint({length, 0.0f}, {}, degrees);
}

// The arrow's derived sizes.
struct ArrowGeometry {
  float length;
  float direction;  // degrees, tail to tip
  float wing;
  float halfWidth;
  qixPointF wingA;
  qixPointF wingB;
};

// The wings lie 135 degrees either side of the direction, so they sweep back at 45 degrees to the
// shaft. A length of 100 gives wing 50 and halfWidth 5; a length of 10 hits the lower limit and
// gives halfWidth 1. Coinciding ends give length, direction and wing 0, still with halfWidth 1.
ArrowGeometry MeasureArrow(const qixPointF& tip, const qixPointF& tail)
{
  ArrowGeometry g{};
  const double dx = static_cast<double>(tail.x) - tip.x;
  const double dy = static_cast<double>(tail.y) - tip.y;
  g.length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  g.direction = static_cast<float>(RadiansToDegrees(std::atan2(tip.y - tail.y, tip.x - tail.x)));
  g.wing = g.length * 0.5f;
  g.halfWidth = std::max(2.0f, g.length / 10.0f) * 0.5f;
  g.wingA = Add(tip, Polar(g.wing, g.direction - 135.0f));
  g.wingB = Add(tip, Polar(g.wing, g.direction - 225.0f));
  return g;
}

// Emits steps + 1 points, both ends included, so steps must be above 0. The angle runs downwards
// when end is below start, as in each call from BuildOutline.
void AppendArc(std::vector<qixPointF>& out, const qixPointF& centre, float radius, float start,
               float end, int steps)
{
  for (int i = 0; i <= steps; ++i) {
    const float angle = start + static_cast<float>(i) * (end - start) / static_cast<float>(steps);
    out.push_back(Add(centre, Polar(radius, angle)));
  }
}

// Where the line through a and b meets the line through m and n; the
// midpoint of b and m when they are parallel or meet at a.
qixPointF Intersect(const qixPointF& a, const qixPointF& b, const qixPointF& m, const qixPointF& n)
{
  const float num = (a.y - m.y) * (n.x - m.x) - (a.x - m.x) * (n.y - m.y);
  const float den = (b.x - a.x) * (n.y - m.y) - (b.y - a.y) * (n.x - m.x);
  // r below is the position of the crossing along a to b, 0 at a and 1 at b. A zero-length arrow
  // makes a equal b and so den 0; the midpoint avoids the division by zero.
  if (num == 0.0f || den == 0.0f)
    return {(b.x + m.x) * 0.5f, (b.y + m.y) * 0.5f};
  const float r = num / den;
  return {a.x + r * (b.x - a.x), a.y + r * (b.y - a.y)};
}

}  // namespace

qixPointerAnnotation::qixPointerAnnotation(const qixAnnotationTransform& transform)
    : qixAnnotation(transform, 0)
{
}

qixPointerAnnotation::qixPointerAnnotation(const qixXmlNode* element,
                                           const qixAnnotationTransform& transform, bool pixels)
    : qixAnnotation(transform, 0)
{
  ReadColourAndOwner(element);
  m_tip = ReadXmlChildPoint(element, "x1", "y1", transform, pixels);
  m_tail = ReadXmlChildPoint(element, "x2", "y2", transform, pixels);
}

void qixPointerAnnotation::SetEnds(const qixPointF& tip, const qixPointF& tail)
{
  m_tip = tip;
  m_tail = tail;
  OnChanged();
}

std::vector<qixPointF> qixPointerAnnotation::BuildOutline() const
{
  const ArrowGeometry g = MeasureArrow(m_tip, m_tail);
  const float e = g.direction;
  const float w = g.halfWidth;
  std::vector<qixPointF> out;
  out.reserve(kOutlinePoints);
  // Each arc has one point per degree, so the pieces add up to 91 + 181 + 1 + 181 + 1 + 181 = 636.
  // Index 45 falls at angle e, w ahead of the tip; index 361 is step 88 of the tail cap, at e -
  // 178. Changing a step count or the order of the pieces shifts what the handle constants
  // address.
  AppendArc(out, m_tip, w, e + 45.0f, e - 45.0f, 90);
  AppendArc(out, g.wingA, w, e - 45.0f, e - 225.0f, 180);
  // The inner edge of wing A meets the shaft edge on the same side. Both edges are centre lines
  // moved sideways by w.
  out.push_back(Intersect(Add(g.wingA, Polar(w, e - 225.0f)), Add(m_tip, Polar(w, e - 225.0f)),
                          Add(m_tip, Polar(w, e - 90.0f)), Add(m_tail, Polar(w, e - 90.0f))));
  AppendArc(out, m_tail, w, e - 90.0f, e - 270.0f, 180);
  out.push_back(Intersect(Add(g.wingB, Polar(w, e - 135.0f)), Add(m_tip, Polar(w, e - 135.0f)),
                          Add(m_tip, Polar(w, e + 90.0f)), Add(m_tail, Polar(w, e + 90.0f))));
  AppendArc(out, g.wingB, w, e - 135.0f, e - 315.0f, 180);
  return out;
}

// Writes mutable members although const, so concurrent calls on one object need outside locking.
// The contents behind the returned reference last until an end changes.
const std::vector<qixPointF>& qixPointerAnnotation::GetCachedOutline() const
{
  if (m_outline.empty() || !(m_outlineTip == m_tip) || !(m_outlineTail == m_tail)) {
    m_outline = BuildOutline();
    m_outlineTip = m_tip;
    m_outlineTail = m_tail;
  }
  return m_outline;
}

qixPointF qixPointerAnnotation::GetCentre() const
{
  return m_tip;
}

qixRect qixPointerAnnotation::GetBoundingRect() const
{
  const ArrowGeometry g = MeasureArrow(m_tip, m_tail);
  const qixPointF points[] = {m_tip, m_tail, g.wingA, g.wingB};
  float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const qixPointF& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const qixRect rect{RoundToInt32(minX), RoundToInt32(minY), RoundToInt32(maxX), RoundToInt32(maxY)};
  // Rounding can pull an edge inwards by half a pixel, and the caps reach w beyond the points. As
  // w is at least 1, growing by 2w covers both; an arrow 100 long grows the box by 10.
  return InflateRect(rect, TruncateToInt32(std::ceil(2.0 * g.halfWidth)));
}

bool qixPointerAnnotation::OnPointerUp(const qixPointF& /*point*/, float /*scale*/)
{
  return m_drawing;
}

void qixPointerAnnotation::StartDrawing(const qixPointF& point, const qixColor& colour,
                                        bool /*continuous*/)
{
  m_drawing = true;
  m_colour = colour;
  m_tip = point;
  m_tail = {point.x + 5.0f, point.y + 5.0f};
  OnChanged();
}

void qixPointerAnnotation::DrawTo(const qixPointF& point, bool /*continuous*/, float /*viewAngle*/,
                                  float /*scale*/)
{
  m_tail = point;
  if (m_tail == m_tip) {
    m_tail = {m_tip.x + 5.0f, m_tip.y + 5.0f};
  } else {
    const double dx = static_cast<double>(m_tail.x) - m_tip.x;
    const double dy = static_cast<double>(m_tail.y) - m_tip.y;
    // Short arrows are set to length 7 in their own direction, which also pulls in a tail 9 pixels
    // away. With the tip at (0, 0), a pointer at (3, 4) is 5 away and puts the tail at (4.2, 5.6).
    if (std::sqrt(dx * dx + dy * dy) < 10.0)
      m_tail = Add(m_tip, Polar(7.0f, RadiansToDegrees(std::atan2(m_tail.y - m_tip.y, m_tail.x - m_tip.x))));
  }
  OnChanged();
}

void qixPointerAnnotation::Rotate(float degrees)
{
  m_tail = RotatePoint(m_tail, m_tip, degrees);
  OnChanged();
}

void qixPointerAnnotation::MoveBy(const qixPointF& offset)
{
  m_tip = Add(m_tip, offset);
  m_tail = Add(m_tail, offset);
  OnChanged();
}

qixString qixPointerAnnotation::GetTypeName() const
{
  return "pointer";
}

qixString qixPointerAnnotation::GetDisplayNameKey() const
{
  return "AnnotatePointer";
}

qixString qixPointerAnnotation::GetIconClass() const
{
  return "annoPointer";
}

void qixPointerAnnotation::GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                                          std::int32_t& sideCode) const
{
  const ArrowGeometry g = MeasureArrow(m_tip, m_tail);
  // The turned copies serve only the side test; the anchor is worked out from the unturned ends.
  // In an unturned, unmirrored view, tip (10, 20) and tail (0, 0) give side code 3; equal
  // coordinates leave a bit at 0.
  const qixPointF tip = RotatePoint(m_tip, {}, -viewAngle);
  const qixPointF tail = RotatePoint(m_tail, {}, -viewAngle);
  anchor = Add(m_tail, Polar(g.halfWidth, RadiansToDegrees(std::atan2(m_tail.y - m_tip.y, m_tail.x - m_tip.x))));
  const float m = mirrored ? -1.0f : 1.0f;
  const std::int32_t right = tip.x * m > tail.x * m ? 1 : 0;
  sideCode = tip.y > tail.y ? 2 + right : right;
}

qixXmlNode* qixPointerAnnotation::WriteXml(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* element = WriteXmlBase(parent, document);
  const bool nanometres = m_transform.WritesNanometres();
  AppendXmlPointChildren(element, "x1", "y1", m_tip, m_transform, nanometres);
  AppendXmlPointChildren(element, "x2", "y2", m_tail, m_transform, nanometres);
  return element;
}

bool qixPointerAnnotation::IsShape() const
{
  return true;
}

bool qixPointerAnnotation::IsEditable() const
{
  return true;
}

void qixPointerAnnotation::MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                                       const qixPointF& /*position*/)
{
  // Other outline indices are skipped, and an index listed twice moves its end twice.
  for (std::int32_t handle : handles) {
    if (handle == kTipHandle)
      m_tip = Add(m_tip, offset);
    else if (handle == kTailHandle)
      m_tail = Add(m_tail, offset);
  }
  OnChanged();
}

qixHandleList qixPointerAnnotation::FindHandlesInArea(float /*scale*/, const qixPointF& a,
                                                      const qixPointF& b, const qixPointF& c) const
{
  const std::vector<qixPointF>& outline = GetCachedOutline();
  qixHandleList handles;
  if (IsInParallelogram(outline[kTipHandle], a, b, c))
    handles.push_back(kTipHandle);
  if (IsInParallelogram(outline[kTailHandle], a, b, c))
    handles.push_back(kTailHandle);
  return handles;
}

qixHandleList qixPointerAnnotation::FindHandles(float scale, const qixPointF& point) const
{
  const std::vector<qixPointF>& outline = GetCachedOutline();
  const float c = ChebyshevDistance(outline[kTipHandle], point);
  const float d = ChebyshevDistance(outline[kTailHandle], point);
  const float tolerance = 5.0f * scale;
  // If the tip is nearer but outside the tolerance, the tail is no closer, so the second test
  // fails as well.
  if (c < d && c < tolerance)
    return {kTipHandle};
  if (d < tolerance)
    return {kTailHandle};
  return {};
}

std::vector<qixPointF> qixPointerAnnotation::GetHandles() const
{
  return GetCachedOutline();
}

bool qixPointerAnnotation::HitTestShape(const qixPointF& point, float scale) const
{
  return IsNearPolyline(point, GetCachedOutline(), scale, true);
}

void qixPointerAnnotation::ConvertCoordinates(const qixAnnotationTransform& target,
                                              const qixPoint& offsetNm)
{
  m_tip = ConvertPoint(m_tip, target, offsetNm);
  m_tail = ConvertPoint(m_tail, target, offsetNm);
  OnChanged();
}

void qixPointerAnnotation::OnChanged()
{
  m_outline.clear();
}
