/*
 * Builds a strip of four icon buttons and turns clicks on them into calls on the host window. The
 * button table drives both creation and enabling, and Refresh matches its flags to that table by
 * position. Refresh and ProcessEvent each ask the host for its state, so a click acts on the state
 * of that moment.
 */
#include "viewer/tools/qixvTmaToolbar.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/annotationtools/qixvToolManager.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/tools/qixvTmaArray.h"

namespace {

constexpr std::int32_t kButtonWidth = 28;
constexpr std::int32_t kKeyTab = 70, kShift = 2;

struct Button {
  const char* id;
  const char* caption;
  const char* iconClass;
};

constexpr Button kButtons[] = {
    {"up", "[TmaBack]", "up"},
    {"left", "[TmaPrev]", "left"},
    {"right", "[TmaNext]", "right"},
    {"export", "[TmaExport]", "export"},
};

}  // namespace

qixvTmaToolbar::qixvTmaToolbar(qixvUiView* view, qixvTmaToolbarHost& host) : qixvWindowToolbar(view), m_host(host) {}

void qixvTmaToolbar::Create(Rocket::Core::Element* parent)
{
  qixvWindowToolbar::Create(parent);
  for (const Button& b : kButtons) {
    AddButton(GetToolbarElement(), b.id, kButtonWidth, {{b.caption, b.iconClass}});
    AddTotalWidth(kButtonWidth);
  }
  CreateChildElement(GetToolbarElement(), "tmaProgress", qixString(), "div");
  Refresh();
}

void qixvTmaToolbar::Refresh()
{
  const auto state = static_cast<std::uint32_t>(m_host.GetTmaState());
  // Same order as kButtons, so a button added there needs its flag here. In state 3 only "up" is
  // enabled, in state 1 none.
  const bool enabled[] = {state > 1, state == 4, state == 2 || state == 4, state == 4};
  for (std::size_t i = 0; i < std::size(kButtons); ++i)
    if (qixvToolbarButton* button = FindButton(kButtons[i].id)) SetButtonEnabled(*button, enabled[i]);
}

void qixvTmaToolbar::PreviousCore()
{
  qixvTmaArray* array = m_host.GetTmaArray();
  qixvToolManager* tools = m_host.GetToolManager();
  if (array == nullptr || tools == nullptr || tools->GetCurrentTool() == nullptr) return;
  auto shiftTab = [tools] {
    tools->GetCurrentTool()->OnKey(1, kKeyTab, kShift);
    tools->GetCurrentTool()->OnKey(2, kKeyTab, kShift);
  };
  if (!array->GetGrids().empty()) shiftTab();
  // Checked after the first press has been handled. With no grids that press is skipped, yet this
  // one still goes out when nothing is selected.
  if (tools->subRegions.GetSelected() == -1) shiftTab();
}

void qixvTmaToolbar::ProcessEvent(Rocket::Core::Event& event)
{
  if (qixString(event.GetType()) != "click") return;
  Rocket::Core::Element* element = event.GetCurrentElement();
  if (element == nullptr) return;
  const qixString id(element->GetId());
  qixvToolbarButton* button = FindButton(id);
  // This test keeps a disabled button from acting; ids that match no button end here too.
  if (button == nullptr || !button->visible || !button->enabled) return;
  const std::int32_t state = m_host.GetTmaState();
  if (id == "up") {
    if (state == 3 || state == 4)
      m_host.SetTmaState(2, true);
    else if (state == 2)
      m_host.SetTmaState(1, true);
  } else if (id == "left") {
    PreviousCore();
  } else if (id == "right") {
    m_host.NextCore();
  } else if (id == "export") {
    // The menu opens at the button's left border edge, 34 pixels below its top.
    const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
    m_host.ShowExportMenu(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y) + 34);
  }
}
