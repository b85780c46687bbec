#include "viewer/browser/qixvBrowserMenus.h"

#include "foundation/qixSettingsManager.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/browser/qixvBrowser.h"

#include <algorithm>

using Rocket::Core::Element;

const qixPodMap<bool>& DefaultBrowserColumns()
{
  static const qixPodMap<bool> columns{{"MetadataReference-1", true},
                                       {"MetadataLens-2", true},
                                       {"MetadataType-23", true},
                                       {"MetadataSize-20", true},
                                       {"MetadataFullPath-5003", true}};
  return columns;
}

// ---- Layout menu ------------------------------------------------------------------

namespace {

struct StyleItem {
  const char* id;
  const char* icon;
  const char* caption;
  std::int32_t style;
};
constexpr StyleItem kStyleItems[] = {{"viewsetoverview", "browseStyleOverview", "[ViewOverview]", 0},
                                     {"viewseticon", "browseStyleIcons", "[ViewIcon]", 1},
                                     {"viewsetlist", "browseStyleList", "[ViewList]", 2},
                                     {"viewsetdetails", "browseStyleDetails", "[ViewDetail]", 3}};

}  // namespace

std::int32_t qixvChooseViewMenu::StyleOfItem(const qixString& id)
{
  for (const StyleItem& item : kStyleItems)
    if (id == item.id) return item.style;
  return -1;
}

void qixvChooseViewMenu::BuildItems()
{
  if (!m_built) {
    std::vector<qixvMenuItem> items;
    for (const StyleItem& item : kStyleItems) items.push_back(MakeItem(item.id, item.icon, item.caption, "", ""));
    SetItems(items, false, false);
    m_built = true;
  }
  ClearChecks();
  for (const StyleItem& item : kStyleItems)
    if (item.style == CurrentStyle) SetItemChecked(item.id, true);
}

// ---- Sort and column menu -----------------------------------------------------------

qixvGuiViewSortMenu::qixvGuiViewSortMenu(qixvMenuListener* listener, qixvBrowser* browser,
                                         qixSettingsManager* settings, const qixString& section)
    : qixvMenu(listener), m_settings(settings), m_section(section), m_browser(browser)
{
}

void qixvGuiViewSortMenu::BuildItems()
{
  std::vector<qixvMenuItem> items{MakeItem("name", "visibilityOn", "[Name]", "", "")};
  for (const qixMetadataDisplayItem& field : Fields) {
    if (field.Id == -5000) continue;
    const bool shown = ShowVisibility && Visibility.Get(field.ColumnKey);
    items.push_back(MakeItem(field.ColumnKey, shown ? "visibilityOn" : "visibilityOff", field.LabelKey, "", ""));
  }
  SetItems(items, false, true);
  ClearChecks();
  if (!Fields.empty()) SetItemChecked(CurrentKey, true);
}

bool qixvGuiViewSortMenu::ToggleColumn(const qixString& key)
{
  if (key == "name" || !ShowVisibility || key.empty()) return false;
  const bool shown = !Visibility.Get(key);
  Visibility[key] = shown;
  if (m_settings != nullptr && key.size() <= kMaxKeyBytes)
    m_settings->SetSettingByName(m_section, key + "v", qixVariant(shown));
  ApplyToDesign(key);
  return true;
}

void qixvGuiViewSortMenu::ProcessEvent(Rocket::Core::Event& event)
{
  Element* current = event.GetCurrentElement();
  if (event == "click" && current != nullptr && current->GetId() == "menuitemicon") {
    Element* item = current->GetParentNode();
    const qixString key = item != nullptr ? qixString(item->GetId()) : qixString();
    if (key != "name" && ShowVisibility && ToggleColumn(key)) {
      const bool shown = Visibility.Get(key);
      current->SetClass(shown ? "visibilityOff" : "visibilityOn", false);
      current->SetClass(shown ? "visibilityOn" : "visibilityOff", true);
    }
    event.StopPropagation();
    return;
  }
  qixvMenu::ProcessEvent(event);
}

void qixvGuiViewSortMenu::SetFields(const std::vector<qixMetadataDisplayItem>& fields)
{
  for (const qixMetadataDisplayItem& field : fields) {
    const auto known = std::find_if(Fields.begin(), Fields.end(),
                                    [&](const qixMetadataDisplayItem& f) { return f.ColumnKey == field.ColumnKey; });
    if (known != Fields.end()) continue;
    auto lastSame = std::find_if(Fields.rbegin(), Fields.rend(),
                                 [&](const qixMetadataDisplayItem& f) { return f.Id == field.Id; });
    if (lastSame != Fields.rend()) {
      Fields.insert(std::prev(lastSame.base()), field);
      continue;
    }
    const auto greater =
        std::find_if(Fields.begin(), Fields.end(), [&](const qixMetadataDisplayItem& f) { return f.Id > field.Id; });
    Fields.insert(greater, field);
  }
  Visibility.clear();
  for (const qixMetadataDisplayItem& field : Fields) {
    const bool fallback = field.Id < 0 ? DefaultBrowserColumns().Get(field.ColumnKey) : true;
    bool shown = fallback;
    if (m_settings != nullptr && field.ColumnKey.size() <= kMaxKeyBytes) {
      const qixVariant stored = m_settings->GetSettingByName(m_section, field.ColumnKey + "v", qixVariant(fallback));
      try {
        shown = stored.IsNull() ? fallback : static_cast<bool>(stored);
      } catch (const qixException&) {
        shown = fallback;
      }
    }
    Visibility[field.ColumnKey] = shown;
  }
  ApplyToDesign("");
}

void qixvGuiViewSortMenu::ApplyVisibility() { ApplyToDesign(""); }

void qixvGuiViewSortMenu::ApplyToDesign(const qixString& key)
{
  if (m_browser == nullptr) return;
  qixvBrowserDesign* design = m_browser->GetDesign();
  if (design != nullptr && design->GetContainer() != nullptr) design->UpdateColumnVisibility(key);
}

// ---- Entry menu -----------------------------------------------------------------------

std::vector<qixvMenuItem> qixvFileMenu::ItemsFor(bool hasFolder, bool hasFile, const std::vector<qixString>& paths,
                                                 const std::vector<Element*>& entries)
{
  std::vector<qixvMenuItem> items;
  if (hasFolder) {
    if (hasFile || paths.size() >= 2) return items;
    items.push_back(MakeItem("openfolder", "systemOpen", "[BrowseOpen]", "", ""));
    Element* entry = entries.empty() ? nullptr : entries.front();
    Element* group = entry != nullptr && entry->GetParentNode() != nullptr ? entry->GetParentNode()->GetParentNode()
                                                                            : nullptr;
    if (group != nullptr && group->GetId() == "favourites") {
      items.push_back(MakeItem("renamefavourite", "rename", "[BrowseRename]", "", ""));
      items.push_back(MakeItem("deletefavourite", "delete", "[BrowseDelete]", "", ""));
    }
  } else if (hasFile) {
    items.push_back(MakeItem("open", "systemOpen", "[BrowseOpen]", "", ""));
    items.push_back(MakeItem("openinnewtab", "newTab", "[BrowseOpenInNewTab]", "", ""));
    if (paths.size() >= 2) items.push_back(MakeItem("caseview", "case", "[BrowseCase]", "", ""));
  }
  return items;
}

bool qixvFileMenu::ShowFor(std::int32_t x, std::int32_t y, bool hasFolder, bool hasFile,
                           const std::vector<qixString>& paths, const std::vector<Element*>& entries)
{
  const std::vector<qixvMenuItem> items = ItemsFor(hasFolder, hasFile, paths, entries);
  if (items.empty()) return false;
  SetItems(items, false, false);
  if (GetContext() != nullptr) Show(x, y, kModal);
  return true;
}
