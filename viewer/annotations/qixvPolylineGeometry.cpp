/*
 * Turns a list of points into the vertices of a constant-width triangle strip.
 * BuildPolylineVertices walks the segments once, has MakeEdges offset each to both sides, and
 * writes one vertex pair per point, with corners from MitrePoint. Between steps it keeps just the
 * preceding segment's edges.
 */
#include "viewer/annotations/qixvPolylineGeometry.h"

#include "annotations/qixAnnotationTransform.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

qixPointF Add(const qixPointF& a, const qixPointF& b)
{
  return {a.x + b.x, a.y + b.y};
}

// One segment's two edges, each from its start at A to its end at B.
struct SegmentEdges {
  qixPointF leftStart;
  qixPointF leftEnd;
  qixPointF rightStart;
  qixPointF rightEnd;
};

SegmentEdges MakeEdges(const qixPointF& a, const qixPointF& b, float half)
{
  // The direction from b back to a plus 90 degrees turns an offset along x square to the segment.
  // Equal points still give finite edges, since atan2(0, 0) is 0.
  const float theta =
      static_cast<float>(std::atan2(static_cast<double>(a.y) - b.y, static_cast<double>(a.x) - b.x) * 180.0 /
                             std::numbers::pi +
                         90.0);
  const qixPointF left = RotatePoint({-half, 0.0f}, {0.0f, 0.0f}, theta);
  const qixPointF right = RotatePoint({half, 0.0f}, {0.0f, 0.0f}, theta);
  return {Add(a, left), Add(b, left), Add(a, right), Add(b, right)};
}

// count is the next free index; out is not grown here, so two places must be left.
void EmitPair(std::vector<qixvVertex>& out, std::int32_t& count, const qixPointF& left, const qixPointF& right,
              float v)
{
  out[static_cast<std::size_t>(count++)] = {left.x, left.y, 1.0f, kWhite, 0.0f, v};
  out[static_cast<std::size_t>(count++)] = {right.x, right.y, 1.0f, kWhite, 1.0f, v};
}

}  // namespace

qixPointF MitrePoint(const qixPointF& a, const qixPointF& b, const qixPointF& c, const qixPointF& d)
{
  const double e = (static_cast<double>(a.y) - c.y) * (static_cast<double>(d.x) - c.x) -
                   (static_cast<double>(a.x) - c.x) * (static_cast<double>(d.y) - c.y);
  const double den = (static_cast<double>(b.x) - a.x) * (static_cast<double>(d.y) - c.y) -
                     (static_cast<double>(b.y) - a.y) * (static_cast<double>(d.x) - c.x);
  if (e != 0.0 && den != 0.0) {
    // With a (0, 0), b (10, 0), c (4, 5) and d (4, -5), e is -40, den -100 and r 0.4: the point
    // (4, 0).
    const double r = e / den;
    return {static_cast<float>(a.x + (static_cast<double>(b.x) - a.x) * r),
            static_cast<float>(a.y + (static_cast<double>(b.y) - a.y) * r)};
  }
  // For the builder, c and b are one corner's two offsets: equal on a straight run, opposite where
  // the line doubles back, which gives the corner itself.
  return {(c.x + b.x) * 0.5f, (c.y + b.y) * 0.5f};
}

std::vector<qixvVertex> BuildPolylineVertices(const std::vector<qixPointF>& points, float width, bool closed,
                                              std::int32_t& count)
{
  const std::size_t n = points.size();
  std::vector<qixvVertex> out(2 * (n + (closed ? 1 : 0)));
  count = 0;
  // Also keeps n - 1 below from wrapping at zero points. The list may still hold zeroed entries,
  // so go by count.
  if (n < 2)
    return out;
  const float half = width / 2.0f;
  float v = 1.0f;
  SegmentEdges previous{};
  // Step i joins the point before position i to the point at position i
  // (wrapping round at both ends); step 0 only prepares "previous".
  for (std::size_t i = 0; i <= n; ++i) {
    const qixPointF& a = points[i == 0 ? n - 1 : i - 1];
    const qixPointF& b = points[i == n ? 0 : i];
    const SegmentEdges edges = MakeEdges(a, b, half);
    // Step i writes the pair of point i - 1, where previous ends and edges starts.
    if (i >= 1) {
      if (!closed && i == 1) {
        EmitPair(out, count, edges.leftStart, edges.rightStart, v);
      } else if (!closed && i == n) {
        EmitPair(out, count, previous.leftEnd, previous.rightEnd, v);
      } else {
        EmitPair(out, count, MitrePoint(edges.leftEnd, edges.leftStart, previous.leftEnd, previous.leftStart),
                 MitrePoint(edges.rightEnd, edges.rightStart, previous.rightEnd, previous.rightStart), v);
      }
      v = v == 1.0f ? 0.0f : 1.0f;
    }
    previous = edges;
  }
  // The closing pair takes the running v: three points run 1, 0, 1 and close with 0, so the last
  // segment still spans the full v range.
  if (closed) {
    const qixvVertex first = out[0];
    const qixvVertex second = out[1];
    out[static_cast<std::size_t>(count++)] = {first.x, first.y, 1.0f, kWhite, 0.0f, v};
    out[static_cast<std::size_t>(count++)] = {second.x, second.y, 1.0f, kWhite, 1.0f, v};
  }
  return out;
}

std::vector<qixvVertex> BuildSegmentVertices(std::int32_t& count, const qixPointF& start, const qixPointF& end,
                                             float width)
{
  return BuildPolylineVertices({start, end}, width, false, count);
}
