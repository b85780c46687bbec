#pragma once
// qixvTmaCoreMenu: the right-click menu of a TMA core or grid outline. It
// hides, shows and unlocks the core it was opened for, and renumbers,
// renames or deletes the grid. The TMA tool fills its target before
// showing it and hears the chosen entry as its listener.
//
// Main thread only.
#include "viewer/gui/qixvMenu.h"

#include <cstdint>

class qixvTmaGrid;
class qixvState;

class qixvTmaCoreMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;

  // What the menu was opened for: an outline has no core state and core
  // (0, 0).
  struct Target {
    qixvTmaGrid* grid = nullptr;
    qixvState* coreState = nullptr;
    std::int32_t column = 0;
    std::int32_t row = 0;
    bool hidden = false;
    bool blockMode = true;
    // Fixed and not one of the four corners.
    bool unlockable = false;
  };

  // The six entries (once), then their visibility from the target.
  void BuildItems() override;
  // Whether the entry of the id is shown for the target.
  static bool IsItemShown(const qixString& id, const Target& target);

  Target target;

 private:
  bool m_itemsBuilt = false;
};
