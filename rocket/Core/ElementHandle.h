#pragma once
// The "handle" element: dragging it moves one element and/or sizes another.
//
// Attributes "move_target" and "size_target" name the targets by id (see
// Element::GetElementById; "#document" is the usual move target). On a
// drag the move target's "left" and "top" follow the mouse, kept inside the
// context: left from 0, top from 1, and the handle's document never past
// the right or bottom edge. The size target's edges follow the mouse too:
// which edges is chosen by the handle's id: "size" followed by "t" or "b"
// and/or "l" or "r" ("sizebr" the bottom-right corner, "sizel" the left
// edge); any other id sizes the right and bottom edges. A left or top edge
// moves the target's "left" or "top" and keeps the opposite edge in place,
// honouring "min-width"/"max-width" ("min-height"/"max-height"). All
// lengths are set in whole pixels. After each move the handle sends
// "handledrag" with "handle_x" and "handle_y", the mouse travel so far.
// Main thread only.
#include "rocket/Core/Element.h"

namespace Rocket::Core {

class ElementHandle : public Element {
 public:
  explicit ElementHandle(const String& tag);
  ~ElementHandle() override;

 protected:
  void OnAttributeChange(const AttributeNameList& changed_attributes) override;
  void ProcessEvent(Event& event) override;

 private:
  void FindTargets();
  void DragTo(int mouse_x, int mouse_y);

  bool initialised = false;
  Element* move_target = nullptr;  // found by id; checked to be in the document before use
  Element* size_target = nullptr;
  Vector2i drag_start;
  Vector2f move_start;   // the move target's offset when the drag began
  Vector2f size_start;   // the size target's content size then
  Vector2f size_offset;  // and its offset
  bool edge_top = false, edge_left = false, edge_right = true, edge_bottom = true;
};

}  // namespace Rocket::Core
