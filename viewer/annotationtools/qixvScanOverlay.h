#pragma once
// The scanner's focus points and scanned areas shown as read-only
// annotations: one small circle per focus point, coloured and titled by its
// outcome, and one open outline per scanned area. The states go into lists
// of their own that the image document draws beside its annotations; they
// are never stored or saved.
//
// Main thread only.
#include "annotations/qixAnnotationTransform.h"
#include "foundation/qixColor.h"
#include "foundation/qixGeometry.h"
#include "foundation/qixMetadataKey.h"
#include "foundation/qixVariant.h"
#include "viewer/annotations/qixvState.h"

#include <cstdint>
#include <functional>
#include <vector>

class qixImage;

// The colour and title of a focus point by its z value (a focal position
// in nanometres, or a status code 0 to -4).
struct qixvFocusOutcome {
  qixColor colour;
  qixString title;
};
qixvFocusOutcome GetFocusOutcome(std::int32_t z);

// Reads one metadata key of the image (a null variant when missing).
using qixvMetadataReader = std::function<qixVariant(const qixMetadataKey& key)>;

// Appends one circle state (radius 20 pixels) per focus point of the
// image's "NoFocusPoints" / "FocusPoint" keys (category "qixImage"); slide
// nanometres become pixels through the transform, and "Lens" becomes the
// states' lens. A missing coordinate reads as 0.
void AddScanFocusPoints(qixvStateList& list, const qixvMetadataReader& metadata,
                        const qixAnnotationTransform& transform);
void AddScanFocusPoints(qixvStateList& list, qixImage& image, const qixAnnotationTransform& transform);

// Appends one open green outline state per outline (points in image
// pixels); points closer than four pixels to the last kept one are
// skipped.
void AddScanAreaOutlines(qixvStateList& list, const std::vector<std::vector<qixPointF>>& outlines,
                         const qixAnnotationTransform& transform);

// The shown flag and the two lists of an image document's scan overlay.
struct qixvScanOverlay {
  bool shown = false;
  qixvStateList focusPoints;
  qixvStateList areaOutlines;

  // Off: fills both lists and sets the flag. On: empties both and clears
  // it.
  void Toggle(const qixvMetadataReader& metadata, const qixAnnotationTransform& transform,
              const std::vector<std::vector<qixPointF>>& outlines);
};
