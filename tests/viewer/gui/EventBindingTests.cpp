// The binding lists of GUI objects: what is attached is detached exactly
// once per element or all at once, the records are freed and the order of
// the others kept.
#include "foundation/qixException.h"
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/EventListener.h"
#include "viewer/gui/qixvEventBinding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rocket::Core::Element;

// Records the events a listener hears and how often it is attached and detached, so the tests can
// watch a binding list from the listener's side. Each test adds bindings to a list, removes them
// by element or all together, then checks the list's entries, the counters and what a dispatched
// event still reaches. The tests declare elements first, then listeners, then the list; locals die
// in reverse order, so the list can still detach from living objects.
class CountingListener final : public Rocket::Core::EventListener {
 public:
  void ProcessEvent(Rocket::Core::Event& event) override { heard.push_back(event.GetType()); }
  void OnAttach(Element*) override { ++attached; }
  void OnDetach(Element*) override { ++detached; }
  std::vector<std::string> heard;
  int attached = 0;
  int detached = 0;
};

// Elements that exist for the whole test.
struct Elements {
  // A new element starts with one reference, held here; the destructor gives it back instead of
  // calling delete.
  Elements() : a(new Element("div")), b(new Element("div")) {}
  ~Elements()
  {
    a->RemoveReference();
    b->RemoveReference();
  }
  Element* a;
  Element* b;
};

// Flattens the records to element and event pairs in list order, so a whole list can be compared
// with one expectation.
std::vector<std::pair<const Element*, std::string>> BindingEntries(const qixvEventBindingList& list)
{
  std::vector<std::pair<const Element*, std::string>> out;
  for (const auto& binding : list.GetEntries()) out.emplace_back(binding->GetElement(), binding->GetEvent());
  return out;
}

TEST(EventBindingTest, RemovingAnElementWithoutBindingsChangesNothing)
{
  Elements e;
  CountingListener listener;
  qixvEventBindingList list;
  AddEventBinding(list, e.a, "click", &listener, false);
  RemoveEventBindings(list, e.b);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(listener.detached, 0);
  // The binding must still work, not merely be counted.
  e.a->DispatchEvent("click", Rocket::Core::Dictionary());
  EXPECT_EQ(listener.heard.size(), 1u);
}

TEST(EventBindingTest, OneListenerBoundTwiceIsRemovedByOneCallAndBothRecordsGo)
{
  Elements e;
  CountingListener listener;
  qixvEventBindingList list;
  AddEventBinding(list, e.a, "click", &listener, false);
  AddEventBinding(list, e.a, "click", &listener, false);
  // The same listener, element and event are not merged: there are two registrations, and one
  // click is heard twice.
  EXPECT_EQ(listener.attached, 2);
  e.a->DispatchEvent("click", Rocket::Core::Dictionary());
  EXPECT_EQ(listener.heard.size(), 2u);

  RemoveEventBindings(list, e.a);
  EXPECT_TRUE(list.IsEmpty());
  // The first detach removed both registrations; the second found none.
  EXPECT_EQ(listener.detached, 2);
  e.a->DispatchEvent("click", Rocket::Core::Dictionary());
  EXPECT_EQ(listener.heard.size(), 2u);
}

TEST(EventBindingTest, InterleavedBindingsLoseOnlyTheElementsEntriesInOrder)
{
  Elements e;
  CountingListener one, two;
  qixvEventBindingList list;
  AddEventBinding(list, e.a, "click", &one, false);
  AddEventBinding(list, e.b, "click", &one, false);
  AddEventBinding(list, e.a, "change", &two, true);
  AddEventBinding(list, e.b, "drag", &two, false);
  AddEventBinding(list, e.a, "dblclick", &one, false);
  AddEventBinding(list, e.b, "change", &one, true);

  RemoveEventBindings(list, e.a);
  // What is left are the second, fourth and sixth bindings, in the order they were added.
  const std::vector<std::pair<const Element*, std::string>> expected = {
      {e.b, "click"}, {e.b, "drag"}, {e.b, "change"}};
  EXPECT_EQ(BindingEntries(list), expected);
  // The last entry was the only one on this element added with capture on, so the flag must have
  // stayed with its record.
  EXPECT_TRUE(list.GetEntries().back()->IsCapture());
  e.a->DispatchEvent("click", Rocket::Core::Dictionary());
  e.b->DispatchEvent("drag", Rocket::Core::Dictionary());
  // This listener is still bound to the other element, but for events that are not sent here; its
  // click binding on the first element is gone.
  EXPECT_TRUE(one.heard.empty());
  EXPECT_EQ(two.heard, std::vector<std::string>{"drag"});
}

TEST(EventBindingTest, RemoveAllEmptiesTheListWhichStaysUsable)
{
  Elements e;
  CountingListener listener;
  qixvEventBindingList list;
  // Clearing a list that never held anything is allowed.
  RemoveAllEventBindings(list);
  EXPECT_TRUE(list.IsEmpty());

  AddEventBinding(list, e.a, "click", &listener, false);
  AddEventBinding(list, e.b, "click", &listener, true);
  RemoveAllEventBindings(list);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(listener.detached, 2);

  AddEventBinding(list, e.b, "click", &listener, false);
  e.b->DispatchEvent("click", Rocket::Core::Dictionary());
  EXPECT_EQ(listener.heard.size(), 1u);
  DestroyEventBindings(list);
  EXPECT_TRUE(list.IsEmpty());
  // The counter runs through the whole test: two from the earlier removal plus one from destroying
  // the list's new binding.
  EXPECT_EQ(listener.detached, 3);
}

TEST(EventBindingTest, AListGoingAwayDetachesWhatIsLeftAndNullsAreRefused)
{
  Elements e;
  CountingListener listener;
  {
    // The inner scope ends the list while the element and listener live on, so the detach can be
    // counted afterwards.
    qixvEventBindingList list;
    AddEventBinding(list, e.a, "click", &listener, false);
    // A null element or listener throws and leaves no record behind, so the count stays at 1.
    EXPECT_THROW(AddEventBinding(list, nullptr, "click", &listener, false), qixViewException);
    EXPECT_THROW(AddEventBinding(list, e.a, "click", nullptr, false), qixViewException);
    EXPECT_EQ(list.GetCount(), 1u);
  }
  EXPECT_EQ(listener.detached, 1);
  // A registration left on the element would show up here as a heard click.
  e.a->DispatchEvent("click", Rocket::Core::Dictionary());
  EXPECT_TRUE(listener.heard.empty());
}

}  // namespace
