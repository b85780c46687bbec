#include "viewer/gui/qixvElementHelpers.h"

#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "foundation/qixTextCodecs.h"
#include "foundation/qixVariant.h"
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Controls/ElementFormControlSelect.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Factory.h"

#include <vector>

namespace {

// The length of the UTF-8 sequence at `at`: 1 for a byte that starts no
// valid sequence (a stray continuation byte, a cut sequence).
size_t SequenceLength(const qixString& text, size_t at)
{
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  if (at + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

// The characters of a text, each as its bytes.
std::vector<qixString> Characters(const qixString& text)
{
  std::vector<qixString> out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    out.push_back(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace

Rocket::Core::Element* CreateChildElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& classNames, const qixString& tag,
                                          const qixString& instancer, Rocket::Core::Element* sibling)
{
  if (parent == nullptr) throw qixViewException(8, "CreateChildElement - no parent for " + tag);
  Rocket::Core::Element* element =
      Rocket::Core::Factory::InstanceElement(parent, instancer, tag, Rocket::Core::XMLAttributes());
  if (element == nullptr)
    throw qixViewException(8, FormatString("CreateChildElement - no element '%s' from instancer '%s'", tag.c_str(),
                                           instancer.c_str()));
  element->SetAttribute("class", Rocket::Core::String(classNames));
  element->SetAttribute("id", Rocket::Core::String(id));
  if (sibling != nullptr)
    parent->InsertBefore(element, sibling);
  else
    parent->AppendChild(element);
  element->RemoveReference();
  return element;
}

Rocket::Core::Element* CreateButtonElement(Rocket::Core::Element* parent, const qixString& id,
                                           const qixString& classNames, const qixString& text, bool isInline)
{
  Rocket::Core::Element* element = nullptr;
  if (EqualsNoCase(classNames.substr(0, 6), "button"))
    element = CreateChildElement(parent, id, classNames, "button", "button");
  else
    element = CreateChildElement(parent, id, classNames, isInline ? "span" : "div");
  if (!text.empty()) element->SetInnerRML(EscapeXmlText(text));
  return element;
}

Rocket::Core::Element* CreateImageElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& classNames, const qixString& source)
{
  if (source.empty()) return CreateChildElement(parent, id, classNames, "div");
  Rocket::Core::Element* element = CreateChildElement(parent, id, classNames, "img", "img");
  element->SetAttribute("src", Rocket::Core::String(source));
  return element;
}

Rocket::Core::Element* CreateSelectElement(Rocket::Core::Element* parent, const qixString& id)
{
  return CreateChildElement(parent, id, "selectDefault", "select", "select");
}

Rocket::Core::Element* CreateInputElement(Rocket::Core::Element* parent, const qixString& id,
                                          const qixString& classNames, const qixString& type,
                                          const qixString& value, const qixString& name,
                                          const qixString& chars, std::int32_t maxLength)
{
  Rocket::Core::Element* element = CreateChildElement(parent, id, classNames, "input", "input");
  if (!name.empty()) element->SetAttribute("name", Rocket::Core::String(name));
  element->SetAttribute("type", Rocket::Core::String(type));
  element->SetAttribute("value", Rocket::Core::String(value));
  element->SetAttribute("chars", Rocket::Core::String(chars));
  if (maxLength > 0) element->SetAttribute("maxlength", static_cast<int>(maxLength));
  return element;
}

qixString GetFormControlValue(Rocket::Core::Element* element)
{
  auto* control = dynamic_cast<Rocket::Controls::ElementFormControl*>(element);
  return control == nullptr ? qixString() : qixString(control->GetValue());
}

qixString GetSelectValue(Rocket::Core::Element* element)
{
  auto* select = dynamic_cast<Rocket::Controls::ElementFormControlSelect*>(element);
  if (select == nullptr) return qixString();
  const int selection = select->GetSelection();
  if (selection < 0 || selection >= select->GetNumOptions()) return qixString();
  return select->GetValue();
}

qixString AvatarInitials(const qixString& userName)
{
  const std::vector<qixString> characters = Characters(userName);
  if (characters.empty()) return "?";
  qixString initials = characters.front();
  const auto count = static_cast<std::ptrdiff_t>(characters.size());
  // A separator qualifies when it lies before the last two characters.
  auto qualifies = [count](std::ptrdiff_t at) { return at >= 0 && at < count - 2; };
  std::ptrdiff_t blank = -1, hyphen = -1;
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    if (characters[static_cast<size_t>(i)] == " ") blank = i;
    if (characters[static_cast<size_t>(i)] == "-" && hyphen < 0) hyphen = i;
  }
  if (qualifies(blank))
    initials += characters[static_cast<size_t>(blank + 1)];
  else if (qualifies(hyphen))
    initials += characters[static_cast<size_t>(hyphen + 1)];
  return initials;
}

qixString AvatarMarkup(const qixString& avatar, const qixString& userName)
{
  if (!avatar.empty() && avatar[0] == '#') {
    return FormatString("<div style='background-color: %s;' class='avatar avatarName'>%s</div>",
                        qixColor(avatar).GetHexString().c_str(), EscapeXmlText(AvatarInitials(userName)).c_str());
  }
  const int picture = avatar.empty() ? 0 : qixVariant(avatar).GetInt();
  return FormatString("<div class='avatar avatarImage avatar%d'></div>", picture);
}
