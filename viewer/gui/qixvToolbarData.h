#pragma once
// qixvToolbarData: the sections of the main toolbar and their buttons.
//
// Seven sections, each an element of "toolbar.rml" (made here when the
// document does not hold it, a "div" of class "maintoolbarSection" with the
// section's id appended to "maintoolbar"):
//   "seclens"            the lens button "twidgetsmag"      setting 68
//   "secfocus"           the focus button "twidgetsz" with
//                        its spinner                       setting 69
//   "secactions"         "tactionsync", "tactionreview"     setting 67
//   "secannotations"     seven tool buttons, drop-down      setting 63
//   "secfaveannotations" one button per favourite,
//                        "tfaveshortcuts", drop-down        setting 64
//   "secwindows"         eight window buttons, drop-down    setting 65
//   "secshowhide"        eight show/hide buttons, drop-down setting 66
// A section is shown while its setting enables it ("enabled", lasting) and,
// but for "secwindows", an image document is active ("displayed", per
// frame). The last four collapse to their drop-down button (class
// "minimized") when the toolbar is too short (qixvToolbar::FitSections).
//
// Classes given here: "maintoolbarButton" on each section button that was
// made, "gtoolbardropdown" on drop-down buttons (id: the given id + "dd").
// Inside the focus button the spinner "toolbarwidgetfocusspinner" holds
// "twidgetsfocusspinnerup" ("focusUp") and "twidgetsfocusspinnerdown"
// ("focusDown"), whose clicks go to the toolbar.
//
// Favourite buttons: id "tfaveannotation" + the annotation's icon class +
// "-" + the favourite's number; icon "shape…" for circles, freehand shapes
// and rectangles, the annotation's own icon class otherwise; tooltip the
// favourite's title (escaped). Only the first nine are visible.
//
// Ownership: the container borrows its toolbar and the elements, which
// belong to the toolbar's document. Main thread only.
#include "foundation/qixMap.h"
#include "foundation/qixString.h"

#include <cstdint>

namespace Rocket::Core {
class Element;
}
class qixvDocument;
class qixvToolbar;
class qixvToolbarHost;
struct qixvToolbarButton;

struct qixvToolbarDataSection {
  Rocket::Core::Element* element = nullptr;
  qixString id;
};

class qixvToolbarData final {
 public:
  static constexpr std::int32_t kVisibleFavourites = 9;
  static constexpr std::int32_t kNoPlane = 2147483647;

  explicit qixvToolbarData(qixvToolbar& toolbar);
  qixvToolbarData(const qixvToolbarData&) = delete;
  qixvToolbarData& operator=(const qixvToolbarData&) = delete;

  // Builds every section and button once, under the toolbar element
  // ("maintoolbar"), with the host's favourites. Throws qixViewException 8
  // for a null element.
  void Build(Rocket::Core::Element* toolbarElement, qixvToolbarHost& host);

  // The section (found in the toolbar element or made), enabled and
  // displayed.
  qixvToolbarDataSection& AddSection(const qixString& id);
  void AddSectionButton(qixvToolbarDataSection& section, const qixString& id, const qixString& iconClass,
                        const qixString& tooltip);
  void AddWidgetButton(qixvToolbarDataSection& section, const qixString& id, const qixString& iconClass,
                       const qixString& tooltip);
  // The drop-down button: id + "dd".
  void AddDropdownButton(qixvToolbarDataSection& section, const qixString& id, const qixString& iconClass,
                         const qixString& tooltip);
  // The section of the id; throws std::out_of_range "invalid map<K, T> key"
  // for an id that names no section.
  qixvToolbarDataSection& GetSection(const qixString& id);
  bool HasSection(const qixString& id) const { return m_sections.count(id) != 0; }
  // "display" of the section's element; a lasting change (not temporary)
  // also sets its enabled flag. Unknown ids are ignored.
  void SetSectionShown(const qixString& id, bool shown, bool temporary);
  bool IsEnabled(const qixString& id) const;
  bool IsDisplayed(const qixString& id) const;

  // Per frame: sections that follow the image document, the sync button,
  // the lens and focus buttons and their texts; fits the sections when a
  // button's visibility changed.
  void UpdateSections(qixvToolbarHost& host, qixvDocument* currentDocument);
  // Removes the favourite buttons and makes them again from the host's
  // list, followed by "tfaveshortcuts" and the drop-down. A favourite that
  // does not parse or has no annotation gets no button.
  void RebuildFavourites(qixvToolbarHost& host);

  // One fitting step over the collapsible sections that are enabled.
  void ExpandOne();
  void CollapseOne();
  bool HasCollapsedSection() const;
  bool HasExpandedSection() const;

  qixvToolbarButton* GetLensButton() const { return m_lensButton; }
  qixvToolbarButton* GetFocusButton() const { return m_focusButton; }
  Rocket::Core::Element* GetFocusSpinner() const { return m_focusSpinner; }
  Rocket::Core::Element* GetToolbarElement() const { return m_toolbarElement; }

 private:
  void UpdateWidgetSection(const qixString& id, qixvDocument* imageDocument, qixvToolbarButton* button);
  // The four collapsible sections in the given order that are enabled.
  bool IsCollapsible(const char* id, bool minimized) const;
  void MarkLayoutStale();

  qixvToolbar& m_toolbar;
  Rocket::Core::Element* m_toolbarElement = nullptr;
  qixPodMap<bool> m_enabled;
  qixPodMap<bool> m_displayed;
  qixvToolbarButton* m_lensButton = nullptr;
  qixvToolbarButton* m_focusButton = nullptr;
  Rocket::Core::Element* m_focusSpinner = nullptr;
  std::int32_t m_shownFocusPlane = kNoPlane;
  qixObjectMap<qixvToolbarDataSection> m_sections;
};
