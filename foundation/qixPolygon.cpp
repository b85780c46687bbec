#include "foundation/qixPolygon.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr int kIndexOutOfRange = 14;

qixLineSegment RoundedSegment(const qixPointF& a, const qixPointF& b)
{
  return {qixRounding::RoundToInt32(a.x), qixRounding::RoundToInt32(a.y), qixRounding::RoundToInt32(b.x), qixRounding::RoundToInt32(b.y)};
}

void CheckIndex(std::size_t index, std::size_t count, const char* operation)
{
  if (index >= count)
    throw qixException(kIndexOutOfRange, FormatString("qixPolygon::%s - index %zu, %zu points",
                                                      operation, index, count));
}

}  // namespace

bool qixLineSegment::Intersect(const qixLineSegment& other, qixPoint& crossing) const
{
  crossing = {};
  // Differences in 64 bits: the ends may lie anywhere in the 32-bit range.
  const auto dxA = static_cast<float>(static_cast<std::int64_t>(x2) - x1);
  const auto dyA = static_cast<float>(static_cast<std::int64_t>(y2) - y1);
  const auto dxB = static_cast<float>(static_cast<std::int64_t>(other.x2) - other.x1);
  const auto dyB = static_cast<float>(static_cast<std::int64_t>(other.y2) - other.y1);
  const double den = static_cast<double>(dyB) * dxA - static_cast<double>(dxB) * dyA;
  if (den == 0)
    return false;
  const double ox = static_cast<double>(x1) - other.x1;
  const double oy = static_cast<double>(y1) - other.y1;
  const double t = (oy * dxA - ox * dyA) / den;  // along the other segment
  if (!(t >= 0 && t <= 1))
    return false;
  const double u = (oy * dxB - ox * dyB) / den;  // along this segment
  if (!(u >= 0 && u <= 1))
    return false;
  crossing.x = qixRounding::RoundToInt32(static_cast<double>(x1) + std::round(dxA * u));
  crossing.y = qixRounding::RoundToInt32(static_cast<double>(y1) + std::round(dyA * u));
  return true;
}

qixPolygon::qixPolygon(const std::vector<qixPointF>& points) : m_points(points) {}

qixPolygon::qixPolygon(const qixRect& rect)
{
  const auto l = static_cast<float>(rect.left);
  const auto t = static_cast<float>(rect.top);
  const auto r = static_cast<float>(rect.right);
  const auto b = static_cast<float>(rect.bottom);
  m_points = {{l, t}, {r, t}, {r, b}, {l, b}};
}

bool qixPolygon::Contains(const qixPointF& point) const
{
  const std::size_t n = m_points.size();
  if (n < 3)
    return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    // Edge from a to b; the closing edge (last, first) comes first here, which
    // does not change the parity.
    const qixPointF& a = m_points[j];
    const qixPointF& b = m_points[i];
    if ((a.y < point.y) == (b.y < point.y))
      continue;
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dyPoint = point.y - a.y;
    const double crossX = static_cast<double>(dx) * dyPoint / dy + a.x;
    if (point.x < crossX)
      inside = !inside;
  }
  return inside;
}

const qixPointF& qixPolygon::GetPoint(std::size_t index) const
{
  CheckIndex(index, m_points.size(), "GetPoint");
  return m_points[index];
}

qixPointF& qixPolygon::GetPoint(std::size_t index)
{
  CheckIndex(index, m_points.size(), "GetPoint");
  m_boxValid = false;
  return m_points[index];
}

const qixPointF& qixPolygon::GetLastPoint() const
{
  CheckIndex(0, m_points.size(), "GetLastPoint");
  return m_points.back();
}

qixPointF& qixPolygon::GetLastPoint()
{
  CheckIndex(0, m_points.size(), "GetLastPoint");
  m_boxValid = false;
  return m_points.back();
}

void qixPolygon::SetPoint(std::size_t index, const qixPointF& point)
{
  CheckIndex(index, m_points.size(), "SetPoint");
  m_points[index] = point;
  m_boxValid = false;
}

void qixPolygon::Clear()
{
  m_points.clear();
  m_boxValid = false;
}

void qixPolygon::AddPoint(const qixPointF& point)
{
  m_points.push_back(point);
  m_boxValid = false;
}

void qixPolygon::InsertPoint(const qixPointF& point, std::size_t index)
{
  if (index < m_points.size())
    m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(index), point);
  else
    m_points.push_back(point);
  m_boxValid = false;
}

void qixPolygon::RemoveLastPoint()
{
  if (!m_points.empty()) {
    m_points.pop_back();
    m_boxValid = false;
  }
}

void qixPolygon::RemovePoints(const std::vector<std::size_t>& indices)
{
  for (std::size_t index : indices)
    CheckIndex(index, m_points.size(), "RemovePoints");
  std::vector<bool> doomed(m_points.size(), false);
  for (std::size_t index : indices)
    doomed[index] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_points.size(); ++i)
    if (!doomed[i])
      m_points[kept++] = m_points[i];
  m_points.resize(kept);
  m_boxValid = false;
}

void qixPolygon::Translate(float dx, float dy)
{
  for (qixPointF& p : m_points) {
    p.x += dx;
    p.y += dy;
  }
  m_box.left += dx;
  m_box.top += dy;
  m_box.right += dx;
  m_box.bottom += dy;
}

void qixPolygon::Rotate(double degrees)
{
  for (qixPointF& p : m_points)
    p = RotatePoint(p, {0, 0}, degrees);
  m_boxValid = false;
}

qixPolygon qixPolygon::Intersect(const qixPolygon& other) const
{
  qixPolygon result;
  for (const qixPointF& p : m_points)
    if (other.Contains(p))
      result.m_points.push_back(p);
  for (const qixPointF& p : other.m_points)
    if (Contains(p))
      result.m_points.push_back(p);
  const std::size_t n = m_points.size();
  const std::size_t m = other.m_points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const qixLineSegment mine = RoundedSegment(m_points[i], m_points[(i + 1) % n]);
    for (std::size_t j = 0; j < m; ++j) {
      const qixLineSegment theirs = RoundedSegment(other.m_points[j], other.m_points[(j + 1) % m]);
      qixPoint crossing;
      if (theirs.Intersect(mine, crossing))
        result.m_points.push_back({static_cast<float>(crossing.x), static_cast<float>(crossing.y)});
    }
  }
  return result;
}

qixPolygon::NearestPoint qixPolygon::FindNearestPoint(const qixPointF& position) const
{
  NearestPoint nearest{0, position, 0};
  double best = DBL_MAX;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const float dx = m_points[i].x - position.x;
    const float dy = m_points[i].y - position.y;
    const float squared = dx * dx + dy * dy;
    if (squared < best) {
      best = squared;
      nearest.index = i;
      nearest.point = m_points[i];
    }
  }
  // With no point, best is DBL_MAX, whose root is beyond any float.
  nearest.distance = static_cast<float>(std::sqrt(best));
  if (best == DBL_MAX)
    nearest.distance = std::numeric_limits<float>::infinity();
  return nearest;
}

qixRectF qixPolygon::GetBoundingBox() const
{
  if (!m_boxValid) {
    qixRectF box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const qixPointF& p : m_points) {
      box.left = std::fmin(box.left, p.x);
      box.top = std::fmin(box.top, p.y);
      box.right = std::fmax(box.right, p.x);
      box.bottom = std::fmax(box.bottom, p.y);
    }
    m_box = box;
    m_boxValid = true;
  }
  return m_box;
}

bool qixPolygon::GetVerticalExtent(float xFrom, float xTo, float& yMin, float& yMax) const
{
  const std::size_t n = m_points.size();
  bool found = false;
  for (std::size_t k = 0; k < n; ++k) {
    // Edges in the order (last, first), (first, second), ...
    const qixPointF& a = m_points[(k + n - 1) % n];
    const qixPointF& b = m_points[k];
    qixPointF g = a.x <= b.x ? a : b;  // the end with the smaller x
    qixPointF c = a.x <= b.x ? b : a;
    if (!(xTo >= g.x && xFrom <= c.x))
      continue;
    // The slope is needed only where the edge is wider than the band, so a
    // vertical edge is never divided by its zero width.
    if (xFrom > g.x || xTo < c.x) {
      const float slope = (c.y - g.y) / (c.x - g.x);
      if (xFrom > g.x)
        g.y += (xFrom - g.x) * slope;
      if (xTo < c.x)
        c.y -= (c.x - xTo) * slope;
    }
    const float low = std::fmin(g.y, c.y);
    const float high = std::fmax(g.y, c.y);
    if (!found) {
      yMin = low;
      yMax = high;
      found = true;
    } else {
      yMin = std::fmin(yMin, low);
      yMax = std::fmax(yMax, high);
    }
  }
  return found;
}
