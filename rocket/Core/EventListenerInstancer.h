#pragma once
// Makes listeners for the event attributes written in markup: an attribute
// "onclick" with value "v" on an element asks the registered instancer for
// a listener of "v" and adds it for "click" (Factory::RegisterEventListenerInstancer).
// Reference counted; Release runs at the last reference.
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class EventListenerInstancer : public ReferenceCountable {
 public:
  EventListenerInstancer();
  ~EventListenerInstancer() override;

  // The listener for the attribute's value on the element, or null. The
  // instancer decides who owns it (commonly the listener deletes itself in
  // OnDetach).
  virtual EventListener* InstanceEventListener(const String& value, Element* element) = 0;
  // Called at the last reference; typically deletes the instancer.
  virtual void Release() = 0;

 protected:
  void OnReferenceDeactivate() override;
};

}  // namespace Rocket::Core
