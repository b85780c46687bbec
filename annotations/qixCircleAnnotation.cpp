/*
 * Keeps a circle as a centre and a radius in image pixels and derives everything else from these
 * two. The 360-point outline is a lazy cache: methods that change the circle call RebuildOutline,
 * which merely marks it stale, and then OnChanged, while GetPolygon recomputes it on the next
 * read. New code that changes the centre or radius must do the same, and must read the outline
 * through GetPolygon. Distance tests, bounds and measurements use the centre and radius directly
 * and do not need the outline.
 */
#include "annotations/qixCircleAnnotation.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixException.h"

#include <cmath>
#include <numbers>

namespace {

// The mean scale, or 1 when it cannot turn nanometres back into pixels.
float UsableMeanScale(const qixAnnotationTransform& transform)
{
  // An uncalibrated image has a mean of 0. Returning 1 then leaves a radius unchanged when it is
  // divided.
  const float mean = transform.GetMeanNmPerPixel();
  return std::isfinite(mean) && mean > 0.0f ? mean : 1.0f;
}

// The cosine and sine of each whole degree, computed as RotatePoint does:
// the outline is the same to the bit, without 360 sines and cosines each
// time a circle moves (a grid of cores moves thousands of circles).
struct DegreeTable {
  double cosine[360];
  double sine[360];
};

const DegreeTable& Degrees()
{
  // Built on first use; the language guarantees that one thread fills a local static while others
  // wait.
  static const DegreeTable table = [] {
    DegreeTable t{};
    for (int i = 0; i < 360; ++i) {
      const double a = static_cast<double>(i) * 3.141592653589793 / 180.0;
      t.cosine[i] = std::cos(a);
      t.sine[i] = std::sin(a);
    }
    return t;
  }();
  return table;
}

}  // namespace

qixCircleAnnotation::qixCircleAnnotation(const qixAnnotationTransform& transform,
                                         std::int32_t measureType)
    : qixAnnotation(transform, measureType)
{
}

// Written out because an atomic flag cannot be copied by default. The flag's value is carried
// over, while the copy gets a mutex of its own.
qixCircleAnnotation::qixCircleAnnotation(const qixCircleAnnotation& other)
    : qixAnnotation(other),
      m_centre(other.m_centre),
      m_radius(other.m_radius),
      m_outlineCurrent(other.m_outlineCurrent.load(std::memory_order_acquire))
{
}

qixCircleAnnotation::qixCircleAnnotation(const qixXmlNode* element,
                                         const qixAnnotationTransform& transform, bool pixels)
    : qixAnnotation(transform, 0)
{
  ReadColourAndOwner(element);
  m_centre = ReadXmlChildPoint(element, "x", "y", transform, pixels);
  m_radius = ReadXmlChildFloat(element, "radius");
  // The file holds nanometres here: a radius of 5000 at a mean of 250 nm per pixel becomes 20
  // pixels.
  if (!pixels)
    m_radius /= UsableMeanScale(transform);
  // A negative radius would give an inverted bounding rectangle and an
  // area; the file is refused like any other bad value.
  if (!(m_radius >= 0.0f) || !std::isfinite(m_radius))
    throw qixException(9, ReadXmlChildText(element, "radius") + " -> radius");
  m_measureType = ReadXmlChildInt(element, "measuretype");
  RebuildOutline();
}

void qixCircleAnnotation::SetCircle(const qixPointF& centre, float radius)
{
  m_centre = centre;
  m_radius = radius;
  // Called after both fields are set, so a rebuild started by the new state sees the new centre
  // and radius together.
  RebuildOutline();
  OnChanged();
}

void qixCircleAnnotation::RebuildOutline()
{
  // No points are computed here, so a series of moves without a read in between costs one rebuild
  // at the next read.
  m_outlineCurrent.store(false, std::memory_order_release);
}

void qixCircleAnnotation::EnsureOutline() const
{
  // The fast path takes no lock. Acquire pairs with the release store at the end, so a thread that
  // sees true also sees the finished points.
  if (m_outlineCurrent.load(std::memory_order_acquire))
    return;
  const std::lock_guard<std::mutex> lock(m_outlineLock);
  // Another thread may have rebuilt the outline while this one waited. The mutex already orders
  // the two, so a relaxed load is enough.
  if (m_outlineCurrent.load(std::memory_order_relaxed))
    return;
  // The outline is a cache of the centre and radius; circles are never
  // const objects.
  qixPolygon& polygon = const_cast<qixPolygon&>(m_polygon);
  // A circle without size has no outline points, and therefore no handles and no resize cursor.
  if (m_radius == 0.0f) {
    polygon.Clear();
  } else {
    // RotatePoint({radius, 0}, {0, 0}, i), term by term; a circle that
    // moves keeps its points' storage.
    const DegreeTable& degrees = Degrees();
    const double dx = static_cast<double>(m_radius);
    const double dy = 0.0;
    // An outline of 360 points is overwritten in place; otherwise, as after a radius of 0, a new
    // polygon is built.
    const bool inPlace = polygon.GetPoints().size() == 360;
    std::vector<qixPointF> points;
    if (!inPlace)
      points.reserve(360);
    for (int i = 0; i < 360; ++i) {
      const double c = degrees.cosine[i];
      const double s = degrees.sine[i];
      // The terms with dy are 0 but are kept so that the arithmetic matches RotatePoint. With
      // radius 10 and centre (100, 50), step 0 gives (110, 50) and step 90 gives (100, 60).
      const qixPointF p{static_cast<float>(0.0 + dx * c - dy * s), static_cast<float>(0.0 + dy * c + dx * s)};
      const qixPointF point{m_centre.x + p.x, m_centre.y + p.y};
      if (inPlace)
        polygon.SetPoint(static_cast<std::size_t>(i), point);
      else
        points.push_back(point);
    }
    if (!inPlace)
      polygon = qixPolygon(points);
  }
  // Set last: an earlier store would let readers on the fast path use half-written points.
  m_outlineCurrent.store(true, std::memory_order_release);
}

const qixPolygon& qixCircleAnnotation::GetPolygon() const
{
  EnsureOutline();
  return m_polygon;
}

const qixPolygon& qixCircleAnnotation::GetOutline() const
{
  return GetPolygon();
}

qixPointF qixCircleAnnotation::GetCentre() const
{
  return m_centre;
}

qixRect qixCircleAnnotation::GetBoundingRect() const
{
  // Rounds outward so that the whole circle is covered: centre 10.5 with radius 2 spans 8.5 to
  // 12.5 and gives 8 and 13.
  return {FloorToInt32(static_cast<double>(m_centre.x) - m_radius),
          FloorToInt32(static_cast<double>(m_centre.y) - m_radius),
          CeilToInt32(static_cast<double>(m_centre.x) + m_radius),
          CeilToInt32(static_cast<double>(m_centre.y) + m_radius)};
}

bool qixCircleAnnotation::ContainsPoint(const qixPointF& point) const
{
  // Strict, so points on the edge are outside and a circle of radius 0 contains nothing.
  return m_radius > DistanceBetween(m_centre, point);
}

bool qixCircleAnnotation::HitTestShape(const qixPointF& point, float scale) const
{
  // Hits the line and not the inside: with radius 100 and scale 2, distances between 88 and 112
  // count.
  return 6.0 * scale > std::fabs(DistanceBetween(m_centre, point) - m_radius);
}

double qixCircleAnnotation::Measure(int kind, bool& isArea) const
{
  // The radius in nanometres: 20 pixels at 250 nm per pixel gives 5000. The area is then pi times
  // its square, in square nanometres.
  const float m = (m_transform.nmPerPixelX + m_transform.nmPerPixelY) * 0.5f * m_radius;
  isArea = kind == kMeasureArea;
  if (kind == kMeasureLength)
    return m;
  if (kind == kMeasureArea)
    return static_cast<double>(m * m) * std::numbers::pi;
  return -1.0;
}

qixString qixCircleAnnotation::GetMeasurementText() const
{
  qixString text;
  if (m_measureType & 2)
    text = FormatMeasurement(kMeasureArea);
  if (m_measureType & 1) {
    if (!text.empty())
      text += " / ";
    text += FormatMeasurement(kMeasureLength);
  }
  return text;
}

qixString qixCircleAnnotation::GetMeasurementLabelKey(int kind) const
{
  if (kind == kMeasureArea)
    return "[AnnotationDetailsShowArea]";
  if (kind == kMeasureLength)
    return "[AnnotationDetailsShowRadius]";
  return qixString();
}

void qixCircleAnnotation::StartDrawing(const qixPointF& point, const qixColor& colour,
                                       bool /*continuous*/)
{
  m_drawing = true;
  m_colour = colour;
  m_centre = point;
  m_radius = 0.0f;
  RebuildOutline();
  OnChanged();
}

void qixCircleAnnotation::DrawTo(const qixPointF& point, bool /*continuous*/, float /*viewAngle*/,
                                 float /*scale*/)
{
  // The centre stays where drawing began, and the radius reaches to the pointer.
  m_radius = static_cast<float>(DistanceBetween(m_centre, point));
  RebuildOutline();
  OnChanged();
}

bool qixCircleAnnotation::OnPointerUp(const qixPointF& /*point*/, float /*scale*/)
{
  return m_drawing;
}

void qixCircleAnnotation::Rotate(float /*degrees*/)
{
}

void qixCircleAnnotation::MoveBy(const qixPointF& offset)
{
  m_centre = {m_centre.x + offset.x, m_centre.y + offset.y};
  RebuildOutline();
  OnChanged();
}

std::vector<qixPointF> qixCircleAnnotation::GetHandles() const
{
  return GetPolygon().GetPoints();
}

bool qixCircleAnnotation::IsEditable() const
{
  return true;
}

std::int32_t qixCircleAnnotation::FindNearestOutlinePoint(const qixPointF& point,
                                                          float& distance) const
{
  std::int32_t nearest = -1;
  const std::vector<qixPointF>& outline = GetPolygon().GetPoints();
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const float d = ChebyshevDistance(outline[i], point);
    // The first point is taken unconditionally, so the caller's distance is not read before it is
    // set. On equal distances the lower index stays. With an empty outline the result is -1 and
    // distance is left untouched.
    if (nearest < 0 || d < distance) {
      nearest = static_cast<std::int32_t>(i);
      distance = d;
    }
  }
  return nearest;
}

qixHandleList qixCircleAnnotation::FindHandles(float scale, const qixPointF& point) const
{
  float distance = 0.0f;
  const std::int32_t nearest = FindNearestOutlinePoint(point, distance);
  // The tolerance grows with scale: at scale 2 the nearest point must be less than 10 away. At
  // most one handle is returned.
  if (nearest >= 0 && distance < 5.0f * scale)
    return {nearest};
  return {};
}

void qixCircleAnnotation::MoveHandles(const qixHandleList& /*handles*/, const qixPointF& /*offset*/,
                                      const qixPointF& position)
{
  // Whichever handle is dragged, the circle stays round: the radius becomes the distance to the
  // pointer and the centre does not move.
  m_radius = static_cast<float>(DistanceBetween(m_centre, position));
  RebuildOutline();
  OnChanged();
}

qixString qixCircleAnnotation::GetResizeCursor(float scale, float viewAngle,
                                               const qixPointF& point) const
{
  float distance = 0.0f;
  const std::int32_t nearest = FindNearestOutlinePoint(point, distance);
  // Written as a negation so that a NaN distance also gives no cursor.
  if (nearest < 0 || !(distance < 5.0f * scale))
    return qixString();
  const qixPointF q = GetPolygon().GetPoint(static_cast<std::size_t>(nearest));
  // The direction from the centre to the outline point in degrees. A point straight to the right
  // gives 0, and so 180 minus the view angle below.
  const double t = std::atan2(q.y - m_centre.y, q.x - m_centre.x) * 180.0 / std::numbers::pi;
  return GetResizeCursorClass(t + 180.0 - viewAngle);
}

qixString qixCircleAnnotation::GetTypeName() const
{
  return "circle";
}

qixString qixCircleAnnotation::GetDisplayNameKey() const
{
  return "AnnotateCircle";
}

qixString qixCircleAnnotation::GetIconClass() const
{
  return "annoCircleW";
}

void qixCircleAnnotation::GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                                         std::int32_t& sideCode) const
{
  sideCode = 0;
  // At view angle 0 the label sits at 45 degrees: radius 10 gives an offset of about (7.07, 7.07).
  // Mirrored, it sits at 135 degrees, with x negated.
  const double angle = static_cast<double>(viewAngle) + 45.0 + (mirrored ? 90.0 : 0.0);
  const qixPointF r = RotatePoint({m_radius, 0.0f}, {}, angle);
  anchor = {m_centre.x + r.x, m_centre.y + r.y};
}

qixXmlNode* qixCircleAnnotation::WriteXml(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* element = WriteXmlBase(parent, document);
  // Decided once, so that centre and radius share one unit. The XML constructor takes a single
  // pixels flag for both.
  const bool nanometres = m_transform.WritesNanometres();
  AppendXmlPointChildren(element, "x", "y", m_centre, m_transform, nanometres);
  // Uses the same mean that the constructor divides by, so 20 pixels at 250 are written as 5000
  // and read back as 20.
  if (nanometres)
    AppendXmlIntChild(element, "radius",
                      RoundToInt32(static_cast<double>(m_transform.GetMeanNmPerPixel()) * m_radius));
  else
    AppendXmlFloatChild(element, "radius", m_radius);
  AppendXmlIntChild(element, "measuretype", m_measureType);
  return element;
}

void qixCircleAnnotation::ConvertCoordinates(const qixAnnotationTransform& target,
                                             const qixPoint& offsetNm)
{
  m_centre = ConvertPoint(m_centre, target, offsetNm);
  const float current = m_transform.GetMeanNmPerPixel();
  const float next = target.GetMeanNmPerPixel();
  // Keeps the physical size: going from 250 to 500 nm per pixel turns a radius of 20 into 10,
  // still 5000 nm. If either mean is unusable, the radius keeps its pixel value. The offset
  // affects the centre alone.
  if (std::isfinite(current) && current > 0.0f && std::isfinite(next) && next > 0.0f)
    m_radius = current / next * m_radius;
  RebuildOutline();
  OnChanged();
}
