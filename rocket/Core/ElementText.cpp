#include "rocket/Core/ElementText.h"

#include "rocket/Core/StringUtilities.h"

namespace Rocket::Core {

ElementText::ElementText(const String& element_tag) : Element(element_tag) {}

ElementText::~ElementText() = default;

void ElementText::GetRML(String& content) const
{
  content += StringUtilities::EncodeRmlText(StringUtilities::ToUTF8(GetText()));
}

}  // namespace Rocket::Core
