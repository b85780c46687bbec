/*
 * Passes a click on the label to its control as focus followed by a click, looking the control up
 * afresh each time.
 */
#include "rocket/Controls/ElementLabel.h"

#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/Event.h"

#include <deque>

namespace Rocket::Controls {

using namespace Rocket::Core;

ElementLabel::ElementLabel(const String& element_tag) : Element(element_tag) {}

ElementLabel::~ElementLabel() = default;

ElementFormControl* ElementLabel::GetControl()
{
  const String target = GetAttribute<String>("for", String());
  // A "for" that names no form control gives null; the label's content is not searched then.
  if (!target.empty()) return dynamic_cast<ElementFormControl*>(GetElementById(target));
  // The first control inside, breadth first.
  std::deque<Element*> queue;
  for (int i = 0; i < GetNumChildren(); ++i) queue.push_back(GetChild(i));
  while (!queue.empty()) {
    Element* e = queue.front();
    queue.pop_front();
    if (auto* control = dynamic_cast<ElementFormControl*>(e)) return control;
    for (int i = 0; i < e->GetNumChildren(); ++i) queue.push_back(e->GetChild(i));
  }
  return nullptr;
}

void ElementLabel::ProcessEvent(Event& event)
{
  Element::ProcessEvent(event);
  if (event != "click" || event.GetPhase() == Event::PHASE_CAPTURE) return;
  ElementFormControl* control = GetControl();
  // Contains also prevents endless recursion: the click sent below can bubble back here from a
  // control inside the label.
  if (control == nullptr || control->IsDisabled() || control->Contains(event.GetTargetElement()))
    return;
  // Handlers run by Focus may remove the control; the reference keeps it alive for Click.
  ScopedReference keep(control);
  control->Focus();
  control->Click();
}

}  // namespace Rocket::Controls
