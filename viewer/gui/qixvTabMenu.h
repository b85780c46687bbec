#pragma once
// qixvTabMenu: the right-click menu of a tab in the tab strip. For the
// current tab it offers the fourteen pane layouts (the current one
// checked), synchronising or ending the synchronisation of the tab's panes,
// and closing; for any other tab, or a current tab showing a conference
// document, only the closing entries. The view owns it (a root menu in its
// UI context, the view as listener), sets its state before each showing
// (SetState) and carries out the chosen entry:
//   "layout<code>"                     the current tab's SetLayout(code)
//   "sync" / "desync"                  start / stop the tab's synchronisation
//   "closeothertabs"                   close the other tabs
//   "closetab", "closecurrenttab",
//   "closefinaltab"                    close the clicked tab
// Main thread only.
#include "viewer/gui/qixvMenu.h"

class qixvTab;

class qixvTabMenu final : public qixvMenu {
 public:
  explicit qixvTabMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // The state of one showing. For the current tab (not a conference
  // document): its layout; canSync when at least two of its visible panes
  // show an image and it has no synchroniser; canDesync when it has one.
  // Otherwise all false but hasOtherTabs.
  void SetState(std::int32_t layoutCode, bool hasOtherTabs, bool isCurrentTab, bool canSync, bool canDesync);
  // The same read from the tab: isCurrentTab when the tab is the current
  // one and its active document is no conference document.
  void SetStateFromTab(qixvTab& tab, bool isCurrent, bool activeIsConference, bool hasOtherTabs);

  // Makes the entries on the first call, then applies check marks and the
  // shown conditions.
  void BuildItems() override;

  bool IsCurrentTab() const { return m_isCurrentTab; }
  bool CanSync() const { return m_canSync; }
  bool CanDesync() const { return m_canDesync; }
  std::int32_t GetLayoutCode() const { return m_layoutCode; }

  // The layout codes of the entries, in display order.
  static const std::int32_t kLayouts[14];

 private:
  bool m_built = false;
  std::int32_t m_layoutCode = 11;
  bool m_hasOtherTabs = false;
  bool m_isCurrentTab = false;
  bool m_canSync = false;
  bool m_canDesync = false;
};
