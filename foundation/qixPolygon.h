#pragma once
// A closed outline in floating-point image coordinates (freehand shapes,
// rotated rectangles, label placement), and the integer line segment its
// overlap test uses.
//
// A polygon is a plain value used by one thread at a time; even its const
// operations update the cached bounding box. Coordinates may be any floats:
// nothing here divides by zero or converts out of range into undefined
// behaviour.
#include "foundation/qixGeometry.h"

#include <cstddef>
#include <vector>

// A segment between two integer points.
struct qixLineSegment {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;

  // Where this segment meets the other one. Returns true and the crossing,
  // rounded to whole units, when they meet; false and (0, 0) otherwise.
  // Parallel and collinear segments never meet; touching ends do.
  bool Intersect(const qixLineSegment& other, qixPoint& crossing) const;
};

class qixPolygon final {
 public:
  // The nearest vertex to a position: its index, its coordinates and the
  // distance to it.
  struct NearestPoint {
    std::size_t index = 0;
    qixPointF point;
    float distance = 0;
  };

  qixPolygon() = default;
  explicit qixPolygon(const std::vector<qixPointF>& points);
  // The corners (left, top), (right, top), (right, bottom), (left, bottom).
  explicit qixPolygon(const qixRect& rect);

  std::size_t GetPointCount() const { return m_points.size(); }
  bool IsEmpty() const { return m_points.empty(); }
  const std::vector<qixPointF>& GetPoints() const { return m_points; }

  // Even-odd inside test. Of an axis-aligned rectangle the left and bottom
  // edges count as inside, the right and top edges as outside. False with
  // fewer than 3 points.
  bool Contains(const qixPointF& point) const;

  // Point access. An index not below the count, or GetLastPoint on an empty
  // polygon, throws qixException code 14. The writable forms mark the
  // bounding box stale, since the caller may move the point.
  const qixPointF& GetPoint(std::size_t index) const;
  qixPointF& GetPoint(std::size_t index);
  const qixPointF& GetLastPoint() const;
  qixPointF& GetLastPoint();
  void SetPoint(std::size_t index, const qixPointF& point);

  void Clear();
  void AddPoint(const qixPointF& point);
  // Inserts before the index when it is below the count, else appends.
  void InsertPoint(const qixPointF& point, std::size_t index);
  // Removes the last point; nothing when empty.
  void RemoveLastPoint();
  // Removes the points at the indices, each counted in the list as it was
  // before the call; repeated indices remove one point. An index not below
  // the count throws qixException code 14 and removes nothing.
  void RemovePoints(const std::vector<std::size_t>& indices);

  // Moves every point, and the cached box with them (its validity stays).
  void Translate(float dx, float dy);
  // Rotates every point about (0, 0) by the angle in degrees (positive turns
  // +x towards +y), in double precision.
  void Rotate(double degrees);

  // The points of the overlap of the two outlines, as a set, not an outline:
  // this polygon's vertices inside the other, the other's vertices inside
  // this one, then the crossings of their edges (each edge rounded to whole
  // units first). Duplicates are kept; empty when they do not meet.
  qixPolygon Intersect(const qixPolygon& other) const;

  // The first of the nearest vertices. An empty polygon gives index 0, the
  // position itself and an infinite distance.
  NearestPoint FindNearestPoint(const qixPointF& position) const;

  // {min x, min y, max x, max y} of the points; for an empty polygon the
  // inverted box {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX}.
  qixRectF GetBoundingBox() const;
  bool IsBoundingBoxValid() const { return m_boxValid; }

  // The lowest and highest y that the outline's edges reach between xFrom
  // and xTo (xFrom <= xTo). Returns false and leaves yMin and yMax unchanged
  // when no edge reaches that band.
  bool GetVerticalExtent(float xFrom, float xTo, float& yMin, float& yMax) const;

 private:
  std::vector<qixPointF> m_points;
  mutable qixRectF m_box;
  mutable bool m_boxValid = false;
};
