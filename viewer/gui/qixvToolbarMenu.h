#pragma once
// qixvToolbarMenu: the drop-down of a collapsed section of the main
// toolbar. It lists the section's buttons (all but the last child, the
// drop-down button itself, hidden ones included) as entries: id the
// button's id, icon the button's icon class, caption its tooltip key. The
// listener (the toolbar) runs the chosen entry as the button would.
// Main thread only.
#include "viewer/gui/qixvMenu.h"

#include <vector>

class qixvToolbarMenu final : public qixvMenu {
 public:
  explicit qixvToolbarMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // Fills the entries from the section element's buttons and shows the
  // menu at the point (context pixels), modal. Throws qixViewException 8
  // for a null section.
  void ShowForSection(std::int32_t x, std::int32_t y, Rocket::Core::Element* section);
  // The prepared entries replace the menu's.
  void BuildItems() override;
  const std::vector<qixvMenuItem>& GetPreparedItems() const { return m_prepared; }

 private:
  std::vector<qixvMenuItem> m_prepared;
};
