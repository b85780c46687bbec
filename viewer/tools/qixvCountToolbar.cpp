/*
 * Turns clicks in the tracker's strip into calls on the tracker and mirrors the tracker's state
 * back into the buttons and the mouse indicator. Build must come first, because the other methods
 * find the buttons by id and the indicator by pointer. The counting flag stays in the tracker;
 * SetCountingState reads it from there after a change.
 */
#include "viewer/tools/qixvCountToolbar.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/gui/qixvElementHelpers.h"
#include "viewer/tools/qixvCountTracker.h"

namespace {

constexpr std::int32_t kButtonWidth = 28;
constexpr std::int32_t kCtrl = 0x1, kShift = 0x2;

}  // namespace

qixvCountToolbar::qixvCountToolbar(qixvUiView* view, qixvCountTracker& owner) : qixvWindowToolbar(view), m_owner(owner)
{
}

// Ctrl is tested before Shift, so both together (3) give positions 2 and 3, just as Ctrl alone
// does.
qixvCountToolbar::Pair qixvCountToolbar::PairFor(std::int32_t modifiers)
{
  if ((modifiers & kCtrl) != 0) return {"countMouse mouseGreenYellow", 2, 3};
  if ((modifiers & kShift) != 0) return {"countMouse mouseWhiteBlack", 4, 5};
  return {"countMouse mouseRedBlue", 0, 1};
}

void qixvCountToolbar::Build(Rocket::Core::Element* parent)
{
  Create(parent);
  // The order of the two icon states matters: SetCountingState picks them by index, 0 for start
  // and 1 for stop.
  AddButton(GetToolbarElement(), "ctcount", kButtonWidth,
            {{"[CountStartCounting]", "countPlay"}, {"[CountStopCounting]", "countPause"}});
  AddButton(GetToolbarElement(), "ctdelete", kButtonWidth,
            {{"[CountDeleteAll]", "delete"}, {"[CountDeleteAll]", "deleteDisabled"}});
  AddButton(GetToolbarElement(), "ctexport", kButtonWidth, {{"[CountExportAll]", "export"}});
  m_mouseIndicator = CreateChildElement(GetToolbarElement(), "", "countMouseContainer", "div");
  // The pair must stay the first child of the container, since the methods below reach it with
  // GetFirstChild.
  Rocket::Core::Element* pair = CreateChildElement(m_mouseIndicator, "", "countMouse mouseRedBlue", "div");
  pair->SetAttribute("tooltip", "[CountMouseOptions]");
  m_mouseIndicator->SetProperty("display", "none");
  AddTotalWidth(3 * kButtonWidth);
  UpdateButtons();
}

void qixvCountToolbar::UpdateButtons()
{
  const bool bound = m_owner.GetBoundDocument() != nullptr;
  for (const char* id : {"ctcount", "ctdelete", "ctexport"})
    if (qixvToolbarButton* button = FindButton(id)) SetButtonEnabled(*button, bound);
}

// Starting or stopping also puts the indicator back to red and blue, whatever pair a modifier key
// had left there.
void qixvCountToolbar::SetCountingState()
{
  const bool counting = m_owner.IsCounting();
  if (qixvToolbarButton* button = FindButton("ctcount")) SetButtonIcon(*button, counting ? 1 : 0);
  if (m_mouseIndicator == nullptr) return;
  m_mouseIndicator->SetProperty("display", counting ? "block" : "none");
  if (Rocket::Core::Element* pair = m_mouseIndicator->GetFirstChild()) pair->SetClassNames("countMouse mouseRedBlue");
}

void qixvCountToolbar::SetMousePair(std::int32_t modifiers)
{
  if (m_mouseIndicator == nullptr) return;
  // SetClassNames replaces the whole class list, which is why the strings from PairFor carry
  // "countMouse" as well.
  if (Rocket::Core::Element* pair = m_mouseIndicator->GetFirstChild())
    pair->SetClassNames(PairFor(modifiers).indicatorClass);
}

qixString qixvCountToolbar::GetMousePairClass() const
{
  Rocket::Core::Element* pair = m_mouseIndicator != nullptr ? m_mouseIndicator->GetFirstChild() : nullptr;
  return pair != nullptr ? qixString(pair->GetClassNames()) : qixString();
}

void qixvCountToolbar::ProcessEvent(Rocket::Core::Event& event)
{
  qixString id;
  qixvToolbarButton* button = ClickedButton(event, id);
  if (button == nullptr) return;
  if (id == "ctcount")
    m_owner.ToggleCounting();
  else if (id == "ctdelete")
    m_owner.ConfirmDeleteAll();
  else if (id == "ctexport")
    m_owner.ExportCounts();
}
