/*
 * Turns the flag and slide step of two bars into one remembered choice, the bar the logo follows,
 * and writes that bar's anchor to the element. With both bars leaving or gone no branch changes
 * the choice, so the logo goes out with the bar it stood on.
 */
#include "viewer/gui/qixvLogoPlacement.h"

#include "rocket/Core/Element.h"
#include "viewer/gui/qixvGuiWindow.h"

qixvLogoPlacer::BarState qixvLogoPlacer::StateOf(const qixvLogoBar& bar)
{
  const std::int32_t step = bar.GetSlideStep();
  if (bar.IsToBeShown()) return step >= 8 ? BarState::Shown : BarState::Appearing;
  return step != 0 ? BarState::Disappearing : BarState::Hidden;
}

void qixvLogoPlacer::Attach(Rocket::Core::Element* element, const qixvLogoBar* tabStrip, const qixvLogoBar* toolbar)
{
  m_element = element;
  m_tabStrip = tabStrip;
  m_toolbar = toolbar;
}

qixvLogoBar::Anchor qixvLogoPlacer::GetAnchor() const
{
  const qixvLogoBar* bar = m_followsTabStrip ? m_tabStrip : m_toolbar;
  return bar != nullptr ? bar->GetLogoAnchor() : qixvLogoBar::Anchor{};
}

void qixvLogoPlacer::Update()
{
  // A missing bar counts as hidden.
  const BarState tab = m_tabStrip != nullptr ? StateOf(*m_tabStrip) : BarState::Hidden;
  const BarState tool = m_toolbar != nullptr ? StateOf(*m_toolbar) : BarState::Hidden;
  if (tab == BarState::Shown)
    m_followsTabStrip = true;
  else if (tool == BarState::Shown)
    m_followsTabStrip = false;
  else if (tab == BarState::Appearing && tool == BarState::Appearing) {
    // Both slide in: keep following the bar followed so far.
  } else if (tab == BarState::Appearing)
    m_followsTabStrip = true;
  else if (tool == BarState::Appearing)
    m_followsTabStrip = false;
  // The choice above is made before this return, so FollowsTabStrip and GetAnchor stay current
  // even while no element is attached.
  if (m_element == nullptr) return;
  const qixvLogoBar::Anchor anchor = GetAnchor();
  m_element->SetProperty("top", qixvGui::Length(static_cast<float>(anchor.top), "dp"));
  m_element->SetProperty("left", qixvGui::Length(static_cast<float>(anchor.left), "dp"));
}
