#pragma once
// qixvWindowMenu: the items of the drop-down menu behind the logo button at
// the left end of a view's tab strip: the GUI windows, help and about, the
// view's export, copy and screenshot, new window, synchronising all windows
// and exit. The item list is made once (BuildItems); the visibility of
// "syncall", "desyncall", "newwindow" and the divider "syncdiv" follows the
// three flags, which the view sets before each showing. The shortcuts are
// labels only: the view handles the keys. The chosen item's id goes to the
// view (qixvView::OnWindowMenuItem). Main thread only.
#include "foundation/qixString.h"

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

class qixvWindowMenu final {
 public:
  // Makes the items at the first call; sets the visibility every time.
  void BuildItems();

  bool canSyncAll = false;
  bool synced = false;
  bool newWindowsAllowed = true;

  const std::vector<qixvWindowMenuItem>& GetItems() const { return m_items; }
  // The item or divider of the id, or none.
  const qixvWindowMenuItem* Find(const qixString& id) const;
  bool IsBuilt() const { return m_built; }
  // How many times the item list was made (once).
  std::int32_t GetMakeCount() const { return m_makes; }

 private:
  std::vector<qixvWindowMenuItem> m_items;
  bool m_built = false;
  std::int32_t m_makes = 0;
};
