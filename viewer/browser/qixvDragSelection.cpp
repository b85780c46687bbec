#include "viewer/browser/qixvDragSelection.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"

#include <algorithm>
#include <cstdlib>

using Rocket::Core::Element;

namespace {

void SetPixels(Element* element, const char* property, std::int32_t value)
{
  element->SetProperty(property, std::to_string(value) + "px");
}

}  // namespace

qixvDragPoint qixvDragSelection::ToContent(const qixvDragPoint& mouse) const
{
  if (ScrollParent == nullptr) return mouse;
  const Rocket::Core::Vector2f origin = ScrollParent->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  return {mouse.x - static_cast<std::int32_t>(origin.x - ScrollParent->GetScrollLeft()),
          mouse.y - static_cast<std::int32_t>(origin.y - ScrollParent->GetScrollTop())};
}

qixvDragRect qixvDragSelection::Normalised() const
{
  qixvDragRect rect;
  rect.left = std::min(StartPoint.x, CurrentPoint.x);
  rect.top = std::min(StartPoint.y, CurrentPoint.y);
  rect.right = rect.left + std::abs(StartPoint.x - CurrentPoint.x);
  rect.bottom = rect.top + std::abs(StartPoint.y - CurrentPoint.y);
  return rect;
}

void qixvDragSelection::Clamp(qixvDragRect& rect) const
{
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  if (ScrollParent == nullptr) return;
  const auto width = static_cast<std::int32_t>(std::max(ScrollParent->GetScrollWidth(), ScrollParent->GetClientWidth()));
  const auto height =
      static_cast<std::int32_t>(std::max(ScrollParent->GetScrollHeight(), ScrollParent->GetClientHeight()) - 5);
  rect.right = std::min(rect.right, width);
  rect.bottom = std::min(rect.bottom, height);
}

void qixvDragSelection::Start(const qixvDragPoint& mouse)
{
  if (Rect == nullptr) return;
  ScrollParent = Rect->GetParentNode();
  Active = true;
  StartPoint = CurrentPoint = ToContent(mouse);
  Rect->SetProperty("display", "block");
  SetPixels(Rect, "left", StartPoint.x);
  SetPixels(Rect, "top", StartPoint.y);
  SetPixels(Rect, "width", 0);
  SetPixels(Rect, "height", 0);
  Drawn = Normalised();
  Clamp(Drawn);
}

void qixvDragSelection::Hide()
{
  Active = false;
  if (Rect != nullptr) Rect->SetProperty("display", "none");
}

bool qixvDragSelection::Overlaps(Element* element, const qixvDragRect& rect) const
{
  if (ScrollParent == nullptr) return false;
  const Rocket::Core::Vector2f origin = ScrollParent->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const Rocket::Core::Vector2f at = element->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const float left = at.x - origin.x + ScrollParent->GetScrollLeft();
  const float top = at.y - origin.y + ScrollParent->GetScrollTop();
  const float right = left + element->GetOffsetWidth();
  const float bottom = top + element->GetOffsetHeight();
  return left <= static_cast<float>(rect.right) && right >= static_cast<float>(rect.left) &&
         top <= static_cast<float>(rect.bottom) && bottom >= static_cast<float>(rect.top);
}

bool qixvDragSelection::Update(std::vector<Element*>* entries)
{
  Latest = Normalised();
  Clamp(Latest);
  if (std::abs(Latest.left - Drawn.left) <= 4 && std::abs(Latest.top - Drawn.top) <= 4 &&
      std::abs(Latest.right - Drawn.right) <= 4 && std::abs(Latest.bottom - Drawn.bottom) <= 4)
    return false;
  Drawn = Latest;
  if (Rect != nullptr) {
    Rocket::Core::ElementDocument* document = Rect->GetOwnerDocument();
    if (document != nullptr) document->LockLayout(true);
    SetPixels(Rect, "left", Drawn.left);
    SetPixels(Rect, "top", Drawn.top);
    SetPixels(Rect, "width", Drawn.right - Drawn.left);
    SetPixels(Rect, "height", Drawn.bottom - Drawn.top);
    if (document != nullptr) document->LockLayout(false);
  }
  if (entries == nullptr || EntryContainer == nullptr) return true;
  for (int i = 0; i < EntryContainer->GetNumChildren(); ++i) {
    Element* child = EntryContainer->GetChild(i);
    if (child->IsClassSet("bdentry") && Overlaps(child, Drawn)) entries->push_back(child);
  }
  return true;
}

void qixvDragSelection::Tick(const qixvDragPoint& mouse)
{
  if (!Active || Rect == nullptr || ScrollParent == nullptr) return;
  CurrentPoint = ToContent(mouse);
  const float scrollTop = ScrollParent->GetScrollTop();
  const auto top = static_cast<std::int32_t>(scrollTop);
  const auto bottom = static_cast<std::int32_t>(scrollTop + ScrollParent->GetBox().GetSize().y);
  if (CurrentPoint.y > bottom) {
    ScrollParent->SetScrollTop(scrollTop + static_cast<float>(std::min(CurrentPoint.y - bottom, 20)));
  } else if (CurrentPoint.y >= top - 5) {
    return;
  } else {
    ScrollParent->SetScrollTop(scrollTop + static_cast<float>(std::max(CurrentPoint.y - top, -20)));
  }
  Update(nullptr);
}
