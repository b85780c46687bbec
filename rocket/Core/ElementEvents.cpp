// Element: listener registration and event dispatch (see Event.h for the
// phases).
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/EventListener.h"

#include <algorithm>

namespace Rocket::Core {
namespace {

// Lines moved per notch of the mouse wheel.
constexpr float kWheelScrollLines = 3;

float LineHeightOf(const ComputedValues& values)
{
  switch (values.line_height.type) {
    case Style::Length::Number: return values.line_height.value * values.font_size;
    case Style::Length::Px: return values.line_height.value;
    default: return values.font_size * 1.2f;
  }
}

}  // namespace

namespace {

std::uint64_t NextListenerSerial()
{
  static std::uint64_t serial = 0;
  return ++serial;
}

}  // namespace

void Element::AddEventListener(const String& event, EventListener* listener,
                               bool in_capture_phase)
{
  if (listener == nullptr) return;
  listeners.push_back(ListenerEntry{event, listener, in_capture_phase, NextListenerSerial()});
  listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& event, EventListener* listener,
                                  bool in_capture_phase)
{
  const size_t before = listeners.size();
  std::erase_if(listeners, [&](const ListenerEntry& entry) {
    return entry.listener == listener && entry.in_capture_phase == in_capture_phase &&
           entry.event == event;
  });
  const size_t removed = before - listeners.size();
  ScopedReference keep(this);
  for (size_t i = 0; i < removed; ++i) listener->OnDetach(this);
}

bool Element::IsListenerRegistered(std::uint64_t serial) const
{
  return std::any_of(listeners.begin(), listeners.end(),
                     [serial](const ListenerEntry& entry) { return entry.serial == serial; });
}

void Element::CallListeners(Event& event)
{
  const Event::EventPhase phase = event.GetPhase();
  struct Pending {
    EventListener* listener;
    std::uint64_t serial;
  };
  // Listeners added while the event is here wait for the next event;
  // listeners removed meanwhile are skipped.
  std::vector<Pending> pending;
  for (const ListenerEntry& entry : listeners) {
    if (entry.event != event.GetType()) continue;
    const bool phase_matches = phase == Event::PHASE_TARGET ||
                               (phase == Event::PHASE_CAPTURE) == entry.in_capture_phase;
    if (phase_matches) pending.push_back({entry.listener, entry.serial});
  }
  for (const Pending& p : pending) {
    if (!event.IsPropagating()) return;
    if (!IsListenerRegistered(p.serial)) continue;
    p.listener->ProcessEvent(event);
  }
}

bool Element::DispatchEvent(const String& type, const Dictionary& parameters,
                            bool interruptible)
{
  // Everything on the path stays alive until the dispatch ends, whatever
  // the listeners remove or release.
  struct HeldPath {
    std::vector<Element*> elements;  // the target's ancestors, nearest first
    ~HeldPath()
    {
      for (Element* e : elements) e->RemoveReference();
    }
  } held;
  for (Element* e = parent; e != nullptr; e = e->parent) {
    e->AddReference();
    held.elements.push_back(e);
  }
  const std::vector<Element*>& path = held.elements;
  ScopedReference keep_target(this);

  Event event(this, type, parameters, interruptible);

  event.SetPhase(Event::PHASE_CAPTURE);
  for (size_t i = path.size(); i-- > 0 && event.IsPropagating();) {
    event.SetCurrentElement(path[i]);
    path[i]->CallListeners(event);
  }

  if (event.IsPropagating()) {
    event.SetPhase(Event::PHASE_TARGET);
    event.SetCurrentElement(this);
    CallListeners(event);
    if (event.IsPropagating()) ProcessEvent(event);
  }

  if (event.IsPropagating()) {
    event.SetPhase(Event::PHASE_BUBBLE);
    for (size_t i = 0; i < path.size() && event.IsPropagating(); ++i) {
      event.SetCurrentElement(path[i]);
      path[i]->CallListeners(event);
      if (event.IsPropagating()) path[i]->ProcessEvent(event);
    }
  }

  return event.IsPropagating();
}

void Element::ProcessEvent(Event& event)
{
  // The wheel scrolls the nearest element that can still scroll that way.
  // The delta comes as the window system gives it: +-120 per notch, positive
  // away from the user, which scrolls up.
  if (event != "mousescroll" || event.GetPhase() == Event::PHASE_CAPTURE) return;
  const float notches = static_cast<float>(event.GetParameter<int>("wheel_delta", 0)) / 120.0f;
  const Style::Overflow overflow = computed.overflow_y;
  if (notches == 0 || (overflow != Style::Overflow::Auto && overflow != Style::Overflow::Scroll))
    return;
  const bool down = notches < 0;
  const float room = GetScrollHeight() - GetClientHeight();
  if ((down && GetScrollTop() < room) || (!down && GetScrollTop() > 0)) {
    SetScrollTop(GetScrollTop() - notches * kWheelScrollLines * LineHeightOf(computed));
    event.StopPropagation();
  }
}

}  // namespace Rocket::Core
