#pragma once
// The filter box: the single-line text field at the head of a list window
// in which the user types a search text. The box creates the field, and on
// every change hands the typed text, lower-cased, to the window that owns it
// (qixvCustomWindowFilter), which decides what matches. A box without such
// an owner filters the list itself: each child of the list element is shown
// when the text of one of its descendants of the given classes contains the
// search text, hidden when none does, and left alone when it has no such
// descendant.
//
// Markup made in the element with id "head" of the root's document: a
// "div" with id "annotationFilterDiv" holding an "input" with id
// "annotationFilter", classes "text invertIme" and type "text".
//
// Lower-casing is by character (LowerCaseText), so letters beyond ASCII in
// UTF-8 stay whole; the own filtering searches the elements' text, not their
// markup, so tag and attribute names never match.
//
// Ownership: the box borrows the owner, the list element and the field,
// which belong to the document. Main thread only.
#include "foundation/qixString.h"
#include "rocket/Core/EventListener.h"

#include <vector>

namespace Rocket::Core {
class Element;
class Event;
}  // namespace Rocket::Core

class qixvCustomWindowFilter {
 public:
  virtual ~qixvCustomWindowFilter() = default;
  // The filter text, already lower-cased; whether anything matched (the box
  // does not use the answer).
  virtual bool ApplyFilter(const qixString& text) = 0;
};

class qixvFilterBox final : public Rocket::Core::EventListener {
 public:
  // The owner's filter, borrowed; null makes the box filter by itself.
  explicit qixvFilterBox(qixvCustomWindowFilter* filter);
  // Stops listening to the field while it exists.
  ~qixvFilterBox() override;
  qixvFilterBox(const qixvFilterBox&) = delete;
  qixvFilterBox& operator=(const qixvFilterBox&) = delete;

  // Builds the field once into "head" of the root's document; a second call
  // while the field is still there does nothing. Without a "head" element
  // nothing is built and false is returned.
  bool Create(Rocket::Core::Element* root, Rocket::Core::Element* container, const std::vector<qixString>& classNames);

  // The field's "change": filters by its current value.
  void ProcessEvent(Rocket::Core::Event& event) override;
  void OnAttach(Rocket::Core::Element*) override {}
  void OnDetach(Rocket::Core::Element*) override {}

  // The own filtering: shows or hides each child of the container by the
  // text of its descendants of the listed classes; true when one matched.
  // Nothing happens without a container.
  bool FilterChildren(const qixString& text, Rocket::Core::Element* container) const;

  Rocket::Core::Element* GetInput() const { return m_input; }

 private:
  qixvCustomWindowFilter* m_filter;
  Rocket::Core::Element* m_container = nullptr;
  Rocket::Core::Element* m_input = nullptr;
  std::vector<qixString> m_classNames;
};
