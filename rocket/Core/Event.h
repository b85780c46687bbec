#pragma once
// One event on its way through the element tree.
//
// DispatchEvent builds the path from the root to the target and walks it in
// three phases:
//   capture - from the root down to the target's parent; listeners added
//             with in_capture_phase = true hear it;
//   target  - at the target; every listener of the target hears it, in the
//             order they were added, then the target's default action
//             (Element::ProcessEvent) runs;
//   bubble  - from the target's parent up to the root; listeners added with
//             in_capture_phase = false hear it, then each element's default
//             action runs.
// StopPropagation on an interruptible event ends the walk after the
// current listener; no later listener and no later default action runs.
// Events are main-thread objects that live only during dispatch.
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class Event {
 public:
  enum EventPhase { PHASE_UNKNOWN = 0, PHASE_CAPTURE = 1, PHASE_TARGET = 2, PHASE_BUBBLE = 4 };

  Event(Element* target_element, const String& type, const Dictionary& parameters,
        bool interruptible);

  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  EventPhase GetPhase() const { return phase; }
  void SetPhase(EventPhase value) { phase = value; }

  // The element whose listeners are being called now.
  Element* GetCurrentElement() const { return current_element; }
  void SetCurrentElement(Element* element) { current_element = element; }
  // The element the event was dispatched to.
  Element* GetTargetElement() const { return target_element; }

  const String& GetType() const { return type; }
  bool operator==(const String& other) const { return type == other; }
  bool operator==(const char* other) const { return type == other; }

  bool IsInterruptible() const { return interruptible; }
  bool IsPropagating() const { return propagating; }
  // Ignored for events that are not interruptible.
  void StopPropagation();

  // A parameter converted to T, or the default when absent or unconvertible.
  template <typename T>
  T GetParameter(const String& key, const T& default_value) const
  {
    return parameters.Get(key, default_value);
  }
  String GetParameter(const String& key, const char* default_value) const
  {
    return parameters.Get(key, default_value);
  }
  const Dictionary* GetParameters() const { return &parameters; }
  Dictionary* GetParameters() { return &parameters; }

 private:
  String type;
  Dictionary parameters;
  Element* target_element;
  Element* current_element = nullptr;
  EventPhase phase = PHASE_UNKNOWN;
  bool interruptible;
  bool propagating = true;
};

}  // namespace Rocket::Core
