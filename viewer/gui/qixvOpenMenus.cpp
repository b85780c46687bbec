/*
 * Builds the entries of the two pane-area menus once and turns a choice in the multi-open menu
 * into a plan. SetDrop stores the paths and their destination, and Choose later reads them without
 * changing them, so it must follow the drop it is meant for.
 */
#include "viewer/gui/qixvOpenMenus.h"

#include "viewer/gui/qixvTab.h"

void qixvMultiOpenMenu::SetDrop(std::int32_t dropTarget, std::int32_t dropPane, std::vector<qixString> dropPaths)
{
  target = dropTarget;
  pane = dropPane;
  paths = std::move(dropPaths);
}

qixvMultiOpenMenu::Plan qixvMultiOpenMenu::Choose(const qixString& id, std::int32_t paneCount) const
{
  Plan plan;
  plan.target = target;
  // A pane outside the visible ones leaves activatePane at -1: with two panes, 0 and 1 are
  // accepted.
  if (target == kCurrentTab && pane >= 0 && pane < paneCount) plan.activatePane = pane;
  // Paths a and b become "a|b"; every other id means split screen.
  if (id == "caseview") {
    for (const qixString& path : paths) plan.caseView += (plan.caseView.empty() ? "" : "|") + path;
  } else {
    plan.splitPaths = paths;
  }
  return plan;
}

void qixvMultiOpenMenu::BuildItems()
{
  if (m_built) return;
  SetItems({MakeItem("caseview", "case", "[CaseView]", "", ""),
            MakeItem("splitscreen", "layout layout21", "[SplitScreen]", "", "")},
           false, false);
  m_built = true;
}

void qixvNullDocumentMenu::BuildItems()
{
  if (!m_built) {
    SetItems({MakeItem("useasmap", "mapL", "[UseAsMap]", "", "")}, false, false);
    m_built = true;
  }
  SetItemVisible("useasmap", true);
}

// The tab gives each empty document of its panes the empty-pane menu.
std::unique_ptr<qixvMenuHandle> qixvTab::MakeEmptyPaneMenu(qixvMenuListener& listener)
{
  return std::make_unique<qixvNullDocumentMenu>(&listener);
}
