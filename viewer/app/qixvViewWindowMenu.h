#pragma once
// qixvWindowMenu: the drop-down menu behind the logo button at the left end
// of a view's tab strip: the GUI windows, help and about, the view's
// export, copy and screenshot, new window, synchronising all windows and
// exit. Its entry list (Find) is made once and turned into menu entries
// once (when the menu is built in a context); the visibility of "syncall",
// "desyncall", "newwindow" and the divider "syncdiv" follows the three
// flags, which the view sets before each showing. The shortcuts are labels
// only: the view handles the keys. The chosen entry's id goes to the
// listener (the view). Main thread only.
#include "foundation/qixString.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <vector>

struct qixvWindowMenuItem {
  qixString id;
  qixString icon;     // icon class
  qixString caption;  // translation key
  qixString key;      // shortcut label, empty for none
  qixString modifier;
  bool divider = false;
  bool visible = true;
};

class qixvWindowMenu final : public qixvMenu {
 public:
  explicit qixvWindowMenu(qixvMenuListener* listener = nullptr) : qixvMenu(listener) {}

  // Makes the entry list at the first call (and the menu's entries once the
  // menu has its element); sets the visibility every time.
  void BuildItems() override;

  bool canSyncAll = false;
  bool synced = false;
  bool newWindowsAllowed = true;

  const std::vector<qixvWindowMenuItem>& GetEntries() const { return m_entries; }
  // The entry or divider of the id, or none.
  const qixvWindowMenuItem* Find(const qixString& id) const;
  bool IsBuilt() const { return m_built; }
  // How many times the entry list was made (once).
  std::int32_t GetMakeCount() const { return m_makes; }

 private:
  std::vector<qixvWindowMenuItem> m_entries;
  bool m_built = false;
  bool m_entriesSet = false;
  std::int32_t m_makes = 0;
};
