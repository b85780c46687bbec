/*
 * Keeps the shared control state in element attributes, so that markup and code change it by the
 * same path. SetDisabled merely writes or removes "disabled"; OnAttributeChange turns that into
 * the pseudo-class and the focus handling.
 */
#include "rocket/Controls/ElementFormControl.h"

namespace Rocket::Controls {

ElementFormControl::ElementFormControl(const String& element_tag) : Element(element_tag)
{
  SetProperty("tab-index", "auto");
}

ElementFormControl::~ElementFormControl() = default;

String ElementFormControl::GetName() const
{
  return GetAttribute<String>("name", String());
}

void ElementFormControl::SetName(const String& name)
{
  SetAttribute("name", name);
}

bool ElementFormControl::IsSubmitted()
{
  return true;
}

bool ElementFormControl::IsDisabled() const
{
  // Presence alone counts: even disabled="false" disables the control.
  return HasAttribute("disabled");
}

void ElementFormControl::SetDisabled(bool disable)
{
  if (disable) SetAttribute("disabled", String());
  else RemoveAttribute("disabled");
}

void ElementFormControl::OnAttributeChange(const Core::AttributeNameList& changed)
{
  Element::OnAttributeChange(changed);
  if (changed.count("disabled")) {
    const bool disabled = IsDisabled();
    SetPseudoClass("disabled", disabled);
    // A disabled control takes no focus; one that has it gives it up.
    if (disabled) {
      SetProperty("focus", "none");
      Blur();
    } else {
      // Dropping the control's own value lets a style sheet's "focus" apply again.
      RemoveProperty("focus");
    }
  }
}

}  // namespace Rocket::Controls
