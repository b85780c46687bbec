#include "rocket/Core/ElementTextDefault.h"

namespace Rocket::Core {

ElementTextDefault::ElementTextDefault(const String& element_tag) : ElementText(element_tag) {}

ElementTextDefault::~ElementTextDefault() = default;

void ElementTextDefault::SetText(const WString& new_text)
{
  if (text == new_text) return;
  text = new_text;
  DirtyLayout();
}

}  // namespace Rocket::Core
