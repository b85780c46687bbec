// Context: drawing. Each document is a stacking context; inside one, the
// boxes stack as CSS 2.1 Appendix E orders them, simplified: descendants
// with a negative z-index, the element, its in-flow descendants in tree
// order, floats, positioned descendants and those with z-index 0 in tree
// order, then positive z-indices. A positioned box or float without a
// z-index is drawn as a whole at its place in that order.
#include "rocket/Core/Context.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementUtilities.h"
#include "rocket/Core/RenderInterface.h"

#include <algorithm>

namespace Rocket::Core {
namespace {

struct Layered {
  Element* element;
  float z;
  int kind;  // 0 float, 1 positioned or z-index 0
};

// The area the clipping ancestors leave visible, in context pixels; none
// while no ancestor clips.
struct ClipRect {
  bool active = false;
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Narrows the clip by an element that clips its content now, as the
// scissor region of its descendants does (ElementUtilities::GetClippingRegion).
ClipRect ClipOfChildren(Element* element, const ClipRect& clip)
{
  const ComputedValues& v = element->GetComputedValues();
  if (v.overflow_x == Style::Overflow::Visible && v.overflow_y == Style::Overflow::Visible)
    return clip;
  if (element->GetClientWidth() >= element->GetScrollWidth() &&
      element->GetClientHeight() >= element->GetScrollHeight() &&
      element->GetProperty("forceclip") == nullptr)
    return clip;
  const Vector2f position = element->GetAbsoluteOffset(Box::CONTENT);
  const Vector2f size = element->GetBox().GetSize(Box::CONTENT);
  ClipRect inner;
  inner.active = true;
  inner.left = position.x;
  inner.top = position.y;
  inner.right = position.x + size.x;
  inner.bottom = position.y + size.y;
  if (clip.active) {
    inner.left = std::max(inner.left, clip.left);
    inner.top = std::max(inner.top, clip.top);
    inner.right = std::min(inner.right, clip.right);
    inner.bottom = std::min(inner.bottom, clip.bottom);
  }
  return inner;
}

// Whether nothing of the element and its subtree can show inside the clip:
// every box lies outside it, and nothing below leaves the clip through its
// "clip" property, a position or a z-index of its own.
// `position` is the element's border box in context pixels.
bool OutsideClip(Element* element, const ClipRect& clip, const Vector2f& position)
{
  const ComputedValues& v = element->GetComputedValues();
  if (v.display == Style::Display::None) return true;
  if (v.clip != Style::Clip::Auto || v.position != Style::Position::Static || !v.z_index_auto)
    return false;
  // Usually the subtree moves with the element, and the rectangle around
  // it, kept between frames, answers at once.
  Vector2f low, high;
  if (element->GetSubtreeBounds(low, high))
    return !(position.x + low.x < clip.right && position.x + high.x > clip.left &&
             position.y + low.y < clip.bottom && position.y + high.y > clip.top);
  for (int b = 0; b < element->GetNumBoxes(); ++b) {
    const Box& box = element->GetBox(b);
    const Vector2f corner = position + box.GetOffset();
    const Vector2f size = box.GetSize(Box::BORDER);
    if (corner.x < clip.right && corner.x + size.x > clip.left && corner.y < clip.bottom &&
        corner.y + size.y > clip.top)
      return false;
  }
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) {
    Element* child = element->GetChild(i);
    if (!OutsideClip(child, clip, child->GetAbsoluteBorderFrom(position))) return false;
  }
  return true;
}

void Collect(Element* element, const ClipRect& clip, std::vector<Element*>& flow,
             std::vector<Layered>& layered)
{
  const ClipRect inner = ClipOfChildren(element, clip);
  const Vector2f origin = inner.active ? element->GetAbsoluteOffset(Box::BORDER) : Vector2f();
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) {
    Element* child = element->GetChild(i);
    const ComputedValues& v = child->GetComputedValues();
    if (v.display == Style::Display::None) continue;
    if (!v.z_index_auto) {
      layered.push_back({child, v.z_index, 1});
    } else if (v.position != Style::Position::Static) {
      layered.push_back({child, 0, 1});
    } else if (inner.active && OutsideClip(child, inner, child->GetAbsoluteBorderFrom(origin))) {
      // Rows scrolled out of view cost no drawing.
      continue;
    } else if (v.float_ != Style::Float::None) {
      layered.push_back({child, 0, 0});
    } else {
      flow.push_back(child);
      Collect(child, inner, flow, layered);
    }
  }
}

void Paint(Element* element, RenderInterface* render_interface)
{
  if (element->GetComputedValues().visibility != Style::Visibility::Visible) return;
  ElementUtilities::ApplyClippingRegion(element, render_interface);
  element->OnRender();
}

float ZOf(const Element* element)
{
  const ComputedValues& v = element->GetComputedValues();
  return v.z_index_auto ? 0.0f : v.z_index;
}

}  // namespace

void Context::StackingOrder(Element* element, std::vector<Element*>& out)
{
  std::vector<Element*> flow;
  std::vector<Layered> layered;
  // A layered element starts its own walk: what clips it is left to its
  // scissor region, and its subtree is never skipped as a whole.
  Collect(element, ClipRect(), flow, layered);
  std::stable_sort(layered.begin(), layered.end(), [](const Layered& a, const Layered& b) {
    return a.z != b.z ? a.z < b.z : a.kind < b.kind;
  });
  auto it = layered.begin();
  for (; it != layered.end() && it->z < 0; ++it) StackingOrder(it->element, out);
  out.push_back(element);
  out.insert(out.end(), flow.begin(), flow.end());
  for (; it != layered.end(); ++it) StackingOrder(it->element, out);
}

std::vector<Element*> Context::DocumentsInOrder() const
{
  std::vector<Element*> documents(root->children.begin(), root->children.end());
  std::stable_sort(documents.begin(), documents.end(),
                   [](const Element* a, const Element* b) { return ZOf(a) < ZOf(b); });
  return documents;
}

bool Context::Render(int layer)
{
  if (render_interface == nullptr) return false;
  ScopedReference keep(this);
  std::vector<Element*> painted;
  for (Element* document : DocumentsInOrder()) {
    if (document->GetComputedValues().display == Style::Display::None) continue;
    const bool below = ZOf(document) < 0;
    if ((layer == 1 && !below) || (layer == 2 && below)) continue;
    StackingOrder(document, painted);
  }
  // What the pointer carries is drawn over everything.
  if (cursor_proxy != nullptr && layer != 1 && drag_clone != nullptr) {
    cursor_proxy->SetOffset(Vector2f(static_cast<float>(mouse_position.x),
                                     static_cast<float>(mouse_position.y)),
                            nullptr);
    StackingOrder(cursor_proxy, painted);
  }
  // Painting may run element code; keep what is painted alive meanwhile.
  for (Element* e : painted) e->AddReference();
  for (Element* e : painted) Paint(e, render_interface);
  for (Element* e : painted) e->RemoveReference();
  render_interface->EnableScissorRegion(false);
  return true;
}

}  // namespace Rocket::Core
