/*
 * Searches element trees without recursion, turns "on..." attributes into listeners and works out
 * scissor regions. The two list searches share one pre-order walk and append to the caller's list,
 * while the id search goes level by level and stops at the first match. Clipping walks from an
 * element's parent up to the root, intersecting boxes while a count of clippers still to be
 * skipped is carried along.
 */
#include "rocket/Core/ElementUtilities.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/RenderInterface.h"

#include <algorithm>
#include <cmath>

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
  // Children are pushed last to first so that the first is popped first. With children A (holding
  // B and C) and D, the stack yields A, B, C, D.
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
  // The queue makes a shallow element win over a deeper one with the same id, even if the deeper
  // one comes earlier in the document.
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
    // "onclick" becomes "click"; a bare "on" is passed over, as it would leave an empty event
    // name.
    if (name.size() > 2 && name.compare(0, 2, "on") == 0)
      bindings.emplace_back(name.substr(2), value.Get<String>());
  }
  for (const auto& [event, value] : bindings) {
    // Passing false registers for the bubble phase, so the listener hears events sent to the
    // element itself and to its descendants. No instancer or a null listener binds nothing.
    if (EventListener* listener = Factory::InstanceEventListener(value, element))
      element->AddEventListener(event, listener, false);
  }
}

namespace {

bool ClipsContent(const ComputedValues& v)
{
  return v.overflow_x != Style::Overflow::Visible || v.overflow_y != Style::Overflow::Visible;
}

// How many clipping ancestors an element ignores; -1 for all.
int IgnoredClips(const ComputedValues& v)
{
  if (v.clip == Style::Clip::None) return -1;
  // A negative depth is raised to 0; passed on as it is, it would be taken for "all".
  return v.clip == Style::Clip::Number ? std::max(0, v.clip_depth) : 0;
}

}  // namespace

bool ElementUtilities::GetClippingRegion(Vector2i& origin, Vector2i& size, Element* element)
{
  origin = Vector2i(-1, -1);
  size = Vector2i(-1, -1);
  // The element is dereferenced at once, so it must not be null.
  int ignored = IgnoredClips(element->GetComputedValues());
  if (ignored < 0) return false;
  bool clipped = false;
  float left = 0, top = 0, right = 0, bottom = 0;
  for (Element* clipper = element->GetParentNode(); clipper != nullptr;
       clipper = clipper->GetParentNode()) {
    const ComputedValues& v = clipper->GetComputedValues();
    const bool clips = ClipsContent(v);
    if (ignored == 0 && clips &&
        (clipper->GetClientWidth() < clipper->GetScrollWidth() ||
         clipper->GetClientHeight() < clipper->GetScrollHeight() ||
         clipper->GetProperty("forceclip") != nullptr)) {
      const Vector2f position = clipper->GetAbsoluteOffset(Box::CONTENT);
      const Vector2f extent = clipper->GetBox().GetSize(Box::CONTENT);
      // The first clipper sets the region and later ones shrink it. Intersecting with the initial
      // zeros instead would leave nothing visible.
      if (!clipped) {
        left = position.x;
        top = position.y;
        right = position.x + extent.x;
        bottom = position.y + extent.y;
        clipped = true;
      } else {
        left = std::max(left, position.x);
        top = std::max(top, position.y);
        right = std::min(right, position.x + extent.x);
        bottom = std::min(bottom, position.y + extent.y);
      }
    }
    // A skipped clipper uses up one count even if its content does not overflow. With a count of
    // 1, a parent with "overflow: hidden" is passed over and the grandparent is the first that can
    // clip.
    if (ignored > 0 && clips) --ignored;
    // An ancestor's own "clip" also governs what lies above it, after its own box has been
    // applied. "none" ends the walk; otherwise the larger count wins, so 1 left over and 2 here
    // gives 2.
    const int own = IgnoredClips(v);
    if (own < 0) break;
    ignored = std::max(ignored, own);
  }
  if (!clipped) return false;
  origin = Vector2i(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
  // Boxes that do not meet give a negative extent, such as left 100 and right 80. It becomes 0 and
  // the result is still true: everything is clipped, as opposed to nothing.
  size = Vector2i(std::max(0, static_cast<int>(std::lround(right - left))),
                  std::max(0, static_cast<int>(std::lround(bottom - top))));
  return true;
}

void ElementUtilities::ApplyClippingRegion(Element* element, RenderInterface* render_interface)
{
  if (render_interface == nullptr) return;
  Vector2i origin, size;
  if (GetClippingRegion(origin, size, element)) {
    render_interface->EnableScissorRegion(true);
    render_interface->SetScissorRegion(origin.x, origin.y, size.x, size.y);
  } else {
    render_interface->EnableScissorRegion(false);
  }
}

}  // namespace Rocket::Core
