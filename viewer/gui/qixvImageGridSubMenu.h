#pragma once
// qixvImageGridSubMenu: the sub-menu of the annotate menu's "grid" entry
// (offered while the grid is shown): "exportcell" exports the cell under
// the pointer to a file, "copycell" to the clipboard; the pointer tool
// carries them out. Entries made once. Main thread only.
#include "viewer/gui/qixvMenu.h"

class qixvImageGridSubMenu final : public qixvMenu {
 public:
  explicit qixvImageGridSubMenu(qixvMenuListener* listener) : qixvMenu(listener) {}
  void BuildItems() override;

 private:
  bool m_built = false;
};
