#pragma once
// qixvAnnotationMenu: the context menu of one annotation, opened by a right
// click on it in the image view (source 0) or on its row of the annotation
// list (source 1). Go to its view, edit, move, share with the conference,
// save as a favourite, cut, copy, export its histogram or line profile,
// review its area, delete. Which entries show follows the annotation's
// kind and measurements and the user's rights in a running conference.
// The entries are made once; every showing only sets their visibility.
// The chosen id goes to the listener (the pointer tool), which acts on the
// state it remembered.
//
// Main thread only.
#include "foundation/qixString.h"
#include "viewer/gui/qixvMenu.h"

#include <cstdint>
#include <set>

class qixAnnotationState;

// What a running conference allows the user (none outside a conference).
struct qixvAnnotationMenuConference {
  // The user has control of the conference.
  bool canControl = false;
  // The host forces everyone to follow the presenter.
  bool forcedSync = false;
  // Identifiers of the annotations already in the conference.
  std::set<qixString> sharedIdentifiers;
};

class qixvAnnotationMenu final : public qixvMenu {
 public:
  explicit qixvAnnotationMenu(qixvMenuListener* listener) : qixvMenu(listener) {}

  // Sets the flags from the state and the conference (null: none), then,
  // once the menu is created, shows it at the point, modal.
  void ShowForAnnotation(std::int32_t x, std::int32_t y, std::int32_t source, const qixAnnotationState& state,
                         const qixvAnnotationMenuConference* conference);
  // The flags only (what ShowForAnnotation sets before showing).
  void SetAnnotation(std::int32_t source, const qixAnnotationState& state,
                     const qixvAnnotationMenuConference* conference);
  void BuildItems() override;

  // 0: opened on the image, 1: from the annotation list.
  std::int32_t GetSource() const { return m_source; }

  bool counter = false;
  bool lineProfile = false;
  bool histogram = false;
  bool shareable = false;
  bool hasArea = false;
  bool mayEdit = false;
  bool mayGoTo = false;

 private:
  bool m_built = false;
  std::int32_t m_source = 0;
};
