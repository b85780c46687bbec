// Element: reading and writing markup, and copies.
#include "rocket/Core/Element.h"
#include "rocket/Core/ElementInstancer.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/StringUtilities.h"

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

Element* Element::Clone() const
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
    copy->SetInnerRML(GetInnerRML());
  }
  return copy;
}

}  // namespace Rocket::Core
