#pragma once
// The two small menus of the pane area:
//   qixvMultiOpenMenu     offered when several slides arrive at once (files
//                         dropped from the desktop or several browser
//                         entries): open them as one case view, or side by
//                         side in split screen. The view owns it.
//   qixvNullDocumentMenu  the right-click menu of an empty pane: "useasmap"
//                         turns the pane into an overview map. Each empty
//                         document owns one (through qixvMenuHandle), made
//                         by its tab (qixvTab::MakeEmptyPaneMenu).
// Both are root menus shown modally at the mouse or drop point; their
// entries are made once and always shown. Main thread only.
#include "viewer/gui/qixvMenu.h"

#include <vector>

class qixvMultiOpenMenu final : public qixvMenu {
 public:
  // Where the slides go.
  static constexpr std::int32_t kNewTab = -1;
  static constexpr std::int32_t kCurrentTab = -2;

  // What the view does with a choice.
  struct Plan {
    // The pane to make active first, or -1.
    std::int32_t activatePane = -1;
    // "caseview": the paths joined with "|", opened as one case view into
    // the target; empty for split screen.
    qixString caseView;
    // split screen: the paths, one per pane of a layout by their count.
    std::vector<qixString> splitPaths;
    std::int32_t target = kNewTab;
  };

  explicit qixvMultiOpenMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // The drop: target, the pane dropped on (0 for a new tab) and the paths
  // in the order received; they are kept until the next drop.
  void SetDrop(std::int32_t dropTarget, std::int32_t dropPane, std::vector<qixString> dropPaths);
  // Whether a drop of that many paths offers the menu (two or more).
  static bool Offers(std::size_t pathCount) { return pathCount >= 2; }
  // The plan for the chosen entry, with the current tab's visible pane
  // count (layout code / 10).
  Plan Choose(const qixString& id, std::int32_t paneCount) const;

  void BuildItems() override;

  std::int32_t target = kNewTab;
  std::int32_t pane = 0;
  std::vector<qixString> paths;

 private:
  bool m_built = false;
};

class qixvNullDocumentMenu final : public qixvMenu {
 public:
  explicit qixvNullDocumentMenu(qixvMenuListener* listener) : qixvMenu(listener) {}
  void BuildItems() override;

 private:
  bool m_built = false;
};
