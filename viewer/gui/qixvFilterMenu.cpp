/*
 * Reduces the cells of one grid column to pairs of category id and caption, and keeps the checked
 * ids per column. The three functions for text, date and range columns end in ShowEntries, which
 * makes the menu items, shows the menu and has RestoreChecks tick what was chosen before. Clicks
 * return through ProcessEvent for a check box and OnMenuItem for an entry's text. Both look up the
 * id by the entry's position, change the selection of m_column and call Apply, which passes the
 * selections of all columns to the owner.
 */
#include "viewer/gui/qixvFilterMenu.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvDataGridRules.h"
#include "viewer/gui/qixvDataView.h"

#include <algorithm>

namespace {

// ProcessEvent recognises a check box by the class "checkboxDefault", so the class name here and
// there must stay the same.
constexpr const char* kCheckBoxIcon = "<input type='checkbox' class='checkboxDefault menuitemicon'></input>";
// Stands for a caption of plain text in MakeItem's markup until the escaped
// text replaces it (MakeItem would take a text that begins with "[" for a
// translation key and insert it unescaped).
constexpr const char* kCaptionMarker = "[qixvFilterMenuCaption]";
// The document focus flag of a modal root menu.
constexpr std::int32_t kMenuFocusFlags = 4;

bool IsKey(const qixString& text)
{
  return !text.empty() && text[0] == '[';
}

// The group name is compared with the result of AlphaGroupOf and also ends the category id: "A-H"
// gives kFilterAlphaPrefix followed by "A-H". The order of the table is the order in the menu.
struct AlphaGroup {
  const char* group;
  const char* caption;
};
constexpr AlphaGroup kAlphaGroups[] = {
    {"0-9", "0-9"}, {"A-H", "A-H"}, {"I-P", "I-P"}, {"Q-Z", "Q-Z"}, {"Other", "[FilterOther]"},
};

}  // namespace

qixvFilterMenu::qixvFilterMenu(qixvDataView* owner) : qixvMenu(this), m_owner(owner) {}

qixString qixvFilterMenu::ItemElementId(std::size_t index)
{
  return FormatString("filteritem%zu", index);
}

// Rebuilds the element id of each position and compares, so "filteritem2" gives m_itemIds[2]. An
// id beyond the current list gives an empty text, which callers take as no category.
qixString qixvFilterMenu::CategoryOf(const qixString& elementId) const
{
  for (std::size_t i = 0; i < m_itemIds.size(); ++i)
    if (ItemElementId(i) == elementId) return m_itemIds[i];
  return {};
}

void qixvFilterMenu::ShowTextFilters(std::int32_t x, std::int32_t y, std::int32_t column,
                                     const std::vector<qixvDataCell>& entries)
{
  // Distinct keys without regard to case, each written as met first.
  std::map<qixString, qixString, bool (*)(const qixString&, const qixString&)> keys(
      [](const qixString& a, const qixString& b) { return CompareNoCase(a, b) < 0; });
  bool unspecified = false;
  for (const qixvDataCell& entry : entries) {
    // A cell without text is represented by its value written as text; it counts as unspecified
    // only when that is empty too.
    const qixString key = entry.text.empty() ? entry.value.GetString(false) : entry.text;
    if (key.empty())
      unspecified = true;
    else
      keys.emplace(key, key);
  }
  std::vector<Entry> list;
  // Four distinct texts are still listed one by one; the fifth switches to groups. The cells
  // "apple", "Apple" and "pear" make two keys, and "apple" stays as id and caption because emplace
  // keeps the spelling met first.
  if (keys.size() < 5) {
    for (const auto& [key, first] : keys) list.push_back({first, first});
  } else {
    for (const AlphaGroup& group : kAlphaGroups) {
      const bool used = std::any_of(keys.begin(), keys.end(),
                                    [&](const auto& key) { return AlphaGroupOf(key.second) == group.group; });
      if (used) list.push_back({qixString(kFilterAlphaPrefix) + group.group, group.caption});
    }
  }
  if (unspecified) list.push_back({kFilterUnspecified, "[FilterUnspecified]"});
  ShowEntries(x, y, column, std::move(list));
}

void qixvFilterMenu::ShowDateFilters(std::int32_t x, std::int32_t y, std::int32_t column,
                                     const std::vector<qixvDataCell>& entries)
{
  std::vector<Entry> list = {
      {"builtin_dateday", "[FilterLastDay]"},     {"builtin_dateweek", "[FilterLastWeek]"},
      {"builtin_datemonth", "[FilterLastMonth]"}, {"builtin_dateyear", "[FilterLastYear]"},
      {"builtin_dateoveryear", "[FilterHistorical]"},
  };
  // Only the text is tested, so a cell that has a value but no text also brings up this entry.
  if (std::any_of(entries.begin(), entries.end(), [](const qixvDataCell& e) { return e.text.empty(); }))
    list.push_back({kFilterUnspecified, "[FilterUnspecified]"});
  ShowEntries(x, y, column, std::move(list));
}

void qixvFilterMenu::ShowRangeFilters(std::int32_t x, std::int32_t y, std::int32_t column,
                                      const std::vector<qixvDataCell>& entries,
                                      const std::vector<qixvFilterValue>& ranges)
{
  const std::vector<qixvFilterValue> used = ranges.empty() ? MakeAutoRanges(entries) : ranges;
  std::vector<bool> marked(used.size(), false);
  bool unspecified = false;
  for (const qixvDataCell& entry : entries) {
    if (entry.value.IsNull()) {
      unspecified = true;
      continue;
    }
    // A negative index means that no range holds the value; such a cell adds no entry, not even
    // the unspecified one.
    const std::int32_t range = RangeIndexOf(used, entry.value);
    if (range >= 0) marked[static_cast<std::size_t>(range)] = true;
  }
  std::vector<Entry> list;
  // Walking the ranges instead of the cells keeps the ranges in their given order and lists each
  // at most once.
  for (std::size_t i = 0; i < used.size(); ++i)
    if (marked[i]) list.push_back({used[i].id, used[i].caption});
  if (unspecified) list.push_back({kFilterUnspecified, "[FilterUnspecified]"});
  // Leaving before ShowEntries keeps the previous column, items and ids as they were.
  if (list.empty()) return;
  ShowEntries(x, y, column, std::move(list));
}

void qixvFilterMenu::ShowEntries(std::int32_t x, std::int32_t y, std::int32_t column, std::vector<Entry> entries)
{
  m_column = column;
  m_menuItems.clear();
  m_itemIds.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const qixString elementId = ItemElementId(i);
    // A translation key goes in unescaped so that it can be translated. One that contains "<"
    // could bring in markup, so it is escaped like plain text.
    if (IsKey(entry.caption) && entry.caption.find('<') == qixString::npos) {
      m_menuItems.push_back(MakeItem(elementId, kCheckBoxIcon, entry.caption, "", ""));
    } else {
      qixvMenuItem item = MakeItem(elementId, kCheckBoxIcon, kCaptionMarker, "", "");
      ReplaceAll(item.markup, kCaptionMarker, EscapeMenuText(entry.caption).c_str());
      m_menuItems.push_back(std::move(item));
    }
    m_itemIds.push_back(entry.id);
  }
  // BuildItems hands the items over only while this flag is set. Without a menu element the
  // function ends with the flag still set, so a later BuildItems picks up this list.
  m_itemsChanged = true;
  if (GetMenuElement() == nullptr) return;
  Show(x, y, kMenuFocusFlags);
  RestoreChecks();
}

void qixvFilterMenu::BuildItems()
{
  if (!m_itemsChanged) return;
  m_itemsChanged = false;
  SetItems(m_menuItems, false, true);
}

void qixvFilterMenu::RestoreChecks()
{
  Rocket::Core::Element* menu = GetMenuElement();
  Rocket::Core::Element* content = menu != nullptr ? menu->GetFirstChild() : nullptr;
  // Indexing creates an empty list for a column that has no selection yet, so the owner can
  // receive columns without ids.
  std::vector<qixString>& chosen = m_selections[m_column];
  for (std::size_t i = 0; i < chosen.size();) {
    const auto at = std::find(m_itemIds.begin(), m_itemIds.end(), chosen[i]);
    Rocket::Core::Element* item = nullptr;
    if (at != m_itemIds.end() && content != nullptr)
      item = content->GetElementById(ItemElementId(static_cast<std::size_t>(at - m_itemIds.begin())));
    if (item != nullptr && item->GetFirstChild() != nullptr) {
      item->GetFirstChild()->SetAttribute("checked", "");
      ++i;
      continue;
    }
    // A chosen id whose entry is not found in the menu is dropped and the grid is filtered again
    // at once. The index stays, because the next id moves into the gap: with a, b, c chosen and b
    // gone, c is looked at next in position 1.
    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(i));
    Apply();
  }
}

void qixvFilterMenu::ProcessEvent(Rocket::Core::Event& event)
{
  Rocket::Core::Element* current = event.GetCurrentElement();
  if (current == nullptr || !current->IsClassSet("checkboxDefault")) {
    qixvMenu::ProcessEvent(event);
    return;
  }
  Rocket::Core::Element* item = current->GetParentNode();
  const qixString id = item != nullptr ? CategoryOf(item->GetId()) : qixString();
  if (!id.empty()) {
    std::vector<qixString>& chosen = m_selections[m_column];
    // The id is taken out in both cases, so checking a box puts it at the end exactly once.
    chosen.erase(std::remove(chosen.begin(), chosen.end(), id), chosen.end());
    if (current->HasAttribute("checked")) {
      current->RemoveAttribute("checked");
    } else {
      current->SetAttribute("checked", "");
      chosen.push_back(id);
    }
    Apply();
  }
  // Stopped even when the id is unknown, so that an event on a check box does not travel on to the
  // item around it.
  event.StopPropagation();
}

void qixvFilterMenu::OnMenuItem(qixvMenu*, const qixString& elementId, std::int32_t, Rocket::Core::Element*,
                                Rocket::Core::Element*)
{
  const qixString id = CategoryOf(elementId);
  if (id.empty()) return;
  std::vector<qixString>& chosen = m_selections[m_column];
  // With a checked, a click on b gives a and b; a further click on c leaves only c. A click on the
  // single checked entry changes nothing but is still applied.
  if (chosen.size() == 1) {
    if (chosen[0] != id) chosen.push_back(id);
  } else {
    chosen.assign(1, id);
  }
  Apply();
}

void qixvFilterMenu::SetFilters(const qixvFilterSelections& selections)
{
  // A caller may pass back the reference from GetSelections; the copy is then skipped and the
  // filters are only applied again.
  if (&selections != &m_selections) m_selections = selections;
  Apply();
}

void qixvFilterMenu::Apply()
{
  // Without an owner the selections are still kept, but no rows are filtered.
  if (m_owner != nullptr) m_owner->ApplyFilters(m_selections);
}
