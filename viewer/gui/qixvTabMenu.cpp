/*
 * Builds the tab's context menu once from a fixed table, then adapts it to each showing by check
 * marks and visibility alone. State flows one way: SetStateFromTab reduces the tab to a few flags,
 * SetState stores them, and BuildItems turns them into shown entries, so a change of state has no
 * effect on the entries until BuildItems runs again.
 */
#include "viewer/gui/qixvTabMenu.h"

#include "viewer/gui/qixvTab.h"

// Holds the same codes in the same order as kLayoutEntries below; a layout added to one must be
// added to the other.
const std::int32_t qixvTabMenu::kLayouts[14] = {11, 21, 22, 31, 32, 33, 34, 35, 36, 41, 61, 81, 91, 121};

namespace {

struct LayoutEntry {
  std::int32_t code;
  const char* icon;
  const char* caption;
};

// The icon class can't be derived from the code: 21 uses layout21, but 41 uses layout4 and 121
// uses layout12.
const LayoutEntry kLayoutEntries[] = {
    {11, "layout layout1", "[OneImage]"},    {21, "layout layout21", "[NImages|2]"},
    {22, "layout layout22", "[NImages|2]"},  {31, "layout layout31", "[NImages|3]"},
    {32, "layout layout32", "[NImages|3]"},  {33, "layout layout33", "[NImages|3]"},
    {34, "layout layout34", "[NImages|3]"},  {35, "layout layout35", "[NImages|3]"},
    {36, "layout layout36", "[NImages|3]"},  {41, "layout layout4", "[NImages|4]"},
    {61, "layout layout6", "[NImages|6]"},   {81, "layout layout8", "[NImages|8]"},
    {91, "layout layout9", "[NImages|9]"},   {121, "layout layout12", "[NImages|12]"},
};

qixString LayoutId(std::int32_t code) { return FormatString("layout%d", code); }

}  // namespace

void qixvTabMenu::SetState(std::int32_t layoutCode, bool hasOtherTabs, bool isCurrentTab, bool canSync,
                           bool canDesync)
{
  m_layoutCode = layoutCode;
  m_hasOtherTabs = hasOtherTabs;
  m_isCurrentTab = isCurrentTab;
  // Masked here so that a caller passing true for another tab still gets no synchronising entries.
  m_canSync = isCurrentTab && canSync;
  m_canDesync = isCurrentTab && canDesync;
}

void qixvTabMenu::SetStateFromTab(qixvTab& tab, bool isCurrent, bool activeIsConference, bool hasOtherTabs)
{
  if (!isCurrent || activeIsConference) {
    SetState(tab.GetLayout(), hasOtherTabs, false, false, false);
    return;
  }
  std::int32_t images = 0;
  for (std::int32_t pane = 0; pane < tab.GetVisiblePaneCount(); ++pane)
    if (qixvDocument* document = tab.GetDocument(pane); document != nullptr && document->GetImageDocument())
      ++images;
  const bool synchronised = tab.GetSynchroniser() != nullptr;
  // Two images without a synchroniser offer "sync"; an existing synchroniser offers "desync"
  // whatever the image count; one image without a synchroniser offers neither.
  SetState(tab.GetLayout(), hasOtherTabs, true, images >= 2 && !synchronised, synchronised);
}

void qixvTabMenu::BuildItems()
{
  if (!m_built) {
    std::vector<qixvMenuItem> entries;
    for (const LayoutEntry& layout : kLayoutEntries) {
      entries.push_back(MakeItem(LayoutId(layout.code), layout.icon, layout.caption, "", ""));
      if (layout.code == 41) entries.push_back(MakeDivider("layoutdivider"));
    }
    entries.push_back(MakeDivider("syncdivider"));
    entries.push_back(MakeItem("sync", "sync", "[Sync]", "S", "Shift"));
    entries.push_back(MakeItem("desync", "desync", "[Desync]", "S", "Shift"));
    entries.push_back(MakeDivider("tabdivider"));
    entries.push_back(MakeItem("closeothertabs", "newTab", "[CloseOther]", "", ""));
    entries.push_back(MakeItem("closetab", "closeLarge", "[CloseTab]", "", ""));
    entries.push_back(MakeItem("closecurrenttab", "closeLarge", "[CloseTab]", "W", "Ctrl"));
    entries.push_back(MakeItem("closefinaltab", "closeLarge", "[Close]", "W", "Ctrl"));
    SetItems(entries, false, false);
    m_built = true;
  }
  // Marks may go stale while the layout entries are hidden; they are set again before these are
  // next shown.
  if (m_isCurrentTab)
    for (const LayoutEntry& layout : kLayoutEntries) SetItemChecked(LayoutId(layout.code), layout.code == m_layoutCode);
  for (const LayoutEntry& layout : kLayoutEntries) SetItemVisible(LayoutId(layout.code), m_isCurrentTab);
  SetItemVisible("layoutdivider", m_isCurrentTab);
  SetItemVisible("syncdivider", m_canSync || m_canDesync);
  SetItemVisible("sync", m_canSync);
  SetItemVisible("desync", m_canDesync);
  SetItemVisible("tabdivider", m_isCurrentTab || m_canSync || m_canDesync);
  SetItemVisible("closeothertabs", m_hasOtherTabs);
  // Exactly one of the three closing entries shows, since their conditions exclude each other and
  // cover each combination of the two flags.
  SetItemVisible("closetab", m_hasOtherTabs && !m_isCurrentTab);
  SetItemVisible("closecurrenttab", m_hasOtherTabs && m_isCurrentTab);
  SetItemVisible("closefinaltab", !m_hasOtherTabs);
}
