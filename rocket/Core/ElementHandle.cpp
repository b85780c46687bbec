/*
 * Turns drag events on the handle into style changes on its targets. ProcessEvent looks the
 * targets up when first needed and, on "dragstart", stores the mouse position with the targets'
 * offsets and size. Later "drag" events go to DragTo, which adds the whole mouse travel to those
 * stored values, so rounding does not build up from one event to the next.
 */
#include "rocket/Core/ElementHandle.h"

#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Rocket::Core {
namespace {

String Pixels(float value)
{
  // The cast drops the fraction: 12.9 gives "12px".
  return std::to_string(static_cast<int>(value)) + "px";
}

// A "min-"/"max-" constraint in pixels; 0 (min) or FLT_MAX (max) when unset.
float Constraint(Element* element, const char* name, bool maximum)
{
  const Property* p = element->GetProperty(name);
  if (p == nullptr || p->unit == Property::KEYWORD) return maximum ? FLT_MAX : 0;
  const float value = element->ResolveProperty(name, 1);
  if (maximum) return value > 0 ? value : FLT_MAX;
  return value;
}

}  // namespace

ElementHandle::ElementHandle(const String& element_tag) : Element(element_tag) {}

ElementHandle::~ElementHandle() = default;

void ElementHandle::OnAttributeChange(const AttributeNameList& changed)
{
  Element::OnAttributeChange(changed);
  // Either attribute discards both pointers, and clearing the flag makes FindTargets look the ids
  // up again.
  if (changed.count("move_target") || changed.count("size_target")) {
    initialised = false;
    move_target = size_target = nullptr;
  }
}

void ElementHandle::FindTargets()
{
  // Without a document the flag stays false and a later event searches again. Once the search has
  // run, an id that was not found stays null until a target attribute changes.
  if (initialised || GetOwnerDocument() == nullptr) return;
  const String move_id = GetAttribute<String>("move_target", String());
  const String size_id = GetAttribute<String>("size_target", String());
  move_target = move_id.empty() ? nullptr : GetElementById(move_id);
  size_target = size_id.empty() ? nullptr : GetElementById(size_id);
  initialised = true;
}

void ElementHandle::ProcessEvent(Event& event)
{
  Element::ProcessEvent(event);
  // Events whose target is a child of the handle end here.
  if (event.GetTargetElement() != this) return;
  FindTargets();
  // Targets that have left the document since are forgotten.
  ElementDocument* document = GetOwnerDocument();
  if (move_target != nullptr && (document == nullptr || !document->Contains(move_target)))
    move_target = nullptr;
  if (size_target != nullptr && (document == nullptr || !document->Contains(size_target)))
    size_target = nullptr;

  const int mouse_x = event.GetParameter<int>("mouse_x", 0);
  const int mouse_y = event.GetParameter<int>("mouse_y", 0);
  if (event == "dragstart") {
    drag_start = Vector2i(mouse_x, mouse_y);
    if (move_target != nullptr)
      move_start = Vector2f(move_target->GetOffsetLeft(), move_target->GetOffsetTop());
    if (size_target != nullptr) {
      const String& id = GetId();
      // A single letter serves both tests: "sizel" makes first and second 'l', which matches only
      // the left edge. A bare "size" is too short and takes the other branch.
      if (id.size() > 4 && id.compare(0, 4, "size") == 0) {
        const char first = id[4];
        const char second = id.size() > 5 ? id[5] : first;
        edge_top = first == 't';
        edge_bottom = first == 'b';
        edge_left = second == 'l';
        edge_right = second == 'r';
      } else {
        edge_top = edge_left = false;
        edge_right = edge_bottom = true;
      }
      size_start = size_target->GetBox().GetSize(Box::CONTENT);
      size_offset = Vector2f(size_target->GetOffsetLeft(), size_target->GetOffsetTop());
    }
  } else if (event == "drag") {
    DragTo(mouse_x, mouse_y);
  }
}

void ElementHandle::DragTo(int mouse_x, int mouse_y)
{
  const float dx = static_cast<float>(mouse_x - drag_start.x);
  const float dy = static_cast<float>(mouse_y - drag_start.y);
  // Handlers of "handledrag" run before this method returns and may drop other references to the
  // handle, so one is held to the end.
  ScopedReference keep(this);
  if (move_target != nullptr) {
    // The document stays inside the context.
    Context* context = GetContext();
    ElementDocument* document = GetOwnerDocument();
    float limit_x = FLT_MAX, limit_y = FLT_MAX;
    if (context != nullptr && document != nullptr) {
      limit_x = static_cast<float>(context->GetDimensions().x) - document->GetOffsetWidth();
      limit_y = static_cast<float>(context->GetDimensions().y) - document->GetOffsetHeight();
    }
    // With a context 800 wide, a document 300 wide, a start of 450 and a travel of 100, limit_x is
    // 500 and 550 becomes "500px".
    move_target->SetProperty("left", Pixels(std::min(limit_x, std::max(0.0f, move_start.x + dx))));
    move_target->SetProperty("top", Pixels(std::min(limit_y, std::max(1.0f, move_start.y + dy))));
  }
  if (size_target != nullptr) {
    // Auto margins keep their present size while the box changes.
    static const char* const kMargins[] = {"margin-top", "margin-right", "margin-bottom",
                                           "margin-left"};
    // The names must stay in the order of Box::Edge, since the index is cast to an edge.
    for (int i = 0; i < 4; ++i) {
      const Property* margin = size_target->GetProperty(kMargins[i]);
      if (margin != nullptr && margin->unit == Property::KEYWORD)
        size_target->SetProperty(
            kMargins[i], Pixels(size_target->GetBox().GetEdge(Box::MARGIN, static_cast<Box::Edge>(i))));
    }
    if (edge_right)
      size_target->SetProperty("width", Pixels(std::max(0.0f, std::trunc(size_start.x + dx))));
    if (edge_bottom)
      size_target->SetProperty("height", Pixels(std::max(0.0f, std::trunc(size_start.y + dy))));
    // A left or top edge moves the box and keeps the opposite edge still.
    auto near_edge = [&](float start, float length, float delta, const char* position,
                         const char* size, const char* min_name, const char* max_name) {
      // For a start of 100, a length of 200 and a delta of 30, the far edge stays at 300:
      // new_start is 130 and new_length 170.
      float new_start = std::trunc(std::max(0.0f, start + delta));
      float new_length = start + length - new_start;
      const float min = Constraint(size_target, min_name, false);
      const float max = Constraint(size_target, max_name, true);
      // Too short, so the start is measured back from the far edge. With a minimum of 180 in that
      // example, the start becomes 120 and the length 180.
      if (min != 0 && new_length < min) {
        new_start = std::trunc(start + length - min);
        new_length = min;
      }
      // When the length reaches the maximum nothing is written, and the box keeps the place and
      // size it had.
      if (max > new_length) {
        size_target->SetProperty(position, Pixels(new_start));
        size_target->SetProperty(size, Pixels(std::max(0.0f, new_length)));
      }
    };
    if (edge_left)
      near_edge(size_offset.x, size_start.x, dx, "left", "width", "min-width", "max-width");
    if (edge_top)
      near_edge(size_offset.y, size_start.y, dy, "top", "height", "min-height", "max-height");
  }
  // The travel is reported as the mouse made it, even where a limit stopped a target.
  Dictionary parameters;
  parameters.Set("handle_x", static_cast<int>(dx));
  parameters.Set("handle_y", static_cast<int>(dy));
  DispatchEvent("handledrag", parameters);
}

}  // namespace Rocket::Core
