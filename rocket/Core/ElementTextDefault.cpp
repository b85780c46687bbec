#include "rocket/Core/ElementTextDefault.h"

namespace Rocket::Core {

ElementTextDefault::ElementTextDefault(const String& element_tag) : ElementText(element_tag) {}

ElementTextDefault::~ElementTextDefault() = default;

void ElementTextDefault::SetText(const WString& new_text)
{
  text = new_text;
}

}  // namespace Rocket::Core
