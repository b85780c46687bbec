#include "viewer/annotations/qixvAnnotationTag.h"

#include "foundation/qixTextCodecs.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Factory.h"

#include <cmath>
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
  if (Rocket::Core::ElementDocument* document = element->GetOwnerDocument())
    document->UpdateLayout();
  if (Rocket::Core::Element* text = element->GetElementById("tagtext"))
    element->SetProperty("width", Pixels(static_cast<std::int32_t>(text->GetOffsetWidth()) + 1));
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
  const std::int32_t tagLeft = left ? x - 2 - static_cast<std::int32_t>(std::trunc(w - 3.0f)) : x + 2;
  const std::int32_t tagTop = above ? y - 2 - static_cast<std::int32_t>(std::trunc(h - 3.0f)) : y + 2;
  element->SetProperty("left", Pixels(tagLeft));
  element->SetProperty("top", Pixels(tagTop));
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
