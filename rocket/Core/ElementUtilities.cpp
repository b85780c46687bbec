#include "rocket/Core/ElementUtilities.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Factory.h"

#include <deque>
#include <functional>

namespace Rocket::Core {
namespace {

// Pre-order walk over DOM descendants with an explicit stack.
void CollectDescendants(ElementList& out, Element* root,
                        const std::function<bool(const Element&)>& match)
{
  if (root == nullptr) return;
  std::vector<Element*> stack;
  for (int i = root->GetNumChildren(); i-- > 0;) stack.push_back(root->GetChild(i));
  while (!stack.empty()) {
    Element* element = stack.back();
    stack.pop_back();
    if (match(*element)) out.push_back(element);
    for (int i = element->GetNumChildren(); i-- > 0;) stack.push_back(element->GetChild(i));
  }
}

}  // namespace

Element* ElementUtilities::GetElement(Element* root, const String& id)
{
  if (root == nullptr) return nullptr;
  std::deque<Element*> queue{root};
  while (!queue.empty()) {
    Element* element = queue.front();
    queue.pop_front();
    if (element->GetId() == id) return element;
    const int n = element->GetNumChildren();
    for (int i = 0; i < n; ++i) queue.push_back(element->GetChild(i));
  }
  return nullptr;
}

void ElementUtilities::GetElementsByTagName(ElementList& elements, Element* root,
                                            const String& tag)
{
  CollectDescendants(elements, root, [&](const Element& e) { return e.GetTagName() == tag; });
}

void ElementUtilities::GetElementsByClassName(ElementList& elements, Element* root,
                                              const String& class_name)
{
  CollectDescendants(elements, root,
                     [&](const Element& e) { return e.IsClassSet(class_name); });
}

void ElementUtilities::BindEventAttributes(Element* element)
{
  if (element == nullptr) return;
  // Copy first: a listener instancer may change the attributes.
  std::vector<std::pair<String, String>> bindings;
  for (const auto& [name, value] : element->GetAttributes()) {
    if (name.size() > 2 && name.compare(0, 2, "on") == 0)
      bindings.emplace_back(name.substr(2), value.Get<String>());
  }
  for (const auto& [event, value] : bindings) {
    if (EventListener* listener = Factory::InstanceEventListener(value, element))
      element->AddEventListener(event, listener, false);
  }
}

}  // namespace Rocket::Core
