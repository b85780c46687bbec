#pragma once
// Records of the event listeners that a GUI object attached to elements of
// its documents, so that it can detach exactly those again: the listeners of
// one element when that element is rebuilt or removed, or all of them when
// the object goes away.
//
// Ownership: a list owns its binding records, never the elements or the
// listeners. The elements of a list's bindings must exist whenever their
// bindings are removed, because removal calls into the element: owners
// remove the bindings of an element before they release that element or its
// document. The list's destructor removes whatever is left, so an owner
// that destroys its list while its documents are alive detaches everything.
//
// Removal never fails: the removing operations are noexcept, so a throw
// from the UI library during a removal ends the program.
//
// Main thread only, like the UI library.
#include "foundation/qixString.h"

#include <cstddef>
#include <list>
#include <memory>

namespace Rocket::Core {
class Element;
class EventListener;
}  // namespace Rocket::Core

// One attachment of a listener to an element's event in one phase.
// Building it attaches the listener (the element's AddEventListener).
class qixvEventBinding final {
 public:
  // Throws qixViewException 8 for a null element or listener (nothing is
  // attached then).
  qixvEventBinding(Rocket::Core::Element* element, const qixString& event,
                   Rocket::Core::EventListener* listener, bool capture);
  qixvEventBinding(const qixvEventBinding&) = delete;
  qixvEventBinding& operator=(const qixvEventBinding&) = delete;

  // Removes every registration of the listener for the event and phase from
  // the element (the element tells the listener once per registration).
  void Detach() const noexcept;

  Rocket::Core::Element* GetElement() const { return m_element; }
  const qixString& GetEvent() const { return m_event; }
  Rocket::Core::EventListener* GetListener() const { return m_listener; }
  bool IsCapture() const { return m_capture; }

 private:
  Rocket::Core::Element* m_element;
  qixString m_event;
  Rocket::Core::EventListener* m_listener;
  bool m_capture;
};

// The bindings of one owner, in the order they were added.
class qixvEventBindingList final {
 public:
  qixvEventBindingList() = default;
  // Detaches and frees every binding left (DestroyEventBindings).
  ~qixvEventBindingList();
  qixvEventBindingList(const qixvEventBindingList&) = delete;
  qixvEventBindingList& operator=(const qixvEventBindingList&) = delete;

  std::size_t GetCount() const { return m_entries.size(); }
  bool IsEmpty() const { return m_entries.empty(); }
  // The bindings from first to last (for inspection).
  const std::list<std::unique_ptr<qixvEventBinding>>& GetEntries() const { return m_entries; }

 private:
  friend void AddEventBinding(qixvEventBindingList&, Rocket::Core::Element*, const qixString&,
                              Rocket::Core::EventListener*, bool);
  friend void RemoveEventBindings(qixvEventBindingList&, const Rocket::Core::Element*) noexcept;
  friend void RemoveAllEventBindings(qixvEventBindingList&) noexcept;
  friend void ForgetEventBindings(qixvEventBindingList&, const Rocket::Core::Element*) noexcept;

  std::list<std::unique_ptr<qixvEventBinding>> m_entries;
};

// Attaches the listener and appends its record at the end of the list.
// Throws qixViewException 8 for a null element or listener, and
// std::length_error "list too long" when the list is full; the list is
// unchanged and nothing is attached then.
void AddEventBinding(qixvEventBindingList& list, Rocket::Core::Element* element, const qixString& event,
                     Rocket::Core::EventListener* listener, bool capture);
// Detaches and frees every binding of the element, first to last; the
// bindings of other elements keep their places. A listener bound twice to
// the same event of the element loses both registrations at the first
// detach; the second finds none and its record is still freed.
void RemoveEventBindings(qixvEventBindingList& list, const Rocket::Core::Element* element) noexcept;
// Detaches and frees the first binding until the list is empty. The list
// stays usable.
void RemoveAllEventBindings(qixvEventBindingList& list) noexcept;
// Frees every record of the element without calling into it: for an
// element that the UI library is destroying, whose registrations have ended
// with it (the detach notices of the element's destructor).
void ForgetEventBindings(qixvEventBindingList& list, const Rocket::Core::Element* element) noexcept;
// RemoveAllEventBindings; the list's own storage goes with its owner.
void DestroyEventBindings(qixvEventBindingList& list) noexcept;
