// Element: boxes, offsets and hit testing. The layout pass sets boxes and
// offsets; this file only reads them back.
#include "rocket/Core/Element.h"

#include "rocket/Core/ElementScroll.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Rocket::Core {

// Drops the boxes of the previous layout, so it has to come before the AddBox calls for the same
// element.
void Element::SetBox(const Box& box)
{
  boxes.assign(1, box);
  DirtySubtreeBounds();
}

void Element::AddBox(const Box& box)
{
  boxes.push_back(box);
  DirtySubtreeBounds();
}

// An index out of range gives the first box, so the list must hold at least one.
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
  DirtySubtreeBounds();
}

// Stops at the first element whose bounds are already dropped. That is enough because a kept
// element has its whole subtree kept, so nothing above a dropped one can still be kept.
void Element::DirtySubtreeBounds()
{
  for (Element* e = this; e != nullptr && e->subtree_bounds_kept; e = e->parent)
    e->subtree_bounds_kept = false;
}

// The corners are measured from this element's border box. False means that some displayed
// descendant is left out of them, so they do not cover the whole subtree.
bool Element::GetSubtreeBounds(Vector2f& top_left, Vector2f& bottom_right)
{
  if (!subtree_bounds_kept) UpdateSubtreeBounds();
  top_left = subtree_top_left;
  bottom_right = subtree_bottom_right;
  return subtree_moves_along;
}

void Element::UpdateSubtreeBounds()
{
  constexpr float kFar = std::numeric_limits<float>::max();
  // Starts inside out, so the first corner added sets both ends. If nothing is added, low stays
  // above high, which marks the bounds as empty.
  Vector2f low(kFar, kFar), high(-kFar, -kFar);
  auto add = [&](const Vector2f& corner, const Vector2f& far) {
    low.x = std::min(low.x, corner.x);
    low.y = std::min(low.y, corner.y);
    high.x = std::max(high.x, far.x);
    high.y = std::max(high.y, far.y);
  };
  for (const Box& box : boxes) {
    const Vector2f size = box.GetSize(Box::BORDER);
    if (size.x > 0 && size.y > 0) add(box.GetOffset(), box.GetOffset() + size);
  }
  bool moves_along = true;
  const Element* own_parent = GetOffsetParent();
  const Vector2f own_border = relative_offset + GetBox().GetPosition(Box::BORDER);
  // Every descendant's bounds are worked out, whatever is found: a kept
  // element has its whole subtree kept.
  for (Element* child : children) {
    Vector2f child_low, child_high;
    const bool child_moves = child->GetSubtreeBounds(child_low, child_high);
    const ComputedValues& v = child->GetComputedValues();
    // Tested only after the child's bounds were worked out; skipping the child earlier would leave
    // it unkept below a kept parent, and DirtySubtreeBounds would then stop too soon.
    if (v.display == Style::Display::None) continue;
    if (!child_moves || v.position != Style::Position::Static || !v.z_index_auto ||
        v.clip != Style::Clip::Auto) {
      moves_along = false;
      continue;
    }
    // The child's border box from this one's, as GetAbsoluteOffset places both.
    const Element* reference = child->GetOffsetParent();
    const Vector2f child_border = child->relative_offset + child->GetBox().GetPosition(Box::BORDER);
    // With this element as reference, only its scrolling has to be taken off. With a shared
    // reference and equal fixed flags, the reference's position and scrolling cancel out: own
    // border at (10, 20) and child border at (15, 50) give a shift of (5, 30).
    Vector2f shift;
    if (reference == this)
      shift = child_border - (child->offset_fixed ? Vector2f() : scroll_offset);
    else if (reference == own_parent && child->offset_fixed == offset_fixed)
      shift = child_border - own_border;
    else {
      moves_along = false;
      continue;
    }
    if (child_low.x <= child_high.x && child_low.y <= child_high.y)
      add(child_low + shift, child_high + shift);
  }
  subtree_top_left = low;
  subtree_bottom_right = high;
  subtree_moves_along = moves_along;
  subtree_bounds_kept = true;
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

// Climbs the chain of offset parents by recursion. With the reference's border at y 50, scrolled
// by 30, and a relative offset of 40, the result is 50 + 40 - 30 = 60 plus the position of the
// area. Without an offset parent the relative offset counts as absolute.
Vector2f Element::GetAbsoluteOffset(Box::Area area) const
{
  Vector2f position = relative_offset;
  if (const Element* reference = GetOffsetParent()) {
    position += reference->GetAbsoluteOffset(Box::BORDER);
    if (!offset_fixed) position -= reference->scroll_offset;
  }
  return position + GetBox().GetPosition(area);
}

// Saves the climb when the caller already knows the parent's absolute border position, which
// parent_border must be. If offsets are not measured from the parent, the full calculation is
// used.
Vector2f Element::GetAbsoluteBorderFrom(const Vector2f& parent_border) const
{
  if (parent == nullptr || offset_parent != parent) return GetAbsoluteOffset(Box::BORDER);
  Vector2f position = relative_offset + parent_border;
  if (!offset_fixed) position -= parent->scroll_offset;
  return position + GetBox().GetPosition(Box::BORDER);
}

void Element::SetScrollLeft(float scroll_left)
{
  const float room = std::max(0.0f, GetScrollWidth() - GetClientWidth());
  const float value = std::clamp(std::round(scroll_left), 0.0f, room);
  if (value == scroll_offset.x) return;
  scroll_offset.x = value;
  DirtySubtreeBounds();
  if (scroll != nullptr) scroll->FormatScrollbars();
  DispatchEvent("scroll", Dictionary());
}

// With a content height of 500 and a client height of 200 there is room for 300: 312.6 rounds to
// 313 and is cut to 300, and -5 becomes 0. An unchanged value returns early, so no event is sent.
void Element::SetScrollTop(float scroll_top)
{
  const float room = std::max(0.0f, GetScrollHeight() - GetClientHeight());
  const float value = std::clamp(std::round(scroll_top), 0.0f, room);
  if (value == scroll_offset.y) return;
  scroll_offset.y = value;
  // Descendants shift against this element's border box when it scrolls, so its kept bounds no
  // longer hold.
  DirtySubtreeBounds();
  if (scroll != nullptr) scroll->FormatScrollbars();
  // Sent last, when offset and scrollbars already agree, because listeners may read them or scroll
  // again.
  DispatchEvent("scroll", Dictionary());
}

float Element::GetScrollWidth() const
{
  return std::max(content_extent.x, GetClientWidth());
}

float Element::GetScrollHeight() const
{
  return std::max(content_extent.y, GetClientHeight());
}

void Element::ScrollIntoView(bool align_with_top)
{
  // Reaches from the first box's top to the bottom of the last, so an element with several boxes
  // counts in full.
  const float height = boxes.back().GetOffset().y + boxes.back().GetSize(Box::BORDER).y;
  // Works from the inside out. The offset is taken afresh for each scroller, because scrolling an
  // inner one has moved the element within the outer ones.
  for (Element* scroller = parent; scroller != nullptr; scroller = scroller->parent) {
    const ComputedValues& values = scroller->computed;
    const bool scroll_x = values.overflow_x != Style::Overflow::Visible;
    const bool scroll_y = values.overflow_y != Style::Overflow::Visible;
    if (!scroll_x && !scroll_y) continue;
    // Where the element's border box lies in the scroller's scrolled content.
    const Vector2f offset = GetAbsoluteOffset(Box::BORDER) -
                            scroller->GetAbsoluteOffset(Box::PADDING) + scroller->scroll_offset;
    Vector2f target = offset;
    // Aligns the bottom edges: with an offset of 170, a client height of 200 and an element 30
    // high, the target is 170 - (200 - 30) = 0. Targets out of range are cut by the setters.
    if (!align_with_top) target.y -= scroller->GetClientHeight() - height;
    if (scroll_x) scroller->SetScrollLeft(target.x);
    if (scroll_y) scroller->SetScrollTop(target.y);
  }
}

ElementScroll* Element::GetElementScroll()
{
  // Made on first request; until then the scroll setters find null and format no scrollbars.
  if (scroll == nullptr) scroll = std::make_unique<ElementScroll>(this);
  return scroll.get();
}

// Marks the element's own box as well as its contents; DirtyLayoutContent alone leaves the box
// flag as it was.
void Element::DirtyLayout()
{
  layout_box_dirty = true;
  DirtyLayoutContent();
}

void Element::DirtyLayoutContent()
{
  layout_dirty = true;
  geometry_dirty = true;
  // Stops at the first ancestor already marked, relying on everything above it being marked too.
  // Code that clears these flags has to keep that true.
  for (Element* up = parent; up != nullptr && !up->layout_descendant_dirty; up = up->parent)
    up->layout_descendant_dirty = true;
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
    // The left and top edges belong to the box, the right and bottom ones do not: a box at x 10
    // with width 20 takes 10 but not 30. Adjoining boxes therefore never share a point, and an
    // empty box contains none.
    if (point.x >= position.x && point.x < position.x + size.x && point.y >= position.y &&
        point.y < position.y + size.y)
      return true;
  }
  return false;
}

}  // namespace Rocket::Core
