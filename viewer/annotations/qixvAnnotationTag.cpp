#include "viewer/annotations/qixvAnnotationTag.h"

#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/ElementUtilities.h"
#include "rocket/Core/Factory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Pixels(std::int32_t value)
{
  return std::to_string(value) + "px";
}

}  // namespace

qixvAnnotationTag::qixvAnnotationTag(Rocket::Core::Element* parent, const qixString& text)
    : m_parent(parent), m_text(text)
{
}

qixvAnnotationTag::~qixvAnnotationTag()
{
  if (m_parent == nullptr)
    return;
  Rocket::Core::Element* element = FindElement();
  if (element != nullptr && element->GetParentNode() != nullptr)
    element->GetParentNode()->RemoveChild(element);
}

qixString qixvAnnotationTag::GetId() const
{
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(this));
  return text;
}

Rocket::Core::Element* qixvAnnotationTag::FindElement() const
{
  return m_parent != nullptr ? m_parent->GetElementById(GetId()) : nullptr;
}

void qixvAnnotationTag::Create()
{
  if (m_parent == nullptr)
    return;
  Rocket::Core::Element* element =
      Rocket::Core::Factory::InstanceElement(m_parent, "*", "div", Rocket::Core::XMLAttributes());
  if (element == nullptr)
    return;
  element->SetClass("annotationTag", true);
  element->SetProperty("display", "block");
  element->SetInnerRML("<span id='tagtext'>" + EscapeXmlText(m_text) + "</span>");
  element->SetId(GetId());
  m_parent->AppendChild(element);
  m_element = element;
  // The text's width needs its layout now, once, rather than every frame.
  Rocket::Core::ElementDocument* document = element->GetOwnerDocument();
  if (document != nullptr)
    document->UpdateLayout();
  // The tag's own "tagtext": every tag of the document has one, and a look
  // up by id from the element would search the whole document and find the
  // first tag's text.
  if (Rocket::Core::Element* text = Rocket::Core::ElementUtilities::GetElement(element, "tagtext")) {
    element->SetProperty("width", Pixels(static_cast<std::int32_t>(text->GetOffsetWidth()) + 1));
    // Placed in this same frame, the tag must already have the size it
    // keeps, or it would stand a pixel off the pane's edge until the next.
    if (document != nullptr)
      document->UpdateLayout();
  }
  element->RemoveReference();
}

void qixvAnnotationTag::Place(std::int32_t x, std::int32_t y, std::int32_t side)
{
  Rocket::Core::Element* element = FindElement();
  if (element == nullptr) {
    Create();
    element = FindElement();
    if (element == nullptr)
      return;
  }
  m_element = element;
  const float w = element->GetOffsetWidth();
  const float h = element->GetOffsetHeight();
  const bool left = side == 1 || side == 3;
  const bool above = side == 2 || side == 3;
  // The pane's room (the parent's padding box, which holds the absolutely
  // placed tags); none before the parent's first layout.
  const float roomWidth = m_parent->GetClientWidth();
  const float roomHeight = m_parent->GetClientHeight();
  element->SetProperty("left", Pixels(PlaceOnAxis(x, w, left, roomWidth)));
  element->SetProperty("top", Pixels(PlaceOnAxis(y, h, above, roomHeight)));
}

std::int32_t qixvAnnotationTag::PlaceOnAxis(std::int32_t anchor, float size, bool before, float room)
{
  const std::int64_t extent = static_cast<std::int64_t>(std::trunc(size - 3.0f));
  const std::int64_t after = static_cast<std::int64_t>(anchor) + 2;
  const std::int64_t ahead = static_cast<std::int64_t>(anchor) - 2 - extent;
  std::int64_t start = before ? ahead : after;
  if (room > 0.0f && anchor >= 0 && static_cast<float>(anchor) <= room) {
    // A tag whose anchor is in the pane but that would cross the pane's
    // edge on the side asked for goes to the anchor's other side when it
    // fits there, else it is pushed inwards as far as it must (to the
    // pane's start when it is wider than the pane), so that it is never cut
    // off. The tag of a shape beyond the edge stays beyond it with the
    // shape.
    const auto last = static_cast<std::int64_t>(std::floor(room - size));
    const auto fits = [&](std::int64_t s) { return s >= 0 && s <= last; };
    if (!fits(start)) {
      const std::int64_t other = before ? after : ahead;
      start = fits(other) ? other : std::max<std::int64_t>(0, std::min(start, last));
    }
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(start, INT32_MIN, INT32_MAX));
}

void qixvAnnotationTag::SetVisible(bool show)
{
  if (Rocket::Core::Element* element = FindElement())
    element->SetProperty("display", show ? "block" : "none");
}

void qixvAnnotationTag::Forget()
{
  m_parent = nullptr;
  m_element = nullptr;
}
