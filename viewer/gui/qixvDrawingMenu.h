#pragma once
// qixvDrawingMenu: the context menu of a shape being drawn: finish, cancel
// and, for the freehand kinds, undo the last point. The drawing tool owns
// it, says before each showing whether the shape is a freehand kind
// (SetFreehand) and hears the chosen entry:
//   "finishdrawing"  ends the drawing
//   "canceldrawing"  drops the shape
//   "undodrawing"    removes the last fixed point (freehand kinds only)
// The entries are made again only when the freehand answer changes.
// Main thread only.
#include "viewer/gui/qixvMenu.h"

class qixvDrawingMenu final : public qixvMenu {
 public:
  explicit qixvDrawingMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // A changed answer makes BuildItems make the entries again.
  void SetFreehand(bool freehand);
  bool IsFreehand() const { return m_freehand; }
  bool IsBuilt() const { return m_built; }
  // How often the entries were made (for the owner's checks).
  std::int32_t GetBuildCount() const { return m_buildCount; }

  void BuildItems() override;

 private:
  bool m_built = false;
  bool m_freehand = false;
  std::int32_t m_buildCount = 0;
};
