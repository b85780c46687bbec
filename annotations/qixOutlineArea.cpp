/*
 * Resolves a closed outline into regions with Clipper and adds up their areas. Coordinates are
 * first moved to start at 0 and scaled up, the signed doubled areas are summed as integers, and
 * the scale and the factor of two come off only at the end. If Clipper throws, a plain shoelace
 * sum over the unscaled vertices stands in.
 */
#include "annotations/qixOutlineArea.h"

#include <clipper.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Twice the signed area of the path, exact.
__int128 DoubleSignedArea(const ClipperLib::Path& path)
{
  __int128 sum = 0;
  if (path.size() < 3)
    return 0;
  const ClipperLib::IntPoint origin = path[0];
  // Sums a fan of triangles from path[0]. Coordinates reach about 2^40, so a product can need 80
  // bits and would overflow 64-bit arithmetic.
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    const __int128 ax = path[i].X - origin.X;
    const __int128 ay = path[i].Y - origin.Y;
    const __int128 bx = path[i + 1].X - origin.X;
    const __int128 by = path[i + 1].Y - origin.Y;
    sum += ax * by - bx * ay;
  }
  return sum;
}

double ShoelaceArea(const std::vector<qixPoint>& v)
{
  __int128 sum = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const qixPoint& a = v[i];
    const qixPoint& b = v[(i + 1) % v.size()];
    sum += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(b.x) * a.y;
  }
  return std::fabs(static_cast<double>(sum)) * 0.5;
}

}  // namespace

double MeasureEvenOddArea(const std::vector<qixPoint>& vertices)
{
  if (vertices.size() < 3)
    return 0.0;
  std::int64_t minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
  for (const qixPoint& p : vertices) {
    minX = std::min<std::int64_t>(minX, p.x);
    maxX = std::max<std::int64_t>(maxX, p.x);
    minY = std::min<std::int64_t>(minY, p.y);
    maxY = std::max<std::int64_t>(maxY, p.y);
  }
  const std::uint64_t extent = static_cast<std::uint64_t>(std::max(maxX - minX, maxY - minY));
  if (extent == 0)
    return 0.0;
  // An extent of 1000 has bit width 10, so shift is 30 and the scaled extent is about 1.07e12,
  // just under 2^40.
  const int shift = std::max(0, 40 - static_cast<int>(std::bit_width(extent)));
  ClipperLib::Path path;
  path.reserve(vertices.size());
  for (const qixPoint& p : vertices)
    path.emplace_back(static_cast<ClipperLib::cInt>(p.x - minX) << shift,
                      static_cast<ClipperLib::cInt>(p.y - minY) << shift);
  ClipperLib::Paths regions;
  try {
    ClipperLib::Clipper clipper;
    clipper.AddPath(path, ClipperLib::ptSubject, true);
    clipper.Execute(ClipperLib::ctUnion, regions, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  } catch (const ClipperLib::clipperException&) {
    // Cannot happen within the coordinate range used; the plain sum is the
    // best answer left.
    return ShoelaceArea(vertices);
  }
  // Outer boundaries and holes come with opposite orientations.
  __int128 sum = 0;
  for (const ClipperLib::Path& region : regions)
    sum += DoubleSignedArea(region);
  if (sum < 0)
    sum = -sum;
  // Both axes were scaled by 2^shift, so areas carry 2^(2 x shift). A unit square has shift 39 and
  // sum 2 x 2^78, which comes back as 1.
  return std::ldexp(static_cast<double>(sum), -2 * shift) * 0.5;
}
