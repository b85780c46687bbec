/*
 * Keeps an outline, polyline or rectangle as one vertex list, m_polygon, and draws, edits,
 * measures and stores it. Drawing begins with StartDrawing; DrawTo then appends vertices or drags
 * the last one, and FinishDrawing settles the end, with m_fixMovingVertex carrying the state
 * between these calls. Editing methods change m_polygon first and call OnChanged afterwards.
 * Handles are vertex indices, so inserting or removing a vertex makes indices found earlier stale.
 * Lengths and areas are computed afresh at each request from vertices rounded to whole nanometres.
 */
#include "annotations/qixFreehandAnnotation.h"

#include "annotations/qixAnnotationXml.h"
#include "annotations/qixOutlineArea.h"
#include "foundation/qixAngle.h"
#include "foundation/qixUnits.h"

#include <algorithm>
#include <cmath>

namespace {

float Distance(const qixPointF& a, const qixPointF& b)
{
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

qixPointF Offset(const qixPointF& p, const qixPointF& by)
{
  return {p.x + by.x, p.y + by.y};
}

// The area stays 0 unless the vertices are closed and the caller asked for it.
struct PolygonMeasures {
  double perimeter = 0.0;
  double area = 0.0;
};

// Perimeter and, when asked, the even-odd area of the vertices in whole
// nanometres.
PolygonMeasures MeasurePolygon(const qixAnnotationTransform& transform,
                               const std::vector<qixPointF>& vertices, bool closed, bool wantArea)
{
  std::vector<qixPoint> nm;
  nm.reserve(vertices.size());
  for (const qixPointF& v : vertices)
    nm.push_back(TransformPointRounded(transform, v));
  PolygonMeasures result;
  const std::size_t n = nm.size();
  // A closed outline has one segment more, from the last vertex back to the first: 4 vertices give
  // 4 segments closed and 3 open. The count is unsigned, so an open list must not be empty here;
  // GetPerimeter returns before this with fewer than 2 vertices.
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const qixPoint& a = nm[i];
    const qixPoint& b = nm[(i + 1) % n];
    // Widened to 64 bits before subtracting, so that coordinates far apart on either side of zero
    // do not overflow.
    const double dx = static_cast<double>(static_cast<std::int64_t>(b.x) - a.x);
    const double dy = static_cast<double>(static_cast<std::int64_t>(b.y) - a.y);
    result.perimeter += std::sqrt(dx * dx + dy * dy);
  }
  if (closed && wantArea)
    result.area = MeasureEvenOddArea(nm);
  return result;
}

}  // namespace

qixFreehandAnnotation::qixFreehandAnnotation(const qixAnnotationTransform& transform,
                                             std::int32_t measureType, bool closed)
    : qixAnnotation(transform, measureType), m_closed(closed)
{
}

// qixAnnotation is a virtual base, so the most derived class constructs it. When a derived class
// uses this constructor, the transform and measure type given here are ignored and that class's
// own initialiser counts.
qixFreehandAnnotation::qixFreehandAnnotation(RectangleTag)
    : qixAnnotation(qixAnnotationTransform(), 0), m_closed(true), m_specialType(1)
{
}

qixFreehandAnnotation::qixFreehandAnnotation(const qixXmlNode* element,
                                             const qixAnnotationTransform& transform, bool pixels)
    : qixAnnotation(transform, 0)
{
  ReadColourAndOwner(element);
  m_closed = ReadXmlChildFlag(element, "closed");
  m_measureType = ReadXmlChildInt(element, "measuretype");
  // A missing or different text gives a plain freehand; WriteXml writes this child for rectangles
  // only.
  m_specialType = ReadXmlChildText(element, "specialtype") == "rectangle" ? 1 : 0;
  const qixXmlNode* list = FindXmlElement(element, "pointlist");
  for (const qixXmlNode* point = FindXmlElement(list, "point"); point;
       point = FindXmlNextSibling(point, "point"))
    m_polygon.AddPoint(ReadXmlChildPoint(point, "x", "y", transform, pixels));
}

void qixFreehandAnnotation::SetVertices(const std::vector<qixPointF>& vertices)
{
  m_polygon = qixPolygon(vertices);
  OnChanged();
}

double qixFreehandAnnotation::GetPerimeter() const
{
  if (m_polygon.GetPointCount() < 2)
    return -1.0;
  return MeasurePolygon(m_transform, m_polygon.GetPoints(), m_closed, false).perimeter;
}

double qixFreehandAnnotation::GetArea() const
{
  if (!m_closed || m_polygon.GetPointCount() < 3)
    return -1.0;
  return MeasurePolygon(m_transform, m_polygon.GetPoints(), true, true).area;
}

std::vector<qixPointF> qixFreehandAnnotation::GetStrokePoints() const
{
  const std::vector<qixPointF>& v = m_polygon.GetPoints();
  const std::size_t n = v.size();
  // Too few vertices to have a corner: an open line needs an inner vertex, so it is returned as it
  // stands below 3.
  if ((m_closed && n < 2) || (!m_closed && n < 3))
    return v;
  std::vector<qixPointF> out;
  out.reserve(n * 2);
  // A closed outline treats every vertex as a corner, the first one coming from the last. An open
  // line keeps both end points and looks only at those between.
  qixPointF prev = m_closed ? v[n - 1] : v[0];
  if (!m_closed)
    out.push_back(v[0]);
  const std::size_t first = m_closed ? 0 : 1;
  const std::size_t last = m_closed ? n : n - 1;
  for (std::size_t i = first; i < last; ++i) {
    const qixPointF& p = v[i];
    const qixPointF& q = v[(i + 1) % n];
    // Directions in single precision, so that exact right angles (a
    // square) come out as 90 or 270 and are left alone.
    const float g = static_cast<float>(RadiansToDegrees(std::atan2(p.y - prev.y, p.x - prev.x)));
    // This direction runs from the next vertex back to p, so going straight on gives a difference
    // of 180, not 0. With prev (0, 0), p (10, 0) and q (0, 5), g is 0 and l about -26.6; the
    // difference of 26.6 is below 90 and the corner is blunted. Above 270 is the same case across
    // the jump of atan2 at 180.
    const float l = static_cast<float>(RadiansToDegrees(std::atan2(p.y - q.y, p.x - q.x)));
    const float m = std::fabs(l - g);
    if (m < 90.0f || m > 270.0f) {
      // The mean of the two directions less 90 degrees lies across the corner's bisector, so the
      // two points fall on either side of the vertex. The sign decides which of them comes first
      // in the line.
      const double angle = (static_cast<double>(l) + g) * 0.5 - 90.0;
      const float sign = g > l ? 1.0f : -1.0f;
      out.push_back(Offset(p, RotatePoint({2.0f * sign, 0.0f}, {}, angle)));
      out.push_back(Offset(p, RotatePoint({-2.0f * sign, 0.0f}, {}, angle)));
      // The next corner is judged from the point the line really leaves, not from the vertex that
      // was replaced.
      prev = out.back();
    } else {
      out.push_back(p);
      prev = p;
    }
  }
  if (!m_closed)
    out.push_back(v[n - 1]);
  return out;
}

// The middle of the bounding box, not the centre of gravity: a dense cluster of vertices on one
// side does not pull it over.
qixPointF qixFreehandAnnotation::GetCentre() const
{
  const qixRectF box = m_polygon.GetBoundingBox();
  return {(box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f};
}

qixRect qixFreehandAnnotation::GetBoundingRect() const
{
  if (m_polygon.IsEmpty())
    return {};
  const qixRectF box = m_polygon.GetBoundingBox();
  // Rounded outwards so that the whole shape is covered: 1.2 to 3.7 becomes 1 to 4.
  return {FloorToInt32(box.left), FloorToInt32(box.top), CeilToInt32(box.right),
          CeilToInt32(box.bottom)};
}

bool qixFreehandAnnotation::ContainsPoint(const qixPointF& point) const
{
  return m_polygon.Contains(point);
}

bool qixFreehandAnnotation::HitTestShape(const qixPointF& point, float scale) const
{
  return IsNearPolyline(point, m_polygon.GetPoints(), scale, m_closed);
}

double qixFreehandAnnotation::Measure(int kind, bool& isArea) const
{
  // Set from the kind alone, so it is also true when the area comes back as -1.
  isArea = kind == kMeasureArea;
  if (kind == kMeasureLength)
    return GetPerimeter();
  if (kind == kMeasureArea)
    return GetArea();
  return -1.0;
}

qixString qixFreehandAnnotation::GetMeasurementText() const
{
  if (m_polygon.GetPointCount() < 2 || !m_transform.IsCalibrated())
    return qixString();
  qixString text;
  // Bit 2 asks for the area and bit 1 for the length; a measure type of 3 on a closed triangle
  // gives both, joined by " / ". The vertex counts checked here and above keep the -1 of GetArea
  // and GetPerimeter out of the text.
  if (m_closed && (m_measureType & 2) && m_polygon.GetPointCount() > 2)
    text = FormatArea(GetArea());
  if (m_measureType & 1) {
    if (!text.empty())
      text += " / ";
    text += FormatLength(TruncateToInt32(GetPerimeter()), qixString(), true);
  }
  return text;
}

qixString qixFreehandAnnotation::GetMeasurementLabelKey(int kind) const
{
  if (kind == kMeasureArea)
    return "[AnnotationDetailsShowArea]";
  if (kind == kMeasureLength)
    return m_closed ? "[AnnotationDetailsShowPerimeter]" : "[AnnotationDetailsShowLength]";
  return qixString();
}

void qixFreehandAnnotation::StartDrawing(const qixPointF& point, const qixColor& colour,
                                         bool continuous)
{
  m_pointByPoint = !continuous;
  m_dragging = continuous;
  m_drawing = true;
  m_colour = colour;
  m_polygon.AddPoint(point);
  // Makes the next DrawTo append a second vertex that follows the pointer, instead of dragging the
  // first one away from where it was set.
  if (!continuous)
    m_fixMovingVertex = true;
  OnChanged();
}

void qixFreehandAnnotation::DrawTo(const qixPointF& point, bool continuous, float /*viewAngle*/,
                                   float scale)
{
  if (!m_drawing)
    return;
  // The steps below read or replace the last vertex, so there must be one.
  if (m_polygon.IsEmpty()) {
    m_polygon.AddPoint(point);
    OnChanged();
    return;
  }
  if (continuous) {
    const qixPointF last = m_polygon.GetLastPoint();
    // Vertices are thinned out by distance divided by scale: at scale 2 the pointer must move more
    // than 8 image pixels. A closed outline takes every move until it has 3 vertices, the fewest
    // that enclose an area.
    if (Distance(point, last) / scale > 4.0f || (m_closed && m_polygon.GetPointCount() < 3)) {
      m_dragging = true;
      m_polygon.AddPoint(point);
      OnChanged();
    }
    return;
  }
  // Point by point, the last vertex follows the pointer. Once it has been fixed, the first move
  // appends a new one and clears the flag, and later moves only shift that one.
  if (m_fixMovingVertex) {
    m_polygon.AddPoint(point);
    m_fixMovingVertex = false;
  } else {
    m_polygon.SetPoint(m_polygon.GetPointCount() - 1, point);
  }
  OnChanged();
}

bool qixFreehandAnnotation::OnPointerUp(const qixPointF& point, float scale)
{
  m_dragging = false;
  const std::size_t n = m_polygon.GetPointCount();
  // The last vertex is the one under the pointer, so the release is compared with the one before
  // it. Only a release at least 4 x scale away fixes the vertex; a nearer one leaves it moving,
  // which avoids two vertices almost on top of each other.
  if (n >= 2 && Distance(point, m_polygon.GetPoint(n - 2)) / scale >= 4.0f)
    m_fixMovingVertex = true;
  return false;
}

void qixFreehandAnnotation::FinishDrawing(const qixPointF& point)
{
  if (m_polygon.GetPointCount() <= 2)
    return;
  // With the flag clear, the last vertex is still the moving one and is dropped, and the one
  // before it takes the final position: A, B, C ends as A, point. With the flag set, C itself
  // moves to the point. More than 2 vertices on entry means at least 2 remain.
  if (!m_fixMovingVertex)
    m_polygon.RemoveLastPoint();
  m_polygon.SetPoint(m_polygon.GetPointCount() - 1, point);
  OnChanged();
}

bool qixFreehandAnnotation::IsPointByPoint() const
{
  // Rectangles answer false whatever the flag, which starts out true.
  return m_specialType == 0 && m_pointByPoint;
}

void qixFreehandAnnotation::Rotate(float degrees)
{
  m_polygon.Rotate(degrees);
  OnChanged();
}

void qixFreehandAnnotation::MoveBy(const qixPointF& offset)
{
  m_polygon.Translate(offset.x, offset.y);
  OnChanged();
}

std::vector<qixPointF> qixFreehandAnnotation::GetHandles() const
{
  return m_polygon.GetPoints();
}

bool qixFreehandAnnotation::IsEditable() const
{
  return true;
}

qixHandleList qixFreehandAnnotation::FindHandles(float scale, const qixPointF& point) const
{
  if (m_polygon.IsEmpty())
    return {};
  const qixPolygon::NearestPoint nearest = m_polygon.FindNearestPoint(point);
  // Strictly below 5 x scale on the larger of the two axis distances: at scale 2, a vertex 9
  // pixels off is caught and one 10 pixels off is not.
  if (ChebyshevDistance(nearest.point, point) < 5.0f * scale)
    return {static_cast<std::int32_t>(nearest.index)};
  return {};
}

qixHandleList qixFreehandAnnotation::FindHandlesInArea(float /*scale*/, const qixPointF& a,
                                                       const qixPointF& b, const qixPointF& c) const
{
  qixHandleList handles;
  const std::vector<qixPointF>& v = m_polygon.GetPoints();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (IsInParallelogram(v[i], a, b, c))
      handles.push_back(static_cast<std::int32_t>(i));
  return handles;
}

void qixFreehandAnnotation::MoveHandles(const qixHandleList& handles, const qixPointF& offset,
                                        const qixPointF& /*position*/)
{
  if (m_specialType != 1) {
    for (std::int32_t index : handles) {
      if (index >= 0 && static_cast<std::size_t>(index) < m_polygon.GetPointCount()) {
        const qixPointF p = m_polygon.GetPoint(static_cast<std::size_t>(index));
        m_polygon.SetPoint(static_cast<std::size_t>(index), Offset(p, offset));
      }
    }
    OnChanged();
    return;
  }
  // A rectangle read from XML can have any number of points, while MoveRectangleCorner needs
  // exactly 4 and a corner from 0 to 3. Otherwise nothing changes and OnChanged is not called.
  if (handles.empty() || m_polygon.GetPointCount() != 4 || handles[0] < 0 || handles[0] > 3)
    return;
  MoveRectangleCorner(static_cast<std::size_t>(handles[0]), offset);
  OnChanged();
}

void qixFreehandAnnotation::MoveRectangleCorner(std::size_t k, const qixPointF& offset)
{
  // Corners are numbered around the rectangle, so k + 2 is the opposite one and k ^ 1 and 3 - k
  // are the two neighbours: for k = 1 they are 3, 0 and 2. All three are copies, so the sums below
  // work with the old positions although the corners are being replaced.
  const qixPointF o = m_polygon.GetPoint((k + 2) % 4);
  const qixPointF e = m_polygon.GetPoint(k ^ 1);
  const qixPointF f = m_polygon.GetPoint(3 - k);
  double lengthE = std::hypot(static_cast<double>(e.x) - o.x, static_cast<double>(e.y) - o.y);
  double lengthF = std::hypot(static_cast<double>(f.x) - o.x, static_cast<double>(f.y) - o.y);
  // A rectangle collapsed to a line or a point has no side directions;
  // those of the image axes stand in, so that dragging opens it again.
  double dex = 0.0, dey = 1.0, dfx = 1.0, dfy = 0.0;
  if (lengthE > 0.0 && lengthF > 0.0 && std::isfinite(lengthE) && std::isfinite(lengthF)) {
    dex = (e.x - o.x) / lengthE;
    dey = (e.y - o.y) / lengthE;
    dfx = (f.x - o.x) / lengthF;
    dfy = (f.y - o.y) / lengthF;
  }
  const qixPointF kk = Offset(m_polygon.GetPoint(k), offset);
  m_polygon.SetPoint(k, kk);
  // The neighbour f slides along its side from o until it meets the line through the moved corner
  // parallel to the other side. Take corners (0, 0), (10, 0), (10, 10), (0, 10) and move corner 0
  // by (-2, -3): s is 2 and corner 3 becomes (-2, 10). A zero denominator means parallel sides
  // with no meeting point, and the neighbour stays.
  const double denominatorF = (-dey) * dfx - (-dex) * dfy;
  if (denominatorF != 0.0) {
    const double s = ((f.y - kk.y) * (-dex) - (f.x - kk.x) * (-dey)) / denominatorF;
    m_polygon.SetPoint(3 - k, {static_cast<float>(f.x + s * dfx), static_cast<float>(f.y + s * dfy)});
  }
  // The same for e with the roles swapped; in that example t is 3 and corner 1 becomes (10, -3).
  const double denominatorE = (-dfy) * dex - (-dfx) * dey;
  if (denominatorE != 0.0) {
    const double t = ((e.y - kk.y) * (-dfx) - (e.x - kk.x) * (-dfy)) / denominatorE;
    m_polygon.SetPoint(k ^ 1, {static_cast<float>(e.x + t * dex), static_cast<float>(e.y + t * dey)});
  }
}

qixHandleList qixFreehandAnnotation::InsertVertex(float scale, const qixPointF& point)
{
  const std::vector<qixPointF> v = m_polygon.GetPoints();
  const std::size_t n = v.size();
  if (n < 2)
    return {};
  const double tolerance = 0.5 * scale;
  // The vertex count serves as "not found", as no segment yields it; it also ends the loop at the
  // first match.
  std::size_t index = n;
  if (m_closed && DistanceToSegment(point, v[n - 1], v[0]) <= tolerance)
    index = 0;
  for (std::size_t i = 1; index == n && i < n; ++i)
    if (DistanceToSegment(point, v[i - 1], v[i]) <= tolerance)
      index = i;
  if (index == n)
    return {};
  // The new vertex takes the index of the segment's end, so it lies between the two ends and later
  // vertices move up by one.
  m_polygon.InsertPoint(point, index);
  OnChanged();
  return {static_cast<std::int32_t>(index)};
}

void qixFreehandAnnotation::RemoveVertices(const std::vector<std::size_t>& indices)
{
  // Indices past the end are dropped, so a stale selection removes only what still exists.
  std::vector<std::size_t> valid;
  for (std::size_t index : indices)
    if (index < m_polygon.GetPointCount())
      valid.push_back(index);
  m_polygon.RemovePoints(valid);
  OnChanged();
}

qixString qixFreehandAnnotation::GetResizeCursor(float scale, float viewAngle,
                                                 const qixPointF& point) const
{
  if (m_specialType != 1 || m_polygon.GetPointCount() != 4)
    return qixString();
  std::size_t corner = 0;
  float best = ChebyshevDistance(m_polygon.GetPoint(0), point);
  for (std::size_t k = 1; k < 4; ++k) {
    const float d = ChebyshevDistance(m_polygon.GetPoint(k), point);
    if (d < best) {
      best = d;
      corner = k;
    }
  }
  if (!(best < 5.0f * scale))
    return qixString();
  const qixPointF p1 = m_polygon.GetPoint(1);
  const qixPointF p2 = m_polygon.GetPoint(2);
  const double phi = RadiansToDegrees(std::atan2(p1.y - p2.y, p1.x - p2.x));
  // For an upright rectangle with corners (0, 0), (10, 0), (10, 10), (0, 10), phi is -90, so
  // corner 0 gets 135 degrees and each further corner 90 more. Subtracting the view angle turns
  // the cursor along with the displayed image.
  return GetResizeCursorClass((phi + 180.0) + 45.0 + 90.0 * static_cast<double>(corner) - viewAngle);
}

qixString qixFreehandAnnotation::GetTypeName() const
{
  return "freehand";
}

qixString qixFreehandAnnotation::GetDisplayNameKey() const
{
  if (m_specialType == 1)
    return "AnnotateRectangle";
  return m_closed ? "AnnotateFreehand" : "AnnotateFreehandLine";
}

qixString qixFreehandAnnotation::GetIconClass() const
{
  if (m_specialType == 1)
    return "annoRectangleW";
  return m_closed ? "annoFreehandW" : "annoFreehandLineW";
}

void qixFreehandAnnotation::GetLabelAnchor(float viewAngle, bool mirrored, qixPointF& anchor,
                                           std::int32_t& sideCode) const
{
  sideCode = 0;
  if (m_polygon.IsEmpty()) {
    anchor = {};
    return;
  }
  const qixRectF box = m_polygon.GetBoundingBox();
  const qixPointF centre{(box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f};
  const qixPointF corner{mirrored ? box.left : box.right, box.bottom};
  // The lower box corner, right or, when mirrored, left, is turned about the box centre by the
  // view angle. The anchor is then the vertex nearest to it, so the label is attached to the shape
  // and not to an empty box corner.
  anchor = m_polygon.FindNearestPoint(RotatePoint(corner, centre, viewAngle)).point;
}

qixXmlNode* qixFreehandAnnotation::WriteXml(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* element = WriteXmlBase(parent, document);
  AppendXmlIntChild(element, "measuretype", m_measureType);
  AppendXmlFlagChild(element, "closed", m_closed);
  qixXmlNode* list = AppendXmlTextChild(element, "pointlist", qixString());
  // Decided once for the whole list, so that all points are written in the same unit.
  const bool nanometres = m_transform.WritesNanometres();
  for (const qixPointF& v : m_polygon.GetPoints()) {
    qixXmlNode* point = AppendXmlTextChild(list, "point", qixString());
    AppendXmlPointChildren(point, "x", "y", v, m_transform, nanometres);
  }
  if (m_specialType == 1)
    AppendXmlTextChild(element, "specialtype", "rectangle");
  return element;
}

void qixFreehandAnnotation::ConvertCoordinates(const qixAnnotationTransform& target,
                                               const qixPoint& offsetNm)
{
  for (std::size_t i = 0; i < m_polygon.GetPointCount(); ++i)
    m_polygon.SetPoint(i, ConvertPoint(m_polygon.GetPoint(i), target, offsetNm));
  OnChanged();
}
