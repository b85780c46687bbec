/*
 * Makes the right-click menu of a map and plugs it into the map classes. BuildItems makes the
 * entries on its first call and, on every call, brings ticks and visibility in line with State().
 * InstallMapDocument registers maker functions through which the map classes get the menu as a
 * plain qixvMenuHandle, once for each of the two modes.
 */
#include "viewer/gui/qixvMapMenu.h"

#include "viewer/documents/qixvMap.h"
#include "viewer/documents/qixvNullDocument.h"

qixvMapMenu::qixvMapMenu(qixvMenuListener* listener, const qixvMapMenuState* state, bool documentMode)
    : qixvMenu(listener), m_state(state), m_documentMode(documentMode)
{
}

void qixvMapMenu::BuildItems()
{
  // SetItems replaces all entries and parses their markup again, so it runs once. That is enough
  // because m_documentMode is fixed at construction and the set of entries depends on nothing
  // else.
  if (!m_built) {
    std::vector<qixvMenuItem> items;
    if (!m_documentMode) {
      items.push_back(MakeItem("smallmap", "mapS", "[SmallMap]", "", ""));
      items.push_back(MakeItem("mediummap", "mapM", "[MediumMap]", "", ""));
      items.push_back(MakeItem("largemap", "mapL", "[LargeMap]", "", ""));
      items.push_back(MakeDivider(""));
    }
    items.push_back(MakeItem("enabletracking", "tracking", "[EnableTracking]", "", ""));
    items.push_back(MakeItem("showtrackmap", "visibilityOn", "[ShowTrackMap]", "", ""));
    items.push_back(MakeItem("resettrackmap", "reset", "[ResetTrackMap]", "", ""));
    items.push_back(MakeItem("exporttrackmap", "export", "[ExportTrackMap]", "", ""));
    items.push_back(MakeDivider("hidemapdivider"));
    items.push_back(MakeItem("hidemap", "hide", "[HideMap]", m_documentMode ? "" : "M", ""));
    SetItems(items, false, false);
    m_built = true;
  }
  const qixvMapMenuState& state = State();
  if (!m_documentMode) {
    // The factors are compared exactly: 4 ticks "mediummap", while a value between the steps, such
    // as 4.5, ticks none of the three.
    SetItemChecked("smallmap", state.sizeFactor == 5.0f);
    SetItemChecked("mediummap", state.sizeFactor == 4.0f);
    SetItemChecked("largemap", state.sizeFactor == 3.0f);
  }
  SetItemVisible("enabletracking", state.available);
  SetItemVisible("showtrackmap", state.available);
  SetItemVisible("resettrackmap", state.available);
  SetItemVisible("exporttrackmap", state.available && (state.trackMapShown || state.tracking));
  SetItemVisible("hidemapdivider", state.available);
  SetItemVisible("hidemap", true);
  SetItemChecked("enabletracking", state.tracking);
  SetItemChecked("showtrackmap", state.trackMapShown);
}

void InstallMapDocument()
{
  qixvNullDocument::SetMapDocumentMaker(
      [](qixvDocumentContainer& owner, qixvDocumentServices& services,
         qixvLogos& logos) -> std::unique_ptr<qixvDocument> {
        return std::make_unique<qixvMapDocument>(owner, services, logos);
      });
  qixvMapDocument::SetMenuMaker(
      [](qixvMenuListener& listener, const qixvMapMenuState& state) -> std::unique_ptr<qixvMenuHandle> {
        // The menu keeps the address of the caller's state and reads it at every BuildItems, so
        // that object has to outlive the menu.
        return std::make_unique<qixvMapMenu>(&listener, &state, true);
      });
  // The small map in a slide pane's corner: the widget's entries.
  qixvMap::SetMenuMaker(
      [](qixvMenuListener& listener, const qixvMapMenuState& state) -> std::unique_ptr<qixvMenuHandle> {
        return std::make_unique<qixvMapMenu>(&listener, &state, false);
      });
}
