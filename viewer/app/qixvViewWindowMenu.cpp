/*
 * Builds the window menu in two stages and keeps its entries' visibility in step with the view.
 * The table of entries is made once and can be searched without any UI; it is turned into menu
 * items once a menu element exists. BuildItems may be called repeatedly, and each call applies the
 * present synchronisation and new-window flags.
 */
#include "viewer/app/qixvViewWindowMenu.h"

namespace {

qixvWindowMenuItem Item(const char* id, const char* icon, const char* caption, const char* key,
                        const char* modifier = "")
{
  return {id, icon, caption, key, modifier, false, true};
}

qixvWindowMenuItem Divider(const char* id) { return {id, "", "", "", "", true, true}; }

}  // namespace

void qixvWindowMenu::BuildItems()
{
  if (!m_built) {
    m_entries = {
        Item("browse", "browse", "[BrowseTitle]", "O"),
        Item("settings", "settings", "[SettingsTitle]", "P"),
        Item("imagecontrols", "imageControls", "[ImageControlsTitle]", "I"),
        Item("info", "info", "[ImageInfoTitle]", "F"),
        Item("slideimage", "slideImage", "[SlideImageTitle]", "G"),
        Item("annotationlist", "annoList", "[AnnotationListTitle]", "L"),
        Item("counttracker", "count", "[CountTrackerTitle]", "X"),
        Item("tma", "tma", "[TmaModeTitle]", "T", "Shift"),
        Divider("helpdiv"),
        Item("help", "help", "[HelpTitle]", "F1"),
        Item("about", "info", "[AboutTitle]", "F2"),
        Divider("windiv"),
        Item("export", "export", "[ExportView]", "E"),
        Item("copy", "copyToClipboard", "[CopyView]", "C"),
        Item("screenshot", "screenshot", "[Screenshot]", "[PrintScreen]"),
        Divider("syncdiv"),
        Item("newwindow", "newWindow", "[NewWindow]", "N", "Ctrl"),
        Item("syncall", "sync", "[SyncAll]", ""),
        Item("desyncall", "desync", "[DesyncAll]", ""),
        Divider("exitdiv"),
        Item("exit", "exit", "[Exit]", "F4", "Alt"),
    };
    m_built = true;
    ++m_makes;
  }
  // Has its own flag because the first call may come before the element exists; a later call then
  // fills the menu from the same table.
  if (!m_entriesSet && GetMenuElement() != nullptr) {
    std::vector<qixvMenuItem> entries;
    for (const qixvWindowMenuItem& item : m_entries)
      entries.push_back(item.divider ? MakeDivider(item.id)
                                     : MakeItem(item.id, item.icon, item.caption, item.key, item.modifier));
    SetItems(entries, false, false);
    m_entriesSet = true;
  }
  // Visibility is worked out on every call. The divider shows when at least one entry of its group
  // does: with only newWindowsAllowed set, syncdiv and newwindow show while syncall and desyncall
  // are hidden.
  for (qixvWindowMenuItem& item : m_entries) {
    if (item.id == "syncall")
      item.visible = canSyncAll;
    else if (item.id == "desyncall")
      item.visible = synced;
    else if (item.id == "newwindow")
      item.visible = newWindowsAllowed;
    else if (item.id == "syncdiv")
      item.visible = canSyncAll || synced || newWindowsAllowed;
    else
      item.visible = true;
    // Before the items are set, only the table records the visibility.
    if (m_entriesSet) SetItemVisible(item.id, item.visible);
  }
}

// Null for an unknown id, and for any id before the first BuildItems. The pointer leads into
// m_entries, which later BuildItems calls change only in place.
const qixvWindowMenuItem* qixvWindowMenu::Find(const qixString& id) const
{
  for (const qixvWindowMenuItem& item : m_entries)
    if (item.id == id) return &item;
  return nullptr;
}
