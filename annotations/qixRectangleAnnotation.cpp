/*
 * Keeps a rectangle as four corners in the inherited polygon, built either from two opposite
 * corners or by dragging. StartDrawing stores the anchor and empties the polygon, each DrawTo
 * rebuilds the corners from that anchor and the pointer, and OnPointerUp reports whether drawing
 * is on.
 */
#include "annotations/qixRectangleAnnotation.h"

#include "annotations/qixAnnotationXml.h"

#include <cmath>
#include <numbers>

// Both bases are virtual, so the most derived class constructs them; the initialisers here are
// ignored when a further class derives from this one.
qixRectangleAnnotation::qixRectangleAnnotation(const qixAnnotationTransform& transform,
                                               std::int32_t measureType)
    : qixAnnotation(transform, measureType), qixFreehandAnnotation(RectangleTag())
{
}

qixRectangleAnnotation::qixRectangleAnnotation(const qixXmlNode* element,
                                               const qixAnnotationTransform& transform,
                                               bool pixels)
    : qixAnnotation(transform, 0), qixFreehandAnnotation(RectangleTag())
{
  ReadColourAndOwner(element);
  const qixPointF first = ReadXmlChildPoint(element, "x1", "y1", transform, pixels);
  const qixPointF second = ReadXmlChildPoint(element, "x2", "y2", transform, pixels);
  SetCorners(first.x, first.y, second.x, second.y);
  m_measureType = ReadXmlChildInt(element, "measuretype");
}

qixRectangleAnnotation::qixRectangleAnnotation(float x1, float y1, float x2, float y2,
                                               std::int32_t measureType,
                                               const qixAnnotationTransform& transform,
                                               float angle)
    : qixAnnotation(transform, measureType), qixFreehandAnnotation(RectangleTag())
{
  SetCorners(x1, y1, x2, y2);
  m_polygon.Rotate(angle);
  OnChanged();
}

// Goes round the corners in order, so that neighbours in the polygon share a side. Does not call
// OnChanged itself.
void qixRectangleAnnotation::SetCorners(float x1, float y1, float x2, float y2)
{
  m_polygon.Clear();
  m_polygon.AddPoint({x1, y1});
  m_polygon.AddPoint({x2, y1});
  m_polygon.AddPoint({x2, y2});
  m_polygon.AddPoint({x1, y2});
}

qixString qixRectangleAnnotation::GetDisplayNameKey() const
{
  return "AnnotateRectangle";
}

void qixRectangleAnnotation::StartDrawing(const qixPointF& point, const qixColor& colour,
                                          bool /*continuous*/)
{
  m_drawing = true;
  m_colour = colour;
  m_anchor = point;
  m_polygon.Clear();
  OnChanged();
}

void qixRectangleAnnotation::DrawTo(const qixPointF& point, bool /*continuous*/, float viewAngle,
                                    float /*scale*/)
{
  const qixPointF a = m_anchor;
  m_polygon.Clear();
  m_polygon.AddPoint(a);
  const double dx = static_cast<double>(point.x) - a.x;
  const double dy = static_cast<double>(point.y) - a.y;
  const float half = static_cast<float>(std::sqrt(dx * dx + dy * dy)) * 0.5f;
  const float phi = static_cast<float>(std::atan2(dy, dx) * 180.0 / std::numbers::pi);
  // The other diagonal has the same middle and length, which makes all four angles right angles.
  // Its direction is the first diagonal's mirrored about the view axis, 2 x viewAngle - phi, plus
  // half a turn. With anchor (0, 0), point (80, 60) and viewAngle 0, half is 50, phi about 36.87
  // and beta about 143.13, which gives the corners (0, 60) and (80, 0).
  const float beta = 180.0f - phi + 2.0f * viewAngle;
  const qixPointF middle{(a.x + point.x) * 0.5f, (a.y + point.y) * 0.5f};
  const qixPointF w = RotatePoint({half, 0.0f}, {}, beta);
  m_polygon.AddPoint({middle.x + w.x, middle.y + w.y});
  m_polygon.AddPoint(point);
  const qixPointF w2 = RotatePoint({-half, 0.0f}, {}, beta);
  m_polygon.AddPoint({middle.x + w2.x, middle.y + w2.y});
  OnChanged();
}

bool qixRectangleAnnotation::OnPointerUp(const qixPointF& /*point*/, float /*scale*/)
{
  return m_drawing;
}
