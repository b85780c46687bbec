/*
 * Slides a tool bar in and out at the left edge and turns clicks on its buttons into calls on the
 * host. An event goes from ProcessEvent to OnButtonPressed, which weighs Shift, double clicks and
 * the selected state, and on to ExecuteButton, which picks the host call by the button's id.
 * Setting buttons only write their setting; their highlight comes back through
 * OnSettingVariantChanged. UpdateButtons advances the slide one step per call, and FitSections
 * collapses or expands sections whenever the room or the contents change. Load has to succeed
 * before sections are fitted or updated.
 */
#include "viewer/gui/qixvToolbar.h"

#include "foundation/qixException.h"
#include "foundation/qixStringHelpers.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/RenderInterface.h"
#include "rocket/Core/style/Property.h"
#include "viewer/documents/qixvDocument.h"
#include "viewer/documents/qixvPaneLayouts.h"

#include <charconv>
#include <cmath>

namespace {

// Settings heard, in registration order.
const std::vector<int> kSettingIds = {61, 63, 64, 65, 66, 67, 68, 69, 72, 70, 0, 74, 53, 3, 60, 8};

// Ties a boolean setting to the section it shows or hides. An id listed here must also be in
// kSettingIds, or its changes are never heard.
struct SectionSetting {
  int id;
  const char* section;
};
constexpr SectionSetting kSectionSettings[] = {
    {63, "secannotations"}, {64, "secfaveannotations"}, {65, "secwindows"}, {66, "secshowhide"},
    {67, "secactions"},     {68, "seclens"},            {69, "secfocus"},
};

// Read in both directions: ExecuteButton finds the setting of a pressed button,
// OnSettingVariantChanged the button of a changed setting.
struct ButtonSetting {
  int id;
  const char* button;
  bool integer;  // 1 means shown
};
constexpr ButtonSetting kButtonSettings[] = {
    {72, "tshannotations", false}, {70, "tshmap", false},    {0, "tshscalebar", false}, {74, "tshmagnifier", false},
    {53, "tshwidgets", false},     {3, "tshgrid", false},    {60, "tshtitle", true},    {8, "tshlabel", true},
};

struct ToolButton {
  const char* id;
  const char* kind;
};
// These ids are compared whole, so a new annotation button does nothing until it has a row here.
constexpr ToolButton kToolButtons[] = {
    {"tannotationpointer", "pointer"}, {"tannotationfreehand", "freehand"},
    {"tannotationfreehandline", "freehandline"}, {"tannotationcircle", "circle"},
    {"tannotationrectangle", "rectangle"}, {"tannotationruler", "ruler"},
    {"tannotationpin", "pin"},
};

// The spinner's arrows lie inside a button and are told apart by the event's target id: one ending
// in "up" steps by 1, any other by -1.
constexpr const char* kSpinnerPrefix = "twidgetsfocusspinner";

qixString IdOf(const Rocket::Core::Element* element)
{
  return element != nullptr ? qixString(element->GetId()) : qixString();
}

// Top-left of the element's border box, truncated to whole pixels.
void CornerOf(Rocket::Core::Element* element, std::int32_t& x, std::int32_t& y)
{
  const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  x = static_cast<std::int32_t>(at.x);
  y = static_cast<std::int32_t>(at.y);
}

// Not hidden by its own "display" (the style sheet hides the buttons of a
// collapsed section that way).
bool IsDisplayed(Rocket::Core::Element* element)
{
  if (element == nullptr) return false;
  const Rocket::Core::Property* display = element->GetProperty("display");
  return display == nullptr || !display->IsKeyword("none");
}

// The integer after the last hyphen, or -1.
std::int32_t NumberAfterHyphen(const qixString& id)
{
  const std::size_t hyphen = id.rfind('-');
  if (hyphen == qixString::npos) return -1;
  std::int32_t number = -1;
  const char* first = id.data() + hyphen + 1;
  const char* last = id.data() + id.size();
  const auto [end, error] = std::from_chars(first, last, number);
  // "a-b-12" gives 12, while "a-", "a-3x" and an id without a hyphen give -1. The search starts
  // from the last hyphen, so no minus sign reaches the number and -1 cannot be a real result.
  return error == std::errc() && end == last && first != last ? number : -1;
}

}  // namespace

qixvToolbar::qixvToolbar(qixvUiView* view, qixvToolbarHost& host, qixSettingsManager* settings)
    : qixvWindowToolbar(view),
      qixSettingsChangeListener(settings, kSettingIds),
      m_host(host),
      m_settings(settings),
      m_syncMenu(this),
      m_toolbarMenu(this),
      m_sections(*this)
{
}

qixvToolbar::~qixvToolbar()
{
  // Bindings go while their elements exist, then the document.
  RemoveAllEventBindings(GetBindingList());
  Detach();
  if (m_document != nullptr) {
    // The document is unloaded only while it still belongs to this context; the toolbar's own
    // reference is dropped in either case.
    if (m_context != nullptr && m_document->GetContext() == m_context) m_context->UnloadDocument(m_document);
    m_document->RemoveReference();
  }
}

void qixvToolbar::Load(Rocket::Core::Context* context)
{
  if (context == nullptr) throw qixViewException(8, "qixvToolbar::Load - no context");
  if (m_document != nullptr) throw qixViewException(8, "qixvToolbar::Load - the toolbar is loaded");
  Rocket::Core::ElementDocument* document = LoadPaneDocument(*context, "toolbar.rml");
  if (document == nullptr) throw qixViewException(6, "toolbar.rml - the document does not load");
  Rocket::Core::Element* main = document->GetElementById("maintoolbar");
  if (main == nullptr) {
    // The members are still untouched here, so after a failure the destructor has nothing to
    // release and Load may be called again.
    context->UnloadDocument(document);
    document->RemoveReference();
    throw qixViewException(6, "toolbar.rml - no element 'maintoolbar'");
  }
  m_context = context;
  m_document = document;
  m_mainElement = main;
  m_document->SetProperty("z-index", "0");
  m_sections.Build(m_mainElement, m_host);
  FitSections();
  m_toolbarMenu.CreateAsRoot(context);
  m_syncMenu.CreateAsRoot(context);
  Refresh();
  SetShown(ShowSettingOn() ? 1 : 0);
  const Rocket::Core::Property* width = m_mainElement->GetProperty("width");
  // Only the bare number of the style's width is taken and later written back as dp, so the style
  // sheet has to give this width in dp.
  m_width = width != nullptr ? static_cast<std::int32_t>(width->number) : 0;
  m_document->SetProperty("width", FormatString("%ddp", m_width));
  if (m_slideStep == 0) {
    // Out of sight until the first frame slides it in.
    m_leftOffset = -m_width;
    m_mainElement->SetProperty("left", FormatString("%ddp", m_leftOffset));
  }
  // Opens the way for FitSections, RebuildFavourites and the section update in UpdateButtons, so
  // it is set after the elements and the width are in place and before the fit below.
  m_ready = true;
  FitSections();
}

bool qixvToolbar::ShowSettingOn()
{
  if (m_settings == nullptr) return true;
  try {
    return m_settings->GetSetting(kShowSetting).GetBool();
  } catch (const qixException&) {
    return true;  // a manager without the id: nothing forbids the bar
  }
}

// ---------------------------------------------------------------------------
// Showing and the slide

void qixvToolbar::SetShown(std::int32_t mode)
{
  // Mode 0 hides, 1 shows and 2 toggles; any other value keeps the state. A setting that is off
  // overrides them all, so neither 1 nor 2 can bring the bar up then.
  bool requested = m_shown;
  if (mode == 0) requested = false;
  if (mode == 1) requested = true;
  if (mode == 2) requested = !m_shown;
  if (!ShowSettingOn()) requested = false;
  if (requested == m_shown) return;
  // The document is shown for hiding as well, because it has to stay visible while it slides out;
  // UpdateButtons hides it at step 0.
  if (m_document != nullptr) m_document->Show(Rocket::Core::ElementDocument::FOCUS);
  m_shown = requested;
  // Showing with FOCUS gives the keyboard to the toolbar, so it is handed back to the pane
  // afterwards.
  if (m_host.HasCurrentTab()) m_host.FocusActivePane();
}

void qixvToolbar::UpdateButtons()
{
  if (m_ready) m_sections.UpdateSections(m_host, m_currentDocument);
  if (m_shown && m_slideStep < kSlideFrames) {
    ++m_slideStep;
    if (m_slideStep == 1 && m_document != nullptr) m_document->SetProperty("display", "block");
  } else if (!m_shown && m_slideStep > 0) {
    --m_slideStep;
    if (m_slideStep == 0 && m_document != nullptr) m_document->Hide();
  } else {
    // At rest at either end no property is written, which spares the layout a change on each
    // frame.
    return;
  }
  const float width = static_cast<float>(m_width);
  // Each step uncovers an eighth of the width: at width 100, step 0 gives -100, step 3 gives -62
  // (-62.5 truncated) and step 8 gives 0.
  m_leftOffset = static_cast<std::int32_t>(static_cast<float>(m_slideStep) * 0.125f * width - width);
  if (m_mainElement != nullptr) m_mainElement->SetProperty("left", FormatString("%ddp", m_leftOffset));
}

bool qixvToolbar::IsDocumentVisible() const { return m_document != nullptr && m_document->IsVisible(); }

// The part that has slid in so far, in dp: width 100 at offset -62 covers 38.
std::int32_t qixvToolbar::GetCoveredWidth() const { return IsDocumentVisible() ? m_width + m_leftOffset : 0; }

void qixvToolbar::HideForCapture()
{
  // Remembers whether the bar was visible, so that RestoreAfterCapture does not bring up one that
  // was hidden anyway.
  m_hiddenForCapture = IsDocumentVisible();
  if (m_hiddenForCapture) m_document->Hide();
}

void qixvToolbar::RestoreAfterCapture()
{
  // Shown with NONE, so the focus stays where it is.
  if (m_hiddenForCapture && m_document != nullptr) m_document->Show(Rocket::Core::ElementDocument::NONE);
  m_hiddenForCapture = false;
}

void qixvToolbar::SetCurrentDocument(qixvDocument* document)
{
  // Only the pointer is kept; the sections see the new document at the next UpdateButtons.
  if (document != m_currentDocument) m_currentDocument = document;
}

void qixvToolbar::SetWindowButtonState(bool shown, const qixString& name)
{
  // The id is built the way ExecuteButton takes it apart: window "map" belongs to button
  // "twindowmap".
  SetButtonSelected("twindow" + name, shown);
}

void qixvToolbar::UpdateSyncButton()
{
  if (!m_host.HasCurrentTab()) return;
  // One button stands for both kinds of synchronising, between windows and within the tab, so
  // either one selects it.
  SetButtonSelected("tactionsync", m_host.AreWindowsSynchronised() || m_host.TabHasSynchroniser());
}

// ---------------------------------------------------------------------------
// Events

void qixvToolbar::ProcessEvent(Rocket::Core::Event& event)
{
  const qixString type(event.GetType());
  // The current element is the one the listener is bound to, normally the button; the target is
  // the innermost element hit, such as a spinner arrow inside it.
  const qixString currentId = IdOf(event.GetCurrentElement());
  const qixString targetId = IdOf(event.GetTargetElement());
  qixvToolbarButton* button = FindButton(currentId);
  if (type == "dblclick") {
    if (button != nullptr && !StartsWithNoCase(targetId, kSpinnerPrefix) && button->enabled && button->visible) {
      // A click still follows the double click; the flag drops it, otherwise the button would be
      // pressed once more.
      m_swallowNextClick = true;
      OnButtonPressed(*button, event, true);
    }
  } else if (type == "click") {
    if (m_swallowNextClick) {
      m_swallowNextClick = false;
      return;
    }
    if (StartsWithNoCase(targetId, kSpinnerPrefix)) {
      if (qixvDocument* image = ActiveImageDocument())
        m_host.StepFocus(image, EndsWithNoCase(targetId, "up") ? 1 : -1);
      // The listener may also be bound to elements further up, and the target id would be the same
      // there, so the focus would step again.
      event.StopPropagation();
      return;
    }
    if (button != nullptr && button->enabled && button->visible) OnButtonPressed(*button, event, false);
  }
}

void qixvToolbar::OnButtonPressed(qixvToolbarButton& button, Rocket::Core::Event& event, bool isDouble)
{
  const qixString id = IdOf(button.element);
  const bool shift = (event.GetParameter<int>("key_modifier_state", 0) & Rocket::Core::Input::KM_SHIFT) != 0;
  // The prefixes decide how a press is read. A "dd" button is a section's drop-down, and its
  // parent has to be a known section for the menu to open.
  if (StartsWithNoCase(id, "dd")) {
    Rocket::Core::Element* section = button.element->GetParentNode();
    std::int32_t x = 0, y = 0;
    CornerOf(button.element, x, y);
    if (section != nullptr && m_sections.HasSection(IdOf(section)))
      m_toolbarMenu.ShowForSection(x, y + kMenuDrop, section);
  } else if (StartsWithNoCase(id, "twindow") || StartsWithNoCase(id, "tsh")) {
    // A double click counts as a further press here, so together with the click before it the
    // state toggles twice and ends as it began.
    ExecuteButton(id, false, true);
  } else if (StartsWithNoCase(id, "twidgets")) {
    // The first click has already acted, so the double click is ignored.
    if (!isDouble) ExecuteButton(id, false, true);
  } else if (StartsWithNoCase(id, "taction")) {
    ExecuteButton(id, false, !shift);
  } else if (button.selected) {
    // The active tool's button: locks an unlocked tool on Shift or a
    // double click, else returns to the pointer.
    if ((!m_host.IsCurrentToolLocked() && shift) || isDouble)
      ExecuteButton(id, true, true);
    else
      m_host.SetTool({qixvToolbarToolPointer, "", "", -1, true});
  } else {
    // A tool that is not yet selected is taken up at once, and already locked on Shift or a double
    // click.
    ExecuteButton(id, isDouble || shift, true);
  }
}

qixvDocument* qixvToolbar::ActiveImageDocument()
{
  qixvDocument* active = m_host.GetActiveDocument();
  // Null without an active document, so callers have to be ready for no image.
  return active != nullptr ? active->GetImageDocument() : nullptr;
}

void qixvToolbar::ExecuteButton(const qixString& id, bool locked, bool reviewSettings)
{
  for (const ToolButton& tool : kToolButtons)
    if (id == tool.id) {
      // The button "tannotationpointer" is an annotation tool of kind "pointer" and not the plain
      // pointer tool that OnButtonPressed falls back to.
      m_host.SetTool({qixvToolbarToolAnnotation, tool.kind, "", -1, locked});
      return;
    }
  if (StartsWithNoCase(id, "tfaveannotation")) {
    const std::int32_t number = NumberAfterHyphen(id);
    // "tfaveannotation-3" selects favourite 3, always locked; an id without a number does nothing.
    if (number >= 0) m_host.SetTool({qixvToolbarToolFavourite, "", id, number, true});
    return;
  }
  if (id == "tfaveshortcuts") {
    qixvToolbarButton* button = FindButton(id);
    Rocket::Core::Element* at = nullptr;
    std::int32_t shift = 0;
    if (button != nullptr && button->visible && IsDisplayed(button->element)) {
      at = button->element;
    } else if (m_sections.HasSection("secfaveannotations")) {
      // Collapsed: the menu opens at the section's drop-down.
      Rocket::Core::Element* section = m_sections.GetSection("secfaveannotations").element;
      at = section != nullptr ? section->GetLastChild() : nullptr;
      shift = -8;
    }
    // With neither a displayed button nor the section there is no place for the menu, so it is not
    // opened.
    if (at == nullptr) return;
    std::int32_t x = 0, y = 0;
    CornerOf(at, x, y);
    m_host.ShowFavouriteShortcutMenu(x + shift, y + kMenuDrop);
    return;
  }
  if (StartsWithNoCase(id, "twindow")) {
    // 7 is the length of "twindow". The prefix test ignores case, but the rest of the id is passed
    // on as written.
    m_host.ToggleWindow(id.substr(7));
    return;
  }
  if (StartsWithNoCase(id, "twidgets")) {
    // 8 is the length of "twidgets", so "twidgetsmag" leaves "mag" and "twidgetsz" leaves "z".
    const qixString rest = id.substr(8);
    qixvDocument* image = ActiveImageDocument();
    if (rest == "mag") {
      qixvToolbarButton* button = FindButton(id);
      if (button == nullptr || button->element == nullptr) return;
      std::int32_t x = 0, y = 0;
      CornerOf(button->element, x, y);
      m_host.ShowLensMenu(image, x, y + kMenuDrop);
    } else if (rest == "z" && image != nullptr) {
      m_host.FocusAtPoint(image);
    }
    return;
  }
  if (StartsWithNoCase(id, "tsh")) {
    for (const ButtonSetting& row : kButtonSettings)
      if (id == row.button) {
        if (row.integer)
          ToggleShownSetting(row.id);
        else
          ToggleBoolSetting(row.id);
      }
    return;
  }
  if (StartsWithNoCase(id, "taction")) {
    if (id == "tactionsync") {
      ExecuteSync();
    } else if (id == "tactionreview") {
      // The flag is handed over inverted: a Shift press arrives with reviewSettings false and the
      // host receives true.
      if (qixvDocument* image = ActiveImageDocument()) m_host.OpenReviewSettings(image, !reviewSettings);
    }
  }
}

void qixvToolbar::ToggleBoolSetting(int id)
{
  if (m_settings == nullptr) return;
  // The button is not touched here; its highlight follows when the change comes back through
  // OnSettingVariantChanged.
  m_settings->SetSetting(id, qixVariant(!m_settings->GetSetting(id).GetBool()));
}

void qixvToolbar::ToggleShownSetting(int id)
{
  if (m_settings == nullptr) return;
  // Only 1 counts as shown, so a stored 2 becomes 1 on the first press and 0 on the next.
  const bool shown = m_settings->GetSetting(id).GetInt64() == 1;
  m_settings->SetSetting(id, qixVariant(shown ? 0 : 1));
}

void qixvToolbar::ExecuteSync()
{
  qixvToolbarButton* button = FindButton("tactionsync");
  // Whatever is running is stopped before anything is started, windows first and then the tab.
  // While the view is being destroyed this branch does nothing and does not go on to the others.
  if (m_host.AreWindowsSynchronised()) {
    if (!m_host.IsViewBeingDestroyed()) m_host.DesynchroniseWindows();
  } else if (m_host.TabHasSynchroniser()) {
    m_host.StopTabSynchronising();
  } else if (button != nullptr && button->element != nullptr && m_host.TabCanSynchronise() &&
             m_host.CanSynchroniseWindows()) {
    std::int32_t x = 0, y = 0;
    CornerOf(button->element, x, y);
    // Both kinds are possible here, so the menu lets the user choose; OnMenuItem starts the chosen
    // one.
    m_syncMenu.ShowAt(x, y + kMenuDrop);
  } else if (m_host.TabCanSynchronise()) {
    // Reached when only the tab can synchronise, or when both can but there is no button to place
    // the menu at; the tab then wins.
    m_host.StartTabSynchronising();
  } else if (m_host.CanSynchroniseWindows()) {
    m_host.SynchroniseWindows();
  }
}

// ---------------------------------------------------------------------------
// Listeners

void qixvToolbar::OnToolChanged(const qixString& buttonId, bool locked)
{
  for (auto& [id, button] : GetButtons()) {
    if (id == buttonId) {
      SetButtonSelected(button, true);
      // The lock mark is set and cleared together with the selection, so a tool that is left does
      // not keep it.
      if (button.element != nullptr) button.element->SetClass("itemLocked", locked);
    } else if (!StartsWithNoCase(id, "twindow") && !StartsWithNoCase(id, "tsh")) {
      SetButtonSelected(button, false);
      if (button.element != nullptr) button.element->SetClass("itemLocked", false);
    }
  }
}

void qixvToolbar::OnMenuItem(qixvMenu* menu, const qixString& id, std::int32_t /*button*/,
                             Rocket::Core::Element* /*target*/, Rocket::Core::Element* /*current*/)
{
  // The sync menu is recognised by its address; its item "syncall" means all windows, any other
  // the tab.
  if (menu == &m_syncMenu) {
    if (id == "syncall")
      m_host.SynchroniseWindows();
    else
      m_host.StartTabSynchronising();
  } else if (StartsWithNoCase(id, "setfaveshortcut")) {
    m_host.OnFavouriteShortcutItem(id);
  } else if (StartsWithNoCase(id, "lens") || StartsWithNoCase(id, "perc")) {
    if (qixvDocument* image = ActiveImageDocument()) m_host.ApplyLensItem(image, id);
  } else {
    // The remaining items carry button ids, so a collapsed section's menu acts like a plain single
    // press: not locked and without Shift.
    ExecuteButton(id, false, true);
  }
}

void qixvToolbar::OnSettingVariantChanged(int id, const qixVariant& value)
{
  if (id == kShowSetting) {
    // SetShown asks the setting again through ShowSettingOn, so the manager has to hold the new
    // value before it calls its listeners.
    SetShown(value.GetBool() ? 1 : 0);
    FitSections();
    return;
  }
  for (const SectionSetting& row : kSectionSettings)
    if (row.id == id) {
      m_sections.SetSectionShown(row.section, value.GetBool(), false);
      // A section that comes or goes changes the room needed, so others may have to collapse or
      // can expand again.
      FitSections();
      return;
    }
  // Uses the same reading as ToggleShownSetting: an integer setting is shown only at 1.
  for (const ButtonSetting& row : kButtonSettings)
    if (row.id == id) SetButtonSelected(row.button, row.integer ? value.GetInt64() == 1 : value.GetBool());
}

// ---------------------------------------------------------------------------
// Fitting

bool qixvToolbar::SectionsFit()
{
  if (m_mainElement == nullptr) return true;
  // FitSections calls this right after expanding or collapsing, so the layout is brought up to
  // date before any height is read.
  if (m_document != nullptr) m_document->UpdateLayout();
  Rocket::Core::Element* first = m_mainElement->GetFirstChild();
  const float firstTop = first != nullptr ? first->GetAbsoluteOffset(Rocket::Core::Box::BORDER).y : 0.0f;
  // The room runs from the top of the first section down, so whatever lies above it is not counted
  // as available.
  const std::int32_t available = static_cast<std::int32_t>(m_mainElement->GetClientHeight() - firstTop);
  Rocket::Core::RenderInterface* render = m_context != nullptr ? m_context->GetRenderInterface() : nullptr;
  const std::int32_t gap = render != nullptr ? render->DpToPixels(4.0f) : 4;
  float total = 0.0f;
  for (int i = 0; i < m_mainElement->GetNumChildren(); ++i) {
    Rocket::Core::Element* child = m_mainElement->GetChild(i);
    if (!child->IsVisible()) continue;
    Rocket::Core::Element* measured = child;
    // A minimized section is measured by its last child, the same element ExecuteButton uses as
    // its drop-down.
    if (child->IsClassSet("minimized") && child->GetLastChild() != nullptr) measured = child->GetLastChild();
    total += measured->GetClientHeight() + static_cast<float>(gap);
  }
  // Every visible section adds its height and one gap: three of 100 pixels with a gap of 4 need
  // 312, and exactly 312 still fits.
  return static_cast<float>(available) >= total;
}

void qixvToolbar::FitSections()
{
  if (!m_ready) return;
  if (SectionsFit()) {
    while (m_sections.HasCollapsedSection()) {
      // Sections are opened one at a time, and the first that makes the bar overflow is followed
      // by a collapse, so as many as possible stay open.
      m_sections.ExpandOne();
      if (!SectionsFit()) {
        m_sections.CollapseOne();
        return;
      }
    }
    return;
  }
  // Ends when the sections fit or none is left to collapse; in the second case the bar may still
  // be too tall.
  while (m_sections.HasExpandedSection()) {
    m_sections.CollapseOne();
    if (SectionsFit()) return;
  }
}

void qixvToolbar::RemoveButtonsIn(Rocket::Core::Element* element)
{
  if (element == nullptr) return;
  // The ids are collected and erased after the loop, because erasing an entry during it would
  // invalidate the iterator.
  std::vector<qixString> removed;
  for (auto& [id, button] : GetButtons()) {
    if (button.element == nullptr || button.element->GetParentNode() != element) continue;
    // The bindings go first, while the element surely exists; taking it out of its parent may
    // destroy it.
    RemoveEventBindings(GetBindingList(), button.element);
    element->RemoveChild(button.element);
    button.element = nullptr;
    removed.push_back(id);
  }
  for (const qixString& id : removed) GetButtons().erase(id);
  // The freed room may let a collapsed section open again.
  FitSections();
}

void qixvToolbar::RebuildFavourites()
{
  if (!m_ready) return;
  m_sections.RebuildFavourites(m_host);
  FitSections();
}

void qixvToolbar::ListenForClicks(Rocket::Core::Element* element)
{
  // The binding joins the buttons' list, so the destructor releases it with the others.
  AddEventBinding(GetBindingList(), element, "click", this, false);
}
