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

void Collect(Element* element, std::vector<Element*>& flow, std::vector<Layered>& layered)
{
  const int n = element->GetNumChildren(true);
  for (int i = 0; i < n; ++i) {
    Element* child = element->GetChild(i);
    const ComputedValues& v = child->GetComputedValues();
    if (v.display == Style::Display::None) continue;
    if (!v.z_index_auto) {
      layered.push_back({child, v.z_index, 1});
    } else if (v.position != Style::Position::Static) {
      layered.push_back({child, 0, 1});
    } else if (v.float_ != Style::Float::None) {
      layered.push_back({child, 0, 0});
    } else {
      flow.push_back(child);
      Collect(child, flow, layered);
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
  Collect(element, flow, layered);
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
