#pragma once
// Receives events from the elements it is added to (Element::AddEventListener).
//
// The engine never owns a listener. It tells the listener when it is added
// to an element (OnAttach) and when a registration ends (OnDetach): on
// RemoveEventListener, once per registration removed, and for every
// registration still in place when the element is destroyed. A listener
// that is destroyed while registered must be removed first.
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class EventListener {
 public:
  virtual ~EventListener() = default;
  virtual void ProcessEvent(Event& event) = 0;
  virtual void OnAttach(Element* element) { (void)element; }
  virtual void OnDetach(Element* element) { (void)element; }
};

}  // namespace Rocket::Core
