/*
 * Holds its own copy of the parameters, and lets a listener end the walk only if the event was
 * made interruptible.
 */
#include "rocket/Core/Event.h"

namespace Rocket::Core {

Event::Event(Element* target, const String& event_type, const Dictionary& event_parameters,
             bool is_interruptible)
    : type(event_type),
      parameters(event_parameters),
      target_element(target),
      interruptible(is_interruptible)
{
}

void Event::StopPropagation()
{
  if (interruptible) propagating = false;
}

}  // namespace Rocket::Core
