#pragma once
// qixvCountColumnMenu: the right-click menu of a user column's header in
// the count tracker: "editColumn", "duplicateColumn", "removeColumn". The
// tracker is its listener and carries out the choice.
//
// Main thread only.
#include "viewer/gui/qixvMenu.h"

class qixvCountColumnMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;
  // The three entries, the first time only.
  void BuildItems() override;

 private:
  bool m_itemsBuilt = false;
};
