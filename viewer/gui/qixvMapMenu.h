#pragma once
// qixvMapMenu: the right-click menu of an overview map. In map-document
// mode it is the map pane's menu (tracking and track-map entries, "hidemap"
// without a key); in widget mode the small on-view map shows it with its
// size entries too, and "hidemap" carries the key "M".
//
// Entries (made once): "smallmap", "mediummap", "largemap" and a divider
// (widget mode only; ticked by the size factor 5, 4, 3), "enabletracking",
// "showtrackmap", "resettrackmap", "exporttrackmap" (offered when the state
// says available; the export also needs tracking or the track map shown),
// the divider "hidemapdivider" (when available) and "hidemap" (always).
// Every showing refreshes ticks and visibility from the state its owner set.
//
// Main thread only.
#include "viewer/documents/qixvMapDocument.h"
#include "viewer/gui/qixvMenu.h"

class qixvMapMenu final : public qixvMenu {
 public:
  // The state is borrowed and read at every showing (null: the menu's own,
  // set through GetState).
  qixvMapMenu(qixvMenuListener* listener, const qixvMapMenuState* state, bool documentMode);

  void BuildItems() override;

  // The menu's own state, used when none was given.
  qixvMapMenuState& GetState() { return m_ownState; }
  bool IsDocumentMode() const { return m_documentMode; }

 private:
  const qixvMapMenuState& State() const { return m_state != nullptr ? *m_state : m_ownState; }

  const qixvMapMenuState* m_state;
  qixvMapMenuState m_ownState;
  bool m_documentMode;
  bool m_built = false;
};

// Lets the empty document's "useasmap" make map documents, with this menu
// in map-document mode. Called once at start-up by the program.
void InstallMapDocument();
