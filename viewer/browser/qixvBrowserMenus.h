#pragma once
// The browser's three menus: the layout menu of the toolbar's view-mode
// button, the sort and column menu of its sort button (which also keeps
// and stores which metadata columns the overview and details layouts show)
// and the entry menu of a click with another button than the left one.
//
// Column visibility is stored as a bool under "windows\browse\details",
// key = the column key followed by "v". A field with a negative identifier
// is shown by default only when its key is one of DefaultBrowserColumns; a
// field with an identifier of 0 or more is shown by default. Keys longer
// than 200 bytes (labels of a server) are neither stored nor read back.
//
// Outside text in captions (labels of servers' fields) is escaped by the
// menu base. Main thread only.
#include "foundation/qixMap.h"
#include "image/qixMetadataFormat.h"
#include "viewer/gui/qixvMenu.h"

#include <vector>

class qixSettingsManager;
class qixvBrowser;

// The column keys shown by default.
const qixPodMap<bool>& DefaultBrowserColumns();

// Styles: 0 overview, 1 icons, 2 list, 3 details.
class qixvChooseViewMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;
  void BuildItems() override;
  // The value of "browser"/"style" to check; other values check nothing.
  std::int32_t CurrentStyle = 1;
  // The style an item stands for, or -1.
  static std::int32_t StyleOfItem(const qixString& id);

 private:
  bool m_built = false;
};

class qixvGuiViewSortMenu final : public qixvMenu {
 public:
  static constexpr std::size_t kMaxKeyBytes = 200;

  qixvGuiViewSortMenu(qixvMenuListener* listener, qixvBrowser* browser, qixSettingsManager* settings,
                      const qixString& section);
  // A click on an item's icon flips that column's visibility and keeps the
  // menu open; everything else is the base's.
  void ProcessEvent(Rocket::Core::Event& event) override;
  void BuildItems() override;
  // Merges fields (ordered by identifier, one per column key) and reloads
  // the visibility of every known field.
  void SetFields(const std::vector<qixMetadataDisplayItem>& fields);
  // The design applies the visibility of every key.
  void ApplyVisibility();
  // Flips and stores the column's visibility (what a click on its icon
  // does); false for "name", while the marks are off, or for an unknown key.
  bool ToggleColumn(const qixString& key);
  // A missing key reads false.
  bool IsColumnVisible(const qixString& key) const { return Visibility.Get(key); }

  std::vector<qixMetadataDisplayItem> Fields;
  qixString CurrentKey = "default";
  bool ShowVisibility = true;
  qixPodMap<bool> Visibility;
  const qixString& GetSection() const { return m_section; }

 private:
  void ApplyToDesign(const qixString& key);

  qixSettingsManager* m_settings;
  qixString m_section;
  qixvBrowser* m_browser;
};

// The entry menu: built anew for each selection.
class qixvFileMenu final : public qixvMenu {
 public:
  using qixvMenu::qixvMenu;
  void BuildItems() override {}
  // The item ids for a selection: a single folder "openfolder" (and, for a
  // favourite, "renamefavourite" and "deletefavourite"); slides only
  // "open", "openinnewtab" and, for two or more, "caseview"; a folder with
  // anything else nothing.
  static std::vector<qixvMenuItem> ItemsFor(bool hasFolder, bool hasFile, const std::vector<qixString>& paths,
                                            const std::vector<Rocket::Core::Element*>& entries);
  // False when nothing is shown.
  bool ShowFor(std::int32_t x, std::int32_t y, bool hasFolder, bool hasFile, const std::vector<qixString>& paths,
               const std::vector<Rocket::Core::Element*>& entries);
};
