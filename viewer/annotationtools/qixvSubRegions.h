#pragma once
// The sub-regions of the active image (rectangles the image reports, kept
// in centred image coordinates) with one selected entry. The pointer tool
// steps through them and outlines the selected one; selecting flies the
// view to it (or, with -1, to the whole image).
//
// Main thread only.
#include "foundation/qixGeometry.h"

#include <cstdint>
#include <vector>

class qixvToolManager;

class qixvSubRegions {
 public:
  // Reads the active image's sub-regions into centred coordinates; a
  // changed count clears the selection; then Select(selected, animate).
  void Update(qixvToolManager& manager, bool animate);
  // Update with regions already in centred coordinates.
  void Replace(qixvToolManager& manager, std::vector<qixRect> regions, bool animate);
  // Selects the region (-1 none): the navigator hears that the program
  // moves the view, the pointer tool's highlight is replaced, and with
  // animate the view flies over 30 frames to the region (or the whole
  // image). Nothing without the active document's navigator.
  void Select(qixvToolManager& manager, std::int32_t index, bool animate);

  const std::vector<qixRect>& GetRegions() const { return m_regions; }
  std::int32_t GetSelected() const { return m_selected; }
  bool WasChosen() const { return m_chosen; }
  void SetChosen(bool chosen) { m_chosen = chosen; }

 private:
  std::vector<qixRect> m_regions;
  std::int32_t m_selected = -1;
  bool m_chosen = false;
};
