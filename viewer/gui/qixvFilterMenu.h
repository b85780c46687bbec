#pragma once
// The column filter menu of a grid: a drop-down list of check boxes, one
// per category found in a column (first-letter groups or distinct texts,
// date spans, value ranges), from which the user checks what to keep.
// The menu keeps the checked ids of every column (the selections) and hands
// the whole set to its grid (qixvDataView::ApplyFilters) after each change;
// the grid matches rows against the ids.
//
// The ids kept are the category ids the grid understands ("builtin_..."
// groups, range ids, or a cell's own text); the entries' element ids are
// only their positions in the current list ("filteritem" and the index),
// so a cell text of any characters never becomes an element id or markup.
// Captions taken from cells are escaped.
//
// The menu is its own menu listener. Main thread only.
#include "viewer/gui/qixvDataSource.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <map>
#include <vector>

class qixvDataView;

// Column index -> checked ids, in the order they were checked.
using qixvFilterSelections = std::map<std::int32_t, std::vector<qixString>>;

class qixvFilterMenu final : public qixvMenu, public qixvMenuListener {
 public:
  // The owner is borrowed and outlives the menu.
  explicit qixvFilterMenu(qixvDataView* owner);

  // Text columns: the distinct texts (without case) when there are fewer
  // than five, else first-letter groups; "builtin_unspecified" last when a
  // row has neither text nor value. Always shown.
  void ShowTextFilters(std::int32_t x, std::int32_t y, std::int32_t column, const std::vector<qixvDataCell>& entries);
  // Date columns: the five date spans, "builtin_unspecified" last when a
  // row's text is empty. Always shown.
  void ShowDateFilters(std::int32_t x, std::int32_t y, std::int32_t column, const std::vector<qixvDataCell>& entries);
  // Number columns: the given ranges, or automatic ones when none are given;
  // only ranges some row falls into. Shown only when it has an entry.
  void ShowRangeFilters(std::int32_t x, std::int32_t y, std::int32_t column, const std::vector<qixvDataCell>& entries,
                        const std::vector<qixvFilterValue>& ranges);
  // Replaces every selection and applies them on the owner.
  void SetFilters(const qixvFilterSelections& selections);

  const qixvFilterSelections& GetSelections() const { return m_selections; }
  std::int32_t GetColumn() const { return m_column; }
  // The category id behind each entry of the current list, by position.
  const std::vector<qixString>& GetItemIds() const { return m_itemIds; }
  // The element id of the entry at the position.
  static qixString ItemElementId(std::size_t index);

  // ---- qixvMenu ------------------------------------------------------------
  // A click on a check box toggles its id; other events go to the menu.
  void ProcessEvent(Rocket::Core::Event& event) override;
  void BuildItems() override;

  // ---- qixvMenuListener ----------------------------------------------------
  // The text of an entry was clicked: with one id checked the clicked one
  // joins it; otherwise it becomes the only one.
  void OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t button, Rocket::Core::Element* target,
                  Rocket::Core::Element* current) override;

 private:
  struct Entry {
    qixString id;
    qixString caption;      // a translation key, or plain text
  };
  void ShowEntries(std::int32_t x, std::int32_t y, std::int32_t column, std::vector<Entry> entries);
  void RestoreChecks();
  void Apply();
  // The category id behind an element id, or empty.
  qixString CategoryOf(const qixString& elementId) const;

  qixvDataView* m_owner;
  std::vector<qixvMenuItem> m_menuItems;
  std::vector<qixString> m_itemIds;
  qixvFilterSelections m_selections;
  std::int32_t m_column = 0;
  bool m_itemsChanged = false;
};
