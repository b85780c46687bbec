/*
 * Fills the menu from a fixed table of six entries, then sets the visibility of each to suit the
 * core or outline it was opened for.
 */
#include "viewer/tools/qixvTmaCoreMenu.h"

namespace {

struct Entry {
  const char* id;
  const char* iconClass;
  const char* caption;
};

constexpr Entry kEntries[] = {
    {"hidecore", "tmahide", "[TmaHideCore]"},         {"showcore", "tmashow", "[TmaShowCore]"},
    {"unlockcore", "tmaunlock", "[TmaUnlockCore]"},   {"setoffset", "tmaoffset", "[TmaSetOffset]"},
    {"setblockid", "tmablockid", "[TmaSetBlockID]"}, {"deletesection", "tmadelete", "[TmaDeleteSection]"},
};

}  // namespace

bool qixvTmaCoreMenu::IsItemShown(const qixString& id, const Target& t)
{
  // An outline needs cell (0, 0) as well as no core state; without a state but at cell (2, 1),
  // just "deletesection" is shown.
  const bool outline = t.coreState == nullptr && t.column == 0 && t.row == 0;
  if (id == "setoffset") return !t.blockMode && outline;
  if (id == "setblockid") return t.blockMode && outline;
  if (id == "hidecore") return t.coreState != nullptr && !t.hidden;
  if (id == "showcore") return t.coreState != nullptr && t.hidden;
  if (id == "unlockcore") return t.coreState != nullptr && t.unlockable;
  if (id == "deletesection") return t.coreState == nullptr;
  return false;
}

void qixvTmaCoreMenu::BuildItems()
{
  // The entries are made once, but visibility is set again at each call because the target changes
  // between openings.
  if (!m_itemsBuilt) {
    std::vector<qixvMenuItem> items;
    for (const Entry& e : kEntries) items.push_back(MakeItem(e.id, e.iconClass, e.caption, qixString(), qixString()));
    SetItems(items, false, false);
    m_itemsBuilt = true;
  }
  for (const Entry& e : kEntries) SetItemVisible(e.id, IsItemShown(e.id, target));
}
