/*
 * Measures the straight distance between two points kept in image coordinates. Methods that move
 * an end change the stored points and then call OnChanged; length, text, box and label position
 * are computed from the points on request. The transform decides the unit: GetLength answers in
 * nanometres when it writes nanometres and in pixels otherwise, and the text and Measure build on
 * that. The first point is handle 0 and the second is handle 1.
 */
#include "annotations/qixRulerAnnotation.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixUnits.h"

#include <algorithm>
#include <cmath>

qixRulerAnnotation::qixRulerAnnotation(const qixAnnotationTransform& transform,
                                       std::int32_t measureType)
    : qixAnnotation(transform, measureType)
{
}

qixRulerAnnotation::qixRulerAnnotation(const qixXmlNode* element,
                                       const qixAnnotationTransform& transform, bool pixels)
    : qixAnnotation(transform, 1)
{
  // The base starts with measure type 1, which stays when the child is absent.
  if (FindXmlElement(element, "measuretype"))
    m_measureType = ReadXmlChildInt(element, "measuretype");
  ReadColourAndOwner(element);
  m_first = ReadXmlChildPoint(element, "x1", "y1", transform, pixels);
  m_second = ReadXmlChildPoint(element, "x2", "y2", transform, pixels);
}

void qixRulerAnnotation::SetEnds(const qixPointF& first, const qixPointF& second)
{
  m_first = first;
  m_second = second;
  OnChanged();
}

double qixRulerAnnotation::GetLength() const
{
  if (m_transform.WritesNanometres()) {
    // Each end is rounded to a whole nanometre before the distance is taken, so the length belongs
    // to the rounded ends, not the float positions. The cast to double comes before the
    // subtraction, so ends far apart cannot overflow an integer.
    const qixPoint a = TransformPointRounded(m_transform, m_first);
    const qixPoint b = TransformPointRounded(m_transform, m_second);
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dy * dy + dx * dx);
  }
  const float dx = m_second.x - m_first.x;
  const float dy = m_second.y - m_first.y;
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

qixPointF qixRulerAnnotation::GetCentre() const
{
  // Summing in double keeps digits that a float sum would round away before the halving.
  return {static_cast<float>((static_cast<double>(m_first.x) + m_second.x) * 0.5),
          static_cast<float>((static_cast<double>(m_first.y) + m_second.y) * 0.5)};
}

qixRect qixRulerAnnotation::GetBoundingRect() const
{
  // Rounds outwards so that both ends lie within the box: x values 1.2 and 3.8 give 1 and 4.
  return {FloorToInt32(std::min(m_first.x, m_second.x)), FloorToInt32(std::min(m_first.y, m_second.y)),
          CeilToInt32(std::max(m_first.x, m_second.x)), CeilToInt32(std::max(m_first.y, m_second.y))};
}

qixString qixRulerAnnotation::GetMeasurementText() const
{
  if (m_first == m_second || m_measureType != 1)
    return qixString();
  if (!m_transform.WritesNanometres()) {
    const float pixels = static_cast<float>(GetLength());
    if (pixels == 0.0f)
      return qixString();
    return FormatString("%.0f px", static_cast<double>(pixels));
  }
  // Different image points can round to the same nanometre, so the length can be 0 here although
  // the ends differ. The fraction is dropped, not rounded: 1500.7 counts as 1500.
  const std::int32_t nanometres = TruncateToInt32(GetLength());
  if (nanometres == 0)
    return qixString();
  return FormatLength(nanometres, qixString(), true);
}

double qixRulerAnnotation::Measure(int kind, bool& isArea) const
{
  isArea = false;
  // -1 marks a kind that is not measured. Unlike the text, the length is given whatever
  // m_measureType is.
  return kind == kMeasureLength ? GetLength() : -1.0;
}

qixString qixRulerAnnotation::GetMeasurementLabelKey(int kind) const
{
  return kind == kMeasureLength ? "[AnnotationDetailsShowLength]" : "";
}

bool qixRulerAnnotation::IsMeasurementOnByDefault(int kind) const
{
  return kind == kMeasureLength;
}

bool qixRulerAnnotation::OnPointerUp(const qixPointF& /*point*/, float /*scale*/)
{
  return m_drawing;
}

void qixRulerAnnotation::StartDrawing(const qixPointF& point, const qixColor& colour,
                                      bool /*continuous*/)
{
  m_drawing = true;
  m_colour = colour;
  m_first = point;
  m_second = point;
  OnChanged();
}

void qixRulerAnnotation::DrawTo(const qixPointF& point, bool /*continuous*/, float /*viewAngle*/,
                                float /*scale*/)
{
  m_second = point;
  OnChanged();
}

void qixRulerAnnotation::Rotate(float degrees)
{
  // Taken once before either end moves; a centre worked out after turning the first end would be a
  // different point.
  const qixPointF centre = GetCentre();
  m_first = RotatePoint(m_first, centre, degrees);
  m_second = RotatePoint(m_second, centre, degrees);
  OnChanged();
}

void qixRulerAnnotation::MoveBy(const qixPointF& offset)
{
  m_first = {m_first.x + offset.x, m_first.y + offset.y};
  m_second = {m_second.x + offset.x, m_second.y + offset.y};
  OnChanged();
}

void qixRulerAnnotation::MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                                     const qixPointF& /*position*/)
{
  for (std::int32_t handle : handles) {
    // Handles other than 0 and 1 are ignored; one listed twice moves its end twice.
    qixPointF* end = handle == 0 ? &m_first : handle == 1 ? &m_second : nullptr;
    if (end)
      *end = {end->x + offset.x, end->y + offset.y};
  }
  OnChanged();
}

bool qixRulerAnnotation::IsEditable() const
{
  return true;
}

std::vector<qixPointF> qixRulerAnnotation::GetHandles() const
{
  return {m_first, m_second};
}

qixHandleList qixRulerAnnotation::FindHandles(float scale, const qixPointF& point) const
{
  const float d1 = ChebyshevDistance(m_first, point);
  const float d2 = ChebyshevDistance(m_second, point);
  const float tolerance = 5.0f * scale;
  // On a tie the second end wins, so a ruler whose ends coincide is picked up by its second end.
  // The tolerance is exclusive: at scale 2 a distance of 10 misses.
  if (d1 < d2 && d1 < tolerance)
    return {0};
  if (d2 < tolerance)
    return {1};
  return {};
}

qixHandleList qixRulerAnnotation::FindHandlesInArea(float /*scale*/, const qixPointF& a,
                                                    const qixPointF& b, const qixPointF& c) const
{
  qixHandleList handles;
  if (IsInParallelogram(m_first, a, b, c))
    handles.push_back(0);
  if (IsInParallelogram(m_second, a, b, c))
    handles.push_back(1);
  return handles;
}

bool qixRulerAnnotation::HitTestShape(const qixPointF& point, float scale) const
{
  return IsNearSegment(point, m_first, m_second, 6.0f * scale);
}

qixString qixRulerAnnotation::GetTypeName() const
{
  return "linearmeasure";
}

qixString qixRulerAnnotation::GetDisplayNameKey() const
{
  return "AnnotateRuler";
}

qixString qixRulerAnnotation::GetIconClass() const
{
  return "annoRuler";
}

void qixRulerAnnotation::GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                                        std::int32_t& sideCode) const
{
  anchor = GetCentre();
  const qixPointF r1 = RotatePoint(m_first, {}, -viewAngle);
  const qixPointF r2 = RotatePoint(m_second, {}, -viewAngle);
  const float s = mirrored ? -1.0f : 1.0f;
  // The code is 2 when x and y change with the same sign from first to second in the view, no
  // change counting as positive, and 0 otherwise. Turned ends (0, 0) and (10, 5) give 2, or 0 when
  // mirrored. Swapping the ends keeps the code as long as neither difference is 0.
  sideCode = (((r2.x - r1.x) * s >= 0.0f) == ((r2.y - r1.y) >= 0.0f)) ? 2 : 0;
}

qixXmlNode* qixRulerAnnotation::WriteXml(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* element = WriteXmlBase(parent, document);
  const bool nanometres = m_transform.WritesNanometres();
  AppendXmlPointChildren(element, "x1", "y1", m_first, m_transform, nanometres);
  AppendXmlPointChildren(element, "x2", "y2", m_second, m_transform, nanometres);
  // Type 1 is what the reading constructor assumes, so it needs no child.
  if (m_measureType == 0)
    AppendXmlIntChild(element, "measuretype", 0);
  return element;
}

void qixRulerAnnotation::ConvertCoordinates(const qixAnnotationTransform& target,
                                            const qixPoint& offsetNm)
{
  m_first = ConvertPoint(m_first, target, offsetNm);
  m_second = ConvertPoint(m_second, target, offsetNm);
  OnChanged();
}
