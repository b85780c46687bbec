/*
 * Builds four button elements in a fixed order and shows one form of the back pair and one of the
 * forward pair. Update chooses the forms from the navigator's position history, and ProcessEvent
 * turns presses and releases on the enabled forms into navigator calls. The widget keeps no
 * history state of its own: both ask the document's navigator afresh at each call. The elements in
 * m_buttons link the methods, so Build has to run before a press can match a button.
 */
#include "viewer/gui/qixvHistoryWidget.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvDocumentExports.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"
#include "viewer/gui/qixvElementHelpers.h"

namespace {

struct ButtonRow {
  const char* id;
  const char* firstClass;
  const char* tooltip;
  bool enabled;
};

// The row order is a contract: m_buttons takes the same indexes, and Build, Update and
// ProcessEvent use them as plain numbers. Both forms of a pair share an id, so an id does not tell
// enabled from disabled.
constexpr ButtonRow kButtons[] = {
    {"back", "left", "[HistoryBackTooltip]", true},
    {"back", "leftDisabled", "", false},
    {"forward", "right", "[HistoryForwardTooltip]", true},
    {"forward", "rightDisabled", "", false},
};

void SetDisplay(Rocket::Core::Element* element, bool shown)
{
  // The null check lets Update run before Build, while m_buttons still holds null pointers.
  if (element != nullptr) element->SetProperty("display", shown ? "inline-block" : "none");
}

}  // namespace

qixvHistoryWidget::qixvHistoryWidget(qixSettingsManager* settings, qixvImageDocument& document)
    : qixvWidget(settings), m_document(document)
{
}

void qixvHistoryWidget::Build()
{
  Rocket::Core::Element* container = AddElement("div", {0, 0});
  container->SetClass("historywidgetcontainer", true);
  for (int i = 0; i < 4; ++i) {
    const ButtonRow& row = kButtons[i];
    Rocket::Core::Element* button =
        CreateChildElement(container, row.id, qixString(row.firstClass) + " historybutton toolbarButton", "div");
    if (row.tooltip[0] != '\0') button->SetAttribute("tooltip", Rocket::Core::String(row.tooltip));
    if (i < 2) button->SetClass("historyback", true);
    button->SetPseudoClass("disabled", !row.enabled);
    // The disabled forms get no listeners, so ProcessEvent compares against entries 0 and 2 alone.
    if (row.enabled)
      for (const char* event : {"mousedown", "mouseup", "mouseover", "mouseout", "dragend"}) Listen(event, button);
    m_buttons[i] = button;
  }
  // Picks the visible forms at once; until here all four elements exist without a display choice.
  Update();
}

std::vector<qixvMenuItem> qixvHistoryWidget::GetMenuItems()
{
  return {qixvMenu::MakeItem("savehistory", "export", "[ExportHistory]", "", ""),
          qixvMenu::MakeItem("exportvideo", "export", "[ExportHistoryVideo]", "", "")};
}

// Carries out the menu entry with this id; an id that matches neither does nothing.
void qixvHistoryWidget::Hide(const qixString& itemId)
{
  if (itemId == "savehistory") ExportsOf(m_document).ExportHistory();
  if (itemId == "exportvideo") ExportsOf(m_document).ExportHistoryVideo();
}

void qixvHistoryWidget::Update()
{
  const qixvPositionHistory& history = NavigatorOf(m_document).GetHistory();
  // An empty history disables both directions. With three positions and the cursor on the first,
  // forward is true and back false, so buttons 2 and 1 are shown.
  const bool forward = !history.IsEmpty() && !history.IsCursorLast();
  const bool back = !history.IsEmpty() && !history.IsCursorFirst();
  SetDisplay(m_buttons[2], forward);
  SetDisplay(m_buttons[3], !forward);
  SetDisplay(m_buttons[0], back);
  SetDisplay(m_buttons[1], !back);
}

void qixvHistoryWidget::ProcessEvent(Rocket::Core::Event& event)
{
  if (EventButton(event) != 1) {
    qixvNavigator& navigator = NavigatorOf(m_document);
    const Rocket::Core::String& type = event.GetType();
    const Rocket::Core::Element* current = event.GetCurrentElement();
    const bool ctrl = event.GetParameter<int>("ctrl_key", 0) != 0;
    // A press that turns into a drag may finish with dragend, so it counts as a release too;
    // otherwise the stepping begun on mousedown could go on.
    const bool release = type == "mouseup" || type == "dragend";
    if (current == m_buttons[0]) {
      if (type == "mousedown") {
        // A Ctrl press jumps without a Begin call, yet its release still reaches EndHistoryBack
        // below.
        if (ctrl)
          navigator.HistoryBackToMark();
        else
          navigator.BeginHistoryBack();
      } else if (release) {
        navigator.EndHistoryBack();
      }
    } else if (current == m_buttons[2]) {
      if (type == "mousedown") {
        if (ctrl)
          navigator.HistoryForwardToMark();
        else
          navigator.BeginHistoryForward();
      } else if (release) {
        navigator.EndHistoryForward();
      }
    }
  }
  qixvWidget::ProcessEvent(event);
}
