#pragma once
// The area that a closed outline encloses under the even-odd rule (the rule
// of qixPolygon::Contains and so of ContainsPoint): a point is inside when a
// ray from it crosses the outline an odd number of times. For a simple
// outline this is the shoelace area; a self-intersecting one (a figure
// eight, a loop drawn over itself) counts each region it encloses once, and
// regions covered twice not at all, where the shoelace sum would let lobes
// of opposite direction cancel.
//
// Thread-safety: a pure function.
#include "foundation/qixGeometry.h"

#include <vector>

// The even-odd area of the closed outline through the vertices, in the
// square of their unit; 0 with fewer than 3 vertices. The outline is
// resolved into simple regions with Clipper on coordinates scaled by a
// power of two so that the outline's extent spans about 2^40 units, which
// keeps the rounding of crossing points below 1e-12 of the extent; the
// areas of the regions are summed exactly in 128-bit integers.
double MeasureEvenOddArea(const std::vector<qixPoint>& vertices);
