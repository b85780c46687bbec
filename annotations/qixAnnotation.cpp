/*
 * Gives shapes their default behaviour: most optional operations answer false, an empty text or an
 * empty list until a shape overrides them. HitTest, GetPhysicalCentre, GetBoundsArea and MoveTo
 * are built on the geometry that the concrete shape supplies through pure virtual methods. Setters
 * that alter a shape's look raise one process-wide count, against which a picture can be checked
 * for being current. The free functions at the end hold the plane geometry for hit tests and
 * resize cursors.
 */
#include "annotations/qixAnnotation.h"

#include "annotations/qixAnnotationXml.h"
#include "foundation/qixUnits.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

qixAnnotation::qixAnnotation(const qixAnnotationTransform& transform, std::int32_t measureType)
    : m_transform(transform), m_measureType(measureType)
{
}

bool qixAnnotation::HitTest(const qixPointF& imagePoint, const qixPoint& /*viewPoint*/,
                            float scale) const
{
  const std::int32_t px = RoundToInt32(imagePoint.x);
  const std::int32_t py = RoundToInt32(imagePoint.y);
  // The box is a cheap first test, so a shape whose GetBoundingRect is too small never gets its
  // HitTestShape asked. Truncation means that a small scale adds nothing: 8 x 0.1 = 0.8 becomes 0.
  const qixRect grown = InflateRect(GetBoundingRect(), TruncateToInt32(8.0 * scale));
  // Left and top belong to the box, right and bottom do not. HitTestShape then gets the unrounded
  // point.
  if (px < grown.left || px >= grown.right || py < grown.top || py >= grown.bottom)
    return false;
  return HitTestShape(imagePoint, scale);
}

bool qixAnnotation::ContainsPoint(const qixPointF& /*point*/) const
{
  return false;
}

qixPoint qixAnnotation::GetPhysicalCentre() const
{
  return TransformPointRounded(m_transform, GetCentre());
}

std::int64_t qixAnnotation::GetBoundsArea() const
{
  const qixRect r = GetBoundingRect();
  // Differences of saturated coordinates reach 2^32, whose square does not
  // fit in 64 bits.
  const __int128 area = static_cast<__int128>(static_cast<std::int64_t>(r.bottom) - r.top) *
                        (static_cast<std::int64_t>(r.right) - r.left);
  // The sign survives the clamp: a box with left 10, right 4, top 0 and bottom 5 gives 5 x -6 =
  // -30.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  return area > kLargest ? kLargest : area < -kLargest ? -kLargest : static_cast<std::int64_t>(area);
}

void qixAnnotation::SetMeasureType(std::int32_t measureType)
{
  m_measureType = measureType;
  // Counted even when the value stays the same.
  NoteChange();
}

std::int32_t qixAnnotation::GetMeasureType() const
{
  return m_measureType;
}

qixString qixAnnotation::GetMeasurementText() const
{
  return qixString();
}

bool qixAnnotation::OnPointerUp(const qixPointF& /*point*/, float /*scale*/)
{
  return false;
}

void qixAnnotation::FinishDrawing(const qixPointF& /*point*/)
{
}

bool qixAnnotation::IsPointByPoint() const
{
  return false;
}

void qixAnnotation::StartDrawing(const qixPointF& /*point*/, const qixColor& colour,
                                 bool /*continuous*/)
{
  m_drawing = true;
  m_colour = colour;
  NoteChange();
}

void qixAnnotation::EndDrawing()
{
  m_drawing = false;
}

void qixAnnotation::MoveTo(const qixPointF& point)
{
  const qixPointF centre = GetCentre();
  // Only the offset is worked out here: centre (10, 4) and point (25, 1) give (15, -3). Reporting
  // the change is left to the shape's MoveBy.
  MoveBy({point.x - centre.x, point.y - centre.y});
}

qixColor qixAnnotation::GetColour() const
{
  return m_colour;
}

void qixAnnotation::SetColour(const qixColor& colour)
{
  m_colour = colour;
  NoteChange();
}

qixString qixAnnotation::FormatMeasurement(int kind) const
{
  bool isArea = false;
  const double value = Measure(kind, isArea);
  // Written as a negation so that NaN is turned away together with 0 and the -1 of Measure.
  if (!(value > 0.0))
    return qixString();
  if (isArea)
    return FormatArea(value);
  // Lengths lose their fraction before formatting, so 1234.9 nm is shown from 1234; areas keep the
  // full double.
  return FormatLength(TruncateToInt32(value), qixString(), true);
}

double qixAnnotation::Measure(int /*kind*/, bool& isArea) const
{
  // Set even without a measurement, so that the caller never reads an undefined flag.
  isArea = false;
  return -1.0;
}

qixString qixAnnotation::GetMeasurementLabelKey(int /*kind*/) const
{
  return qixString();
}

bool qixAnnotation::IsMeasurementOnByDefault(int /*kind*/) const
{
  return false;
}

bool qixAnnotation::IsShape() const
{
  return true;
}

bool qixAnnotation::IsMarker() const
{
  return false;
}

const qixPolygon& qixAnnotation::GetOutline() const
{
  // A reference to the member, not a copy: it shows later edits of the polygon and ends with the
  // shape.
  return m_polygon;
}

const qixPolygon& qixAnnotation::GetPolygon() const
{
  return m_polygon;
}

void qixAnnotation::RemoveVertices(const std::vector<std::size_t>& /*indices*/)
{
}

void qixAnnotation::MoveHandles(const qixHandleList& /*handles*/, const qixPointF& /*offset*/,
                                const qixPointF& /*position*/)
{
}

qixHandleList qixAnnotation::InsertVertex(float /*scale*/, const qixPointF& /*point*/)
{
  return {};
}

qixString qixAnnotation::GetResizeCursor(float /*scale*/, float /*viewAngle*/,
                                         const qixPointF& /*point*/) const
{
  return qixString();
}

bool qixAnnotation::IsEditable() const
{
  return false;
}

qixHandleList qixAnnotation::FindHandlesInArea(float /*scale*/, const qixPointF& /*a*/,
                                               const qixPointF& /*b*/, const qixPointF& /*c*/) const
{
  return {};
}

qixHandleList qixAnnotation::FindHandles(float /*scale*/, const qixPointF& /*point*/) const
{
  return {};
}

std::vector<qixPointF> qixAnnotation::GetHandles() const
{
  return {};
}

void qixAnnotation::OnChanged()
{
  // An override that does not call this one has to call NoteChange itself, or pictures of the old
  // geometry still pass as current.
  NoteChange();
}

namespace {
// Shapes are also made on the loader's thread (a slide's side-car read
// while a view draws): a plain increment there could write back an older
// count over the view's thread's changes and make a changed picture look
// current.
std::atomic<std::uint64_t> g_changeCount{1};
}  // namespace

// Relaxed order is enough for the number alone; seeing a new count does not guarantee that the
// thread also sees the shape data written before it.
std::uint64_t qixAnnotation::GetChangeCount() { return g_changeCount.load(std::memory_order_relaxed); }

void qixAnnotation::NoteChange() { g_changeCount.fetch_add(1, std::memory_order_relaxed); }

qixXmlNode* qixAnnotation::WriteXmlBase(qixXmlNode* parent, qixXmlDom* document) const
{
  qixXmlNode* element = AppendXmlElement(parent, "annotation", qixVariant(qixString()), document);
  // GetTypeName has to return a word that CreateAnnotationFromXml compares against, or the element
  // reads back as null.
  SetXmlAttribute(element, "type", qixVariant(GetTypeName()), document);
  SetXmlAttribute(element, "displayname", qixVariant(GetDisplayNameKey()), document);
  SetXmlAttribute(element, "color", qixVariant(m_colour.GetHexString()), document);
  return element;
}

void qixAnnotation::ReadColourAndOwner(const qixXmlNode* element)
{
  // Sets the members directly, so reading does not raise the change count as SetColour would.
  m_colour.SetColorByName(ReadXmlAttributeText(element, "color"));
  m_owner = ReadXmlAttributeText(element, "owner");
}

qixPointF qixAnnotation::ConvertPoint(const qixPointF& point, const qixAnnotationTransform& target,
                                      const qixPoint& offsetNm) const
{
  // m_transform must still be the one the point was measured with; installing the target first
  // would leave only the offset applied.
  return ConvertPointBetween(m_transform, target, point, offsetNm);
}

// --- Hit-test helpers ----------------------------------------------------

double DistanceToSegment(const qixPointF& p, const qixPointF& a, const qixPointF& b)
{
  const float bx = b.x - a.x;
  const float by = b.y - a.y;
  const float d2 = bx * bx + by * by;
  // u is where the foot of the perpendicular falls, 0 at a and 1 at b. For p (3, 4), a (0, 0), b
  // (10, 0): d2 = 100 and u = 30 / 100 = 0.3.
  const float u = ((p.x - a.x) * bx + (p.y - a.y) * by) / d2;
  // A segment of length 0 leaves u undefined (NaN), which takes the second
  // branch: the distance to the nearer end.
  if (u >= 0.0f && u <= 1.0f) {
    const float cross = (a.y - p.y) * bx - (a.x - p.x) * by;
    // Equals |cross| divided by the segment's length; in the same example 40 / 100 x 10 = 4.
    return std::fabs(cross) / d2 * std::sqrt(d2);
  }
  const float ax2 = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
  const float bx2 = (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y);
  // The squares are compared first, so one root is enough. With p at (13, 4), u is 1.3 and the
  // squares are 185 and 25, giving 5.
  return std::sqrt(std::min(ax2, bx2));
}

bool IsNearSegment(const qixPointF& point, const qixPointF& start, const qixPointF& end,
                   float tolerance)
{
  // The tolerance is the full width of the band around the segment, hence the half; a point
  // exactly on the band's edge counts as near.
  return static_cast<double>(tolerance) * 0.5 >= DistanceToSegment(point, start, end);
}

bool IsNearPolyline(const qixPointF& point, const std::vector<qixPointF>& points, float scale,
                    bool closed)
{
  const std::size_t n = points.size();
  // A single point has no segment, so it is not hit even by a click right on it.
  if (n < 2)
    return false;
  const float tolerance = 12.0f * scale;
  if (closed && IsNearSegment(point, points[n - 1], points[0], tolerance))
    return true;
  for (std::size_t i = 0; i + 1 < n; ++i)
    if (IsNearSegment(point, points[i], points[i + 1], tolerance))
      return true;
  return false;
}

bool IsInParallelogram(const qixPointF& p, const qixPointF& a, const qixPointF& b,
                       const qixPointF& c)
{
  const float abx = b.x - a.x;
  const float aby = b.y - a.y;
  const float bcx = c.x - b.x;
  const float bcy = c.y - b.y;
  // Projects the point on the sides ab and bc and compares with their squared lengths, which
  // avoids roots and divisions. For a (0, 0), b (4, 0), c (4, 3) and p (2, 1), along is 8 of 16
  // and across is 3 of 9: inside.
  const float along = (p.x - a.x) * abx + (p.y - a.y) * aby;
  const float across = (p.x - b.x) * bcx + (p.y - b.y) * bcy;
  return along >= 0.0f && along <= abx * abx + aby * aby && across >= 0.0f &&
         across <= bcx * bcx + bcy * bcy;
}

qixString GetResizeCursorClass(double degrees)
{
  double t = degrees;
  if (t > 360.0)
    t -= 360.0;
  else if (t < 0.0)
    t += 360.0;
  static const char* const kClasses[] = {"resizeh", "resizetlbr", "resizev", "resizebltr"};
  // The sector around 0 wraps past 360, so it is handled apart from the others. The negated test
  // sends NaN here too, before it could reach the cast to int.
  if (!(t >= 22.5) || t >= 337.5)
    return kClasses[0];
  // For 100 degrees, 77.5 / 45 truncates to 1, giving sector 2, "resizev". For 200 degrees the
  // sector is 4, which modulo 4 is "resizeh" again, as opposite directions share a cursor.
  const int sector = static_cast<int>((t - 22.5) / 45.0) + 1;
  return kClasses[std::min(sector, 8) % 4];
}

float ChebyshevDistance(const qixPointF& a, const qixPointF& b)
{
  // Comparing this with a limit accepts a square around the point, not a circle.
  return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}
