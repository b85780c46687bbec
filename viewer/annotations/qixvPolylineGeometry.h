#pragma once
// Lines of constant width drawn as one triangle strip each: annotation
// outlines, ruler ticks, arrow outlines and the track map. Pure functions of
// values; they know nothing of annotations or devices.
//
// A strip's vertices come in pairs, left edge then right edge (as seen
// walking from one point to the next); u is 0 on the left and 1 on the right
// edge, v is 1 for the first pair and alternates 0, 1, ... afterwards; z is
// 1.0 and the colour white (the renderer tints the strip). Corners are
// mitred without a limit, so very sharp corners make long spikes.
//
// Units: whatever the points are in (centred image pixels for annotations);
// the width is in the same units.
#include "foundation/qixGeometry.h"
#include "viewer/render/qixvRenderDevice.h"

#include <cstdint>
#include <vector>

// The strip of the polyline. The list holds 2 x (points + 1 when closed)
// vertices, zero-filled; count receives how many of them were written: 0
// with fewer than two points, else 2n (open) or 2n + 2 (closed, the first
// pair repeated at the end).
std::vector<qixvVertex> BuildPolylineVertices(const std::vector<qixPointF>& points, float width, bool closed,
                                              std::int32_t& count);

// Where the line through a and b meets the line through c and d. Parallel
// lines, or a lying on the line through c and d, give the midpoint of c and
// b.
qixPointF MitrePoint(const qixPointF& a, const qixPointF& b, const qixPointF& c, const qixPointF& d);

// BuildPolylineVertices of the open segment from start to end.
std::vector<qixvVertex> BuildSegmentVertices(std::int32_t& count, const qixPointF& start, const qixPointF& end,
                                             float width);
