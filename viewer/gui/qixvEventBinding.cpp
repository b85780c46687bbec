/*
 * Ties each attachment of a listener to a record object: constructing the record attaches, and its
 * stored element, event, listener and phase are what Detach hands back to the element.
 * AddEventBinding appends such records. RemoveEventBindings and RemoveAllEventBindings call Detach
 * before freeing a record, while ForgetEventBindings frees records without touching the element.
 * The list's destructor ends in RemoveAllEventBindings, so elements still recorded must be alive
 * at that point.
 */
#include "viewer/gui/qixvEventBinding.h"

#include "foundation/qixException.h"
#include "rocket/Core/Element.h"

#include <stdexcept>

qixvEventBinding::qixvEventBinding(Rocket::Core::Element* element, const qixString& event,
                                   Rocket::Core::EventListener* listener, bool capture)
    : m_element(element), m_event(event), m_listener(listener), m_capture(capture)
{
  if (element == nullptr || listener == nullptr)
    throw qixViewException(8, FormatString("qixvEventBinding - no %s for event '%s'",
                                           element == nullptr ? "element" : "listener", event.c_str()));
  element->AddEventListener(event, listener, capture);
}

void qixvEventBinding::Detach() const noexcept
{
  m_element->RemoveEventListener(m_event, m_listener, m_capture);
}

qixvEventBindingList::~qixvEventBindingList()
{
  DestroyEventBindings(*this);
}

void AddEventBinding(qixvEventBindingList& list, Rocket::Core::Element* element, const qixString& event,
                     Rocket::Core::EventListener* listener, bool capture)
{
  if (list.m_entries.size() >= list.m_entries.max_size()) throw std::length_error("list too long");
  // The entry first, so that a listener is never attached without one.
  list.m_entries.emplace_back();
  try {
    // The constructor can throw here, which leaves the new slot null; the handler takes that slot
    // out again, because the removing functions dereference every entry.
    list.m_entries.back() = std::make_unique<qixvEventBinding>(element, event, listener, capture);
  } catch (...) {
    list.m_entries.pop_back();
    throw;
  }
}

void RemoveEventBindings(qixvEventBindingList& list, const Rocket::Core::Element* element) noexcept
{
  for (auto it = list.m_entries.begin(); it != list.m_entries.end();) {
    if ((*it)->GetElement() == element) {
      (*it)->Detach();
      // Erasing frees the event name and listener pointer that Detach reads, hence the order. The
      // iterator returned is already the next entry, so only the other branch advances.
      it = list.m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

void ForgetEventBindings(qixvEventBindingList& list, const Rocket::Core::Element* element) noexcept
{
  list.m_entries.remove_if([element](const std::unique_ptr<qixvEventBinding>& b) { return b->GetElement() == element; });
}

void RemoveAllEventBindings(qixvEventBindingList& list) noexcept
{
  while (!list.m_entries.empty()) {
    list.m_entries.front()->Detach();
    list.m_entries.pop_front();
  }
}

void DestroyEventBindings(qixvEventBindingList& list) noexcept
{
  RemoveAllEventBindings(list);
}
