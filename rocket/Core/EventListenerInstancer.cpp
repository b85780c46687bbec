/*
 * Forwards the loss of the last reference to the derived instancer's Release.
 */
#include "rocket/Core/EventListenerInstancer.h"

namespace Rocket::Core {

EventListenerInstancer::EventListenerInstancer() = default;

EventListenerInstancer::~EventListenerInstancer() = default;

void EventListenerInstancer::OnReferenceDeactivate()
{
  Release();
}

}  // namespace Rocket::Core
