#pragma once
// A GUI window made of a vertical list of categories on the left and a
// content area on the right showing one pane per category (the settings,
// help and image-controls windows).
//
// Document conventions: the list is the element "categoryList", the area
// "categoryContent". A category is known by its name: its list entry is a
// "category" element whose id is the name and whose first child is a
// "span" holding its text; its pane is the first element of the area
// (breadth-first, the area included) that has the name among its classes.
// Entries and panes may be written in the document; missing panes are made
// on first selection ("div" of classes "categoryContent <name>"), entries
// only by SetCategories.
//
// The list is as wide as its longest entry (at least 100 dp, plus 8), and
// the window's minimum (or, with "min-width"/"min-height" in the
// document's style sheet, fixed) size follows from it; lengths in dp are
// converted through the context's render interface. Nothing of the
// selection is stored.
//
// Main thread only.
#include "viewer/gui/qixvGuiWindow.h"

#include <utility>
#include <vector>

class qixvCategorisedGuiWindow : public qixvGuiWindow {
 public:
  // An entry of SetCategories: the category's name and the RML of its text.
  using Entry = std::pair<qixString, qixString>;

  // Always addressable by name.
  qixvCategorisedGuiWindow(qixvUiView* view, qixSettingsManager& settings, qixLanguageManager& languages);
  ~qixvCategorisedGuiWindow() override;

  // A click on a category entry selects it and goes no further: neither
  // ProcessCategoryEvent nor the frame's handler sees it. Other events are
  // offered to ProcessCategoryEvent; what it consumes is stopped (when it
  // can be), the rest goes to the frame's handler.
  void ProcessEvent(Rocket::Core::Event& event) override;
  // Reads the document's minimum sizes, finds the area and the list, binds
  // the entries of the document and lays them out. Throws qixException 11
  // "Category Window used without categoryContent" (or "categoryList").
  // A derived window's BuildContent calls this one.
  void BuildContent() override;

  // Called after every selection, with the pane and whether it had no
  // child elements (to be built then). Nothing here.
  virtual void OnCategorySelected(const qixString& name, Rocket::Core::Element* pane, bool paneWasEmpty);
  // The events of the current category, before the frame's: true when
  // consumed. Nothing consumed here.
  virtual bool ProcessCategoryEvent(const qixString& name, Rocket::Core::Event& event);
  // Replaces the list's entries (their bindings go with them), then lays
  // the list out.
  virtual void SetCategories(const std::vector<Entry>& entries);
  // Sizes the list and the window, selects the first category and fits
  // the content.
  virtual void LayoutCategories();

  // Shows the category's pane (made when missing) and marks its entry; a
  // name without entry still shows its pane.
  void SelectCategory(const qixString& name);
  // The current category's pane, made when missing; null without a
  // content area.
  Rocket::Core::Element* GetCategoryPane();
  const qixString& GetCurrentCategory() const { return m_current; }
  const std::vector<Rocket::Core::Element*>& GetCategoryElements() const { return m_categoryElements; }
  Rocket::Core::Element* GetCategoryList() const { return m_list; }
  Rocket::Core::Element* GetCategoryArea() const { return m_area; }

 protected:
  // The document's "min-width" and "min-height" numbers (dp) read when the
  // content was built: the base content size of a derived window's own
  // layout.
  std::int32_t GetBaseContentWidth() const { return m_minWidth; }
  std::int32_t GetBaseContentHeight() const { return m_minHeight; }

 private:
  Rocket::Core::Element* FindPane(const qixString& name) const;
  // Whether the element lies inside one of the category entries.
  bool InCategoryEntry(Rocket::Core::Element* element) const;

  qixString m_current;
  std::vector<Rocket::Core::Element*> m_categoryElements;
  Rocket::Core::Element* m_area = nullptr;
  Rocket::Core::Element* m_list = nullptr;
  std::int32_t m_minWidth = 0;
  std::int32_t m_minHeight = 0;
};
