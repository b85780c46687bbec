/*
 * Fills the main toolbar with sections of buttons and keeps them matched to the active image, the
 * favourites and the room available. Build must come first, since the other steps work on the
 * section map, the flags and the cached lens and focus buttons it sets up. Two flags per section
 * steer visibility: a lasting one and one for what is on screen now, which UpdateSections brings
 * into line on every call. Buttons are made, found and hidden through the toolbar, which is also
 * asked to fit the sections when a button appears or disappears. Fitting comes back here as single
 * expand or collapse steps, whose state lives in the "minimized" class of the elements.
 */
#include "viewer/gui/qixvToolbarData.h"

#include "annotations/qixAnnotationState.h"
#include "foundation/qixException.h"
#include "foundation/qixStringHelpers.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixXmlDocument.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/gui/qixvGuiWindow.h"
#include "viewer/gui/qixvToolbar.h"

#include <stdexcept>

namespace {

struct ButtonRow {
  const char* id;
  const char* iconClass;
  const char* tooltip;
};

constexpr ButtonRow kAnnotationButtons[] = {
    {"tannotationpointer", "annoPointer", "[AnnotatePointer]"},
    {"tannotationfreehand", "annoFreehandW", "[AnnotateFreehand]"},
    {"tannotationfreehandline", "annoFreehandLineW", "[AnnotateFreehandLine]"},
    {"tannotationcircle", "annoCircleW", "[AnnotateCircle]"},
    {"tannotationrectangle", "annoRectangleW", "[AnnotateRectangle]"},
    {"tannotationruler", "annoRuler", "[AnnotateRuler]"},
    {"tannotationpin", "annoPinR", "[AnnotatePin]"},
};

constexpr ButtonRow kWindowButtons[] = {
    {"twindowbrowse", "browse", "[BrowseTitle]"},
    {"twindowsettings", "settings", "[SettingsTitle]"},
    {"twindowimagecontrols", "imageControls", "[ImageControlsTitle]"},
    {"twindowinfo", "info", "[ImageInfoTitle]"},
    {"twindowslideimage", "slideImage", "[SlideImageTitle]"},
    {"twindowannotationlist", "annoList", "[AnnotationListTitle]"},
    {"twindowcounttracker", "count", "[CountTrackerTitle]"},
    {"twindowtma", "tma", "[TmaModeTitle]"},
};

constexpr ButtonRow kShowHideButtons[] = {
    {"tshannotations", "anno", "[ToggleAnnotations]"},
    {"tshmap", "mapM", "[ToggleMap]"},
    {"tshscalebar", "scalebarWhiteSmall", "[ToggleScaleBar]"},
    {"tshmagnifier", "magSizeM", "[ToggleMagnifier]"},
    {"tshwidgets", "widgets", "[ToggleWidgets]"},
    {"tshgrid", "gridCell", "[ToggleGrid]"},
    {"tshtitle", "titleTag", "[ToggleTitle]"},
    {"tshlabel", "labelM", "[ToggleLabel]"},
};

// Collapsing order; expanding goes the other way.
constexpr const char* kCollapseOrder[] = {"secfaveannotations", "secshowhide", "secannotations", "secwindows"};
// Exact reverse of kCollapseOrder, so the section collapsed last is expanded first. With
// favourites and show/hide collapsed, the search passes windows and annotations, which are open,
// and expands "secshowhide".
constexpr const char* kExpandOrder[] = {"secwindows", "secannotations", "secshowhide", "secfaveannotations"};
// Sections shown only with an image document, checked each frame.
constexpr const char* kImageSections[] = {"secannotations", "secfaveannotations", "secshowhide", "secactions"};

// Skips declarations, comments and text, so a favourite may have these before its root element.
// Returns null when there is no element at all.
const qixXmlNode* FirstElement(const qixXmlNode* parent)
{
  for (const qixXmlNode* n = parent->first_node(); n != nullptr; n = n->next_sibling())
    if (n->type() == rapidxml::node_element) return n;
  return nullptr;
}

// Looks at direct children only and compares the name exactly. The name is built from pointer and
// length, so it does not depend on a terminator in the parsed buffer.
bool HasAnnotationChild(const qixXmlNode* state)
{
  for (const qixXmlNode* n = state->first_node(); n != nullptr; n = n->next_sibling())
    if (n->type() == rapidxml::node_element && qixString(n->name(), n->name_size()) == "annotation") return true;
  return false;
}

// The favourite button's icon: circles, freehand shapes and rectangles
// are drawn as plain shapes ("shape…"), the others keep their own icon.
qixString FavouriteIconClass(const qixString& icon)
{
  // The prefix decides: "annoCircleW" becomes "shapeCircleW", while "annoRuler" fails all three
  // tests and is returned unchanged.
  if (!StartsWithNoCase(icon, "annoCircle") && !StartsWithNoCase(icon, "annoFreehand") &&
      !StartsWithNoCase(icon, "annoRectangle"))
    return icon;
  qixString shape = icon;
  ReplaceAll(shape, "anno", "shape");
  return shape;
}

}  // namespace

// Only stores the reference: this object is a member of the toolbar, which is still being
// constructed at this point and must not be called yet.
qixvToolbarData::qixvToolbarData(qixvToolbar& toolbar) : m_toolbar(toolbar) {}

void qixvToolbarData::Build(Rocket::Core::Element* toolbarElement, qixvToolbarHost& host)
{
  // Checked before anything is stored, so a failed call leaves the container as it was.
  if (toolbarElement == nullptr) throw qixViewException(8, "qixvToolbarData::Build - no toolbar element");
  m_toolbarElement = toolbarElement;
  Rocket::Core::ElementDocument* document = toolbarElement->GetOwnerDocument();
  // Holds back layout while the many elements are added. The lock has to be matched by the
  // LockLayout(false) at the end, or the document would stay without layout.
  if (document != nullptr) document->LockLayout(true);

  AddWidgetButton(AddSection("seclens"), "twidgetsmag", "", "[SettingsLensWidget]");
  AddWidgetButton(AddSection("secfocus"), "twidgetsz", "", "[SettingsFocusWidget]");
  // Both pointers are kept and used on each UpdateSections call, so these two buttons must stay in
  // the toolbar as long as this object uses them.
  m_lensButton = m_toolbar.FindButton("twidgetsmag");
  m_focusButton = m_toolbar.FindButton("twidgetsz");
  Rocket::Core::Element* focusElement = m_focusButton->element;
  // The button's present first child marks the place for the spinner; it is null when the button
  // is still empty.
  Rocket::Core::Element* first = focusElement->GetNumChildren() > 0 ? focusElement->GetChild(0) : nullptr;
  m_focusSpinner = CreateChildElement(focusElement, "toolbarwidgetfocusspinner", "", "div", "*", first);
  for (const char* part : {"twidgetsfocusspinnerup", "twidgetsfocusspinnerdown"}) {
    // The id's ending picks the class: "twidgetsfocusspinnerup" gets "focusUp", the other
    // "focusDown".
    Rocket::Core::Element* e =
        CreateChildElement(m_focusSpinner, part, qixString(part).ends_with("up") ? "focusUp" : "focusDown", "div");
    // The two halves are plain elements and not entries in the toolbar's button table, so their
    // clicks have to be asked for separately.
    m_toolbar.ListenForClicks(e);
  }

  qixvToolbarDataSection& actions = AddSection("secactions");
  AddSectionButton(actions, "tactionsync", "sync", "[Sync]");
  AddSectionButton(actions, "tactionreview", "review", "[Review]");
  qixvToolbarDataSection& annotations = AddSection("secannotations");
  for (const ButtonRow& row : kAnnotationButtons) AddSectionButton(annotations, row.id, row.iconClass, row.tooltip);
  AddDropdownButton(annotations, "ddtannotation", "anno", "[TBCustomAnnotationDropDown]");

  // The section has to exist before the favourites are built, because RebuildFavourites fetches it
  // with GetSection, which throws for an unknown id.
  AddSection("secfaveannotations");
  RebuildFavourites(host);

  qixvToolbarDataSection& windows = AddSection("secwindows");
  for (const ButtonRow& row : kWindowButtons) AddSectionButton(windows, row.id, row.iconClass, row.tooltip);
  AddDropdownButton(windows, "ddtwindow", "newWindow", "[Windows]");
  qixvToolbarDataSection& showHide = AddSection("secshowhide");
  for (const ButtonRow& row : kShowHideButtons) AddSectionButton(showHide, row.id, row.iconClass, row.tooltip);
  AddDropdownButton(showHide, "ddtshowhide", "visibilityOn", "[ShowHide]");

  if (document != nullptr) document->LockLayout(false);
}

qixvToolbarDataSection& qixvToolbarData::AddSection(const qixString& id)
{
  // Indexing creates the entry or returns the one already there, so a repeated id reuses its
  // section and element. Build finishes with each returned reference before it adds the next
  // section.
  qixvToolbarDataSection& section = m_sections[id];
  section.id = id;
  section.element = qixvGui::FindDescendantById(m_toolbarElement, id);
  if (section.element == nullptr)
    section.element = CreateChildElement(m_toolbarElement, id, "maintoolbarSection", "div");
  m_enabled[id] = true;
  m_displayed[id] = true;
  return section;
}

void qixvToolbarData::AddSectionButton(qixvToolbarDataSection& section, const qixString& id,
                                       const qixString& iconClass, const qixString& tooltip)
{
  // The last child is the new button only if AddButton made one; without the check, an earlier
  // button could be given the class.
  if (m_toolbar.AddButton(section.element, id, 28, {{tooltip, iconClass}}))
    section.element->GetLastChild()->SetClass("maintoolbarButton", true);
}

void qixvToolbarData::AddWidgetButton(qixvToolbarDataSection& section, const qixString& id,
                                      const qixString& iconClass, const qixString& tooltip)
{
  if (m_toolbar.AddWidgetButton(section.element, id, {{tooltip, iconClass}}))
    section.element->GetLastChild()->SetClass("maintoolbarButton", true);
}

void qixvToolbarData::AddDropdownButton(qixvToolbarDataSection& section, const qixString& id,
                                        const qixString& iconClass, const qixString& tooltip)
{
  // The suffix is added to the id passed in, so "ddtwindow" yields the button "ddtwindowdd". Code
  // that looks the button up needs the full form.
  AddSectionButton(section, id + "dd", iconClass, tooltip);
  if (Rocket::Core::Element* last = section.element->GetLastChild()) last->SetClass("gtoolbardropdown", true);
}

qixvToolbarDataSection& qixvToolbarData::GetSection(const qixString& id)
{
  auto it = m_sections.find(id);
  if (it == m_sections.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

bool qixvToolbarData::IsEnabled(const qixString& id) const
{
  // An id without an entry counts as not enabled, and the lookup adds none.
  auto it = m_enabled.find(id);
  return it != m_enabled.end() && it->second;
}

bool qixvToolbarData::IsDisplayed(const qixString& id) const
{
  auto it = m_displayed.find(id);
  return it != m_displayed.end() && it->second;
}

// A temporary change leaves the enabled flag alone. When the image closes, a section becomes
// enabled but not displayed, and that remembered flag lets UpdateSections show it again with the
// next image.
void qixvToolbarData::SetSectionShown(const qixString& id, bool shown, bool temporary)
{
  auto it = m_sections.find(id);
  if (it == m_sections.end()) return;
  if (it->second.element != nullptr) it->second.element->SetProperty("display", shown ? "inline-block" : "none");
  if (!temporary) m_enabled[id] = shown;
  m_displayed[id] = shown;
}

void qixvToolbarData::UpdateSections(qixvToolbarHost& host, qixvDocument* currentDocument)
{
  qixvDocument* imageDocument = currentDocument != nullptr ? currentDocument->GetImageDocument() : nullptr;
  const bool hasImage = imageDocument != nullptr;
  for (const char* id : kImageSections) {
    if (!HasSection(id)) continue;
    // The element is touched only when the state differs, so an unchanged frame sets no property.
    // An enabled section follows the image; a disabled one can only be hidden here, whatever the
    // image.
    if (IsEnabled(id) && IsDisplayed(id) != hasImage) SetSectionShown(id, hasImage, true);
    if (!IsEnabled(id) && IsDisplayed(id)) SetSectionShown(id, false, true);
  }

  bool changed = false;
  if (qixvToolbarButton* sync = m_toolbar.FindButton("tactionsync")) {
    // Any one of the three is enough to offer the button, so it also stays reachable while windows
    // are synchronised and can be released.
    const bool want = host.TabCanSynchronise() || host.AreWindowsSynchronised() || host.CanSynchroniseWindows();
    changed = m_toolbar.SetButtonVisible(*sync, want);
  }

  if (m_lensButton != nullptr) {
    // A focus control needs more than one plane: 1 plane, or 0 without an image, hides the button
    // and spinner, while 3 planes show them.
    const std::int32_t planes = hasImage ? host.GetFocalPlaneCount(imageDocument) : 0;
    const bool stack = planes > 1;
    // Both results are stored before they are combined. Calling SetButtonVisible inside the ||
    // chain below would skip the later calls once one had reported a change.
    const bool lensChanged = m_toolbar.SetButtonVisible(*m_lensButton, hasImage);
    const bool focusChanged = m_focusButton != nullptr && m_toolbar.SetButtonVisible(*m_focusButton, stack);
    // Must follow the two SetButtonVisible calls, because the section takes its state from the
    // button's visible flag.
    UpdateWidgetSection("seclens", imageDocument, m_lensButton);
    UpdateWidgetSection("secfocus", imageDocument, m_focusButton);
    if (m_focusSpinner != nullptr) m_focusSpinner->SetProperty("display", stack ? "inline-block" : "none");
    if (hasImage) {
      Rocket::Core::Element* lensText = qixvGui::FindDescendantById(m_lensButton->element, "toolbarwidgettext");
      if (lensText != nullptr) host.UpdateLensText(imageDocument, lensText, m_lensButton->element);
      if (stack && m_focusButton != nullptr) {
        const std::int32_t plane = host.GetFocusPlane(imageDocument);
        Rocket::Core::Element* focusText =
            qixvGui::FindDescendantById(m_focusButton->element, "toolbarwidgettext");
        // The focus text is written only when the plane moves, unlike the lens text, which is
        // refreshed on each call with an image. The start value kNoPlane differs from any ordinary
        // plane, so the first one is written.
        if (focusText != nullptr && plane != m_shownFocusPlane) {
          host.UpdateFocusText(imageDocument, plane, focusText);
          m_shownFocusPlane = plane;
        }
      }
    }
    changed = changed || lensChanged || focusChanged;
  }
  // One fit at the end covers all button changes of this call; fitting measures the layout, so it
  // is left out when no button changed.
  if (changed) m_toolbar.FitSections();
}

void qixvToolbarData::UpdateWidgetSection(const qixString& id, qixvDocument* imageDocument,
                                          qixvToolbarButton* button)
{
  if (!HasSection(id)) return;
  // Without a button the section falls back to following the image document.
  const bool want = button != nullptr ? button->visible : imageDocument != nullptr;
  if (IsEnabled(id) && IsDisplayed(id) != want) SetSectionShown(id, want, true);
  if (!IsEnabled(id) && IsDisplayed(id)) SetSectionShown(id, false, true);
}

void qixvToolbarData::RebuildFavourites(qixvToolbarHost& host)
{
  qixvToolbarDataSection& section = GetSection("secfaveannotations");
  // This also removes the shortcuts button and the drop-down, which are added again below so that
  // they stay behind the favourites.
  m_toolbar.RemoveButtonsIn(section.element);
  std::int32_t shown = 0;
  for (const qixvToolbarFavourite& favourite : host.GetFavourites()) {
    // A favourite that cannot be read gets no button; the others still do.
    qixXmlDocument xml;
    if (!xml.Parse(favourite.xml, false)) continue;
    const qixXmlNode* element = FirstElement(&xml);
    if (element == nullptr || !HasAnnotationChild(element)) continue;
    qixString icon;
    qixString title;
    try {
      // Reading the state can throw for a favourite whose XML is well formed but whose content is
      // not usable; the catch skips just that one.
      const qixAnnotationState state(element, qixAnnotationTransform{});
      if (state.GetAnnotation() == nullptr) continue;
      icon = state.GetAnnotation()->GetIconClass();
      title = state.GetTitle();
    } catch (const qixException&) {
      continue;
    }
    // Icon class and number together form the id: icon "annoPinR" with number 3 gives
    // "tfaveannotationannoPinR-3".
    const qixString id = FormatString("tfaveannotation%s-%d", icon.c_str(), favourite.number);
    AddSectionButton(section, id, FavouriteIconClass(icon), EscapeXmlText(title));
    // Counts the favourites that passed the checks, not those on screen. Skipped ones use up no
    // place: with ten usable favourites, counts 0 to 8 stay visible and the tenth, at 9, is made
    // but hidden.
    if (shown >= kVisibleFavourites)
      if (qixvToolbarButton* button = m_toolbar.FindButton(id)) m_toolbar.SetButtonVisible(*button, false);
    ++shown;
  }
  AddSectionButton(section, "tfaveshortcuts", "annoShortcuts", "[AnnotationShortcut]");
  AddDropdownButton(section, "ddtfaveannotation", "favouriteAnno", "[AnnotateFavourites]");
}

// True when the section exists, is enabled and is in the state asked for. It reads the lasting
// flag, so a section hidden only for want of an image still counts.
bool qixvToolbarData::IsCollapsible(const char* id, bool minimized) const
{
  auto it = m_sections.find(id);
  if (it == m_sections.end() || it->second.element == nullptr || !IsEnabled(id)) return false;
  return it->second.element->IsClassSet("minimized") == minimized;
}

void qixvToolbarData::MarkLayoutStale()
{
  // Before Build there is no element to refresh.
  if (m_toolbarElement == nullptr) return;
  // The next measurement (qixvToolbar::SectionsFit) lays the document out
  // again with the changed classes.
  m_toolbarElement->RefreshStyle();
}

// Changes at most one section, so that the caller can measure again between steps. Does nothing
// when no enabled section is collapsed.
void qixvToolbarData::ExpandOne()
{
  for (const char* id : kExpandOrder)
    if (IsCollapsible(id, true)) {
      m_sections[id].element->SetClass("minimized", false);
      MarkLayoutStale();
      return;
    }
}

void qixvToolbarData::CollapseOne()
{
  for (const char* id : kCollapseOrder)
    if (IsCollapsible(id, false)) {
      // Indexing cannot create an entry here, since IsCollapsible has just found the id with a
      // non-null element.
      m_sections[id].element->SetClass("minimized", true);
      MarkLayoutStale();
      return;
    }
}

// Tells a caller whether ExpandOne still has something to do, as HasExpandedSection does for
// CollapseOne. The order of the list does not matter here, only its members.
bool qixvToolbarData::HasCollapsedSection() const
{
  for (const char* id : kCollapseOrder)
    if (IsCollapsible(id, true)) return true;
  return false;
}

bool qixvToolbarData::HasExpandedSection() const
{
  for (const char* id : kCollapseOrder)
    if (IsCollapsible(id, false)) return true;
  return false;
}
