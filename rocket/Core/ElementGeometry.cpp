// Element: boxes, offsets and hit testing. The layout pass sets boxes and
// offsets; this file only reads them back.
#include "rocket/Core/Element.h"

namespace Rocket::Core {

void Element::SetBox(const Box& box)
{
  boxes.assign(1, box);
}

void Element::AddBox(const Box& box)
{
  boxes.push_back(box);
}

const Box& Element::GetBox(int index) const
{
  if (index < 0 || index >= static_cast<int>(boxes.size())) return boxes.front();
  return boxes[static_cast<size_t>(index)];
}

void Element::SetOffset(const Vector2f& offset, Element* new_offset_parent, bool fixed)
{
  relative_offset = offset;
  offset_parent = new_offset_parent;
  offset_fixed = fixed;
}

Element* Element::GetOffsetParent() const
{
  // The stored pointer is only trusted once it is found among the
  // ancestors: an element moved elsewhere may outlive its old offset parent.
  for (Element* e = parent; e != nullptr; e = e->parent)
    if (e == offset_parent) return e;
  return nullptr;
}

Vector2f Element::GetRelativeOffset(Box::Area area) const
{
  return relative_offset + GetBox().GetPosition(area);
}

Vector2f Element::GetAbsoluteOffset(Box::Area area) const
{
  Vector2f position = relative_offset;
  if (const Element* reference = GetOffsetParent())
    position += reference->GetAbsoluteOffset(Box::BORDER);
  return position + GetBox().GetPosition(area);
}

float Element::GetOffsetLeft() const
{
  return relative_offset.x;
}

float Element::GetOffsetTop() const
{
  return relative_offset.y;
}

float Element::GetOffsetWidth() const
{
  return GetBox().GetSize(Box::BORDER).x;
}

float Element::GetOffsetHeight() const
{
  return GetBox().GetSize(Box::BORDER).y;
}

float Element::GetClientLeft() const
{
  return GetBox().GetPosition(Box::PADDING).x;
}

float Element::GetClientTop() const
{
  return GetBox().GetPosition(Box::PADDING).y;
}

float Element::GetClientWidth() const
{
  return GetBox().GetSize(Box::PADDING).x;
}

float Element::GetClientHeight() const
{
  return GetBox().GetSize(Box::PADDING).y;
}

bool Element::IsPointWithinElement(const Vector2f& point) const
{
  const Vector2f origin = GetAbsoluteOffset(Box::BORDER);
  for (const Box& box : boxes) {
    const Vector2f position = origin + box.GetOffset();
    const Vector2f size = box.GetSize(Box::BORDER);
    if (point.x >= position.x && point.x < position.x + size.x && point.y >= position.y &&
        point.y < position.y + size.y)
      return true;
  }
  return false;
}

}  // namespace Rocket::Core
