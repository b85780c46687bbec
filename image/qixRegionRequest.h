#pragma once
// The opening that every ScaleFromROIToROI shares: the requested source and
// destination rectangles, each clipped to its image's bounds with its
// partner's edges moved in proportion (ClipRoiToRoi, image/qixImage.h).
#include "foundation/qixGeometry.h"

// Sets source and target to the clipped rectangles. Returns false - the
// caller then draws nothing - when either rectangle is empty (width or height
// below 1) as requested or after clipping. Never throws.
bool ClipRegionRequest(const qixRect& sourceRect, const qixRect& sourceBounds, const qixRect& destinationRect,
                       const qixRect& destinationBounds, qixRect& source, qixRect& target);

// A rectangle of the full-resolution image mapped into a level of levelSize
// pixels, each axis by its own ratio (levels are rarely exact whole-number
// reductions: a converter rounds each level's size down), each edge rounded
// to the nearest level pixel.
qixRect MapRectToLevel(const qixRect& rect, const qixSize& fullSize, const qixSize& levelSize);
