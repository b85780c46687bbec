/*
 * Keeps the image's sub-regions in centre-based pixels, together with the selected one. Update
 * reads and shifts them, Replace stores them, and Select moves the view and the pointer tool's
 * highlight. Each step ends in the next, so a refreshed list also refreshes the highlight.
 */
#include "viewer/annotationtools/qixvSubRegions.h"

#include "image/qixImage.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/annotationtools/qixvToolPointer.h"
#include "viewer/documents/qixvNavigator.h"

#include <cmath>
#include <utility>

namespace {

// Halves are rounded away from zero: 5 gives 3.
std::int32_t HalfRounded(std::int32_t value)
{
  return static_cast<std::int32_t>(std::lround(value / 2.0));
}

}  // namespace

void qixvSubRegions::Update(qixvToolManager& manager, bool animate)
{
  std::vector<qixRect> regions;
  qixvDocument* document = manager.GetImageDocument(false);
  qixImage* image = document != nullptr ? document->GetImage(false) : nullptr;
  const qixvNavigator* navigator = document != nullptr ? document->GetPosition() : nullptr;
  if (image != nullptr && navigator != nullptr) {
    const std::int32_t halfWidth = HalfRounded(navigator->GetImageExtent().width);
    const std::int32_t halfHeight = HalfRounded(navigator->GetImageExtent().height);
    // Works on a copy, so the image's own rectangles stay as they are. With a width of 1000, a
    // left edge of 600 becomes 100.
    for (qixRect r : image->GetSubRegions()) {
      r.left -= halfWidth;
      r.right -= halfWidth;
      r.top -= halfHeight;
      r.bottom -= halfHeight;
      regions.push_back(r);
    }
  }
  // Without an image or navigator the list passed on is empty, which drops the old regions.
  Replace(manager, std::move(regions), animate);
}

void qixvSubRegions::Replace(qixvToolManager& manager, std::vector<qixRect> regions, bool animate)
{
  // With an equal count the index is kept and now means the new region at that position.
  if (regions.size() != m_regions.size())
    m_selected = -1;
  m_regions = std::move(regions);
  Select(manager, m_selected, animate);
}

void qixvSubRegions::Select(qixvToolManager& manager, std::int32_t index, bool animate)
{
  qixvDocument* active = manager.GetActiveDocument();
  qixvNavigator* navigator = active != nullptr ? active->GetPosition() : nullptr;
  // Leaves the selection and m_chosen untouched.
  if (navigator == nullptr)
    return;
  // An index outside the list selects nothing.
  if (index < -1 || index >= static_cast<std::int32_t>(m_regions.size()))
    index = -1;
  m_selected = index;
  navigator->ReleaseHold();
  auto* pointer = dynamic_cast<qixvToolPointer*>(manager.GetTool(qixvToolPointerId));
  if (pointer != nullptr)
    pointer->ClearRegionHighlight();
  if (index != -1) {
    const qixRect& r = m_regions[static_cast<std::size_t>(index)];
    if (animate) {
      // The middle is rounded to whole pixels: edges 100 and 205 give 153.
      const qixPointF centre{static_cast<float>(std::lround((r.left + r.right) / 2.0)),
                             static_cast<float>(std::lround((r.top + r.bottom) / 2.0))};
      navigator->MoveTo(centre, navigator->FitScale({r.right - r.left, r.bottom - r.top}), 0.0f, 30);
    }
    if (pointer != nullptr)
      pointer->SetRegionHighlight(r, manager.GetImageDocument(false));
  } else if (animate) {
    // Nothing selected: back to the image centre, which is the origin of these coordinates.
    navigator->MoveTo({0.0f, 0.0f}, navigator->ImageFitScale(), 0.0f, 30);
  }
  m_chosen = true;
}
