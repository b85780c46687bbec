/*
 * Keeps the button's value in an attribute and turns a primary click on a "submit" button into a
 * "submit" event on the nearest enclosing form.
 */
#include "rocket/Controls/ElementFormControlButton.h"

#include "rocket/Core/Event.h"

namespace Rocket::Controls {

ElementFormControlButton::ElementFormControlButton(const String& element_tag)
    : ElementFormControl(element_tag)
{
}

ElementFormControlButton::~ElementFormControlButton() = default;

String ElementFormControlButton::GetValue() const
{
  return GetAttribute<String>("value", String());
}

void ElementFormControlButton::SetValue(const String& value)
{
  SetAttribute("value", value);
}

void ElementFormControlButton::ProcessEvent(Core::Event& event)
{
  ElementFormControl::ProcessEvent(event);
  // A click without a "button" parameter reads as -1 and so does not submit; neither does a button
  // without a "type".
  if (event != "click" || event.GetPhase() == Core::Event::PHASE_CAPTURE || IsDisabled() ||
      event.GetParameter<int>("button", -1) != 0 || GetAttribute<String>("type", String()) != "submit")
    return;
  for (Element* e = GetParentNode(); e != nullptr; e = e->GetParentNode()) {
    if (e->GetTagName() != "form") continue;
    Core::Dictionary parameters;
    parameters.Set("value", GetValue());
    e->DispatchEvent("submit", parameters);
    return;
  }
}

}  // namespace Rocket::Controls
