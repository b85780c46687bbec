// Element: reading and writing markup, and copies.
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementInstancer.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/StringUtilities.h"

#include <algorithm>
#include <string>

namespace Rocket::Core {

String Element::GetInnerRML() const
{
  String content;
  GetInnerRML(content);
  return content;
}

void Element::GetInnerRML(String& content) const
{
  const int n = GetNumChildren();
  for (int i = 0; i < n; ++i) children[static_cast<size_t>(i)]->GetRML(content);
}

void Element::GetRML(String& content) const
{
  content += "<" + tag;
  // Classes changed at run time are written as they are now.
  bool class_written = false;
  for (const auto& [name, value] : attributes) {
    String text;
    if (name == "class") {
      text = GetClassNames();
      class_written = true;
      if (text.empty()) continue;
    } else if (!value.GetInto(text)) {
      continue;  // values without a text form (pointers) are not markup
    }
    content += " " + name + "=\"" + StringUtilities::EncodeRmlAttribute(text) + "\"";
  }
  if (!class_written && !classes.empty())
    content += " class=\"" + StringUtilities::EncodeRmlAttribute(GetClassNames()) + "\"";
  if (!HasChildNodes()) {
    content += "/>";
    return;
  }
  content += ">";
  GetInnerRML(content);
  content += "</" + tag + ">";
}

void Element::SetInnerRML(const String& rml)
{
  ScopedReference keep(this);
  while (GetNumChildren() > 0) {
    if (!RemoveChild(children.front())) break;  // a handler re-parented it; stop rather than spin
  }
  if (!rml.empty()) Factory::InstanceElementText(this, rml);
}

namespace {

// Gives each descendant of `copy` the look of its counterpart below
// `source`, pairing DOM children by position.
void CopyStyles(Element* source, Element* copy)
{
  const int n = std::min(source->GetNumChildren(), copy->GetNumChildren());
  for (int i = 0; i < n; ++i) {
    Element* from = source->GetChild(i);
    Element* to = copy->GetChild(i);
    PropertyDictionary declared;
    from->GetDeclaredProperties(declared);
    for (const auto& [name, ignored] : declared)
      if (const Property* value = from->GetProperty(name)) to->SetProperty(name, *value);
    to->SetProperty("overflow", "visible");
    if (from->GetNumChildren(true) > 0)
      if (auto* text = dynamic_cast<ElementText*>(from->GetChild(0)))
        to->SetProperty("width", std::to_string(text->GetMaxLineWidth()) + "px");
    CopyStyles(from, to);
  }
}

}  // namespace

Element* Element::Clone()
{
  Element* copy = nullptr;
  if (instancer != nullptr) {
    copy = instancer->InstanceElement(nullptr, tag, attributes);
    if (copy != nullptr) {
      copy->SetInstancer(instancer);
      copy->SetAttributes(attributes);
    }
  } else {
    copy = Factory::InstanceElement(nullptr, tag, tag, attributes);
  }
  if (copy != nullptr) {
    // The copy gets the classes the element has now.
    copy->SetClassNames(GetClassNames());
    copy->SetClass("dragged", true);
    copy->SetInnerRML(GetInnerRML());
    copy->SetProperty("overflow", "hidden");
    copy->SetProperty("width", std::to_string(static_cast<int>(GetBox().GetSize(Box::CONTENT).x)) + "px");
    CopyStyles(this, copy);
  }
  return copy;
}

}  // namespace Rocket::Core
