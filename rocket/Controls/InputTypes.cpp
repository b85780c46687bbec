// The types of "input": text fields, check boxes and radio buttons,
// sliders and buttons.
#include "rocket/Controls/InputType.h"

#include "rocket/Controls/WidgetSlider.h"
#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/Event.h"

#include <cstdlib>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

// Parsing takes the longest leading number, so "12px" gives 12. The fallback stands in for a
// missing or empty attribute and for text that doesn't begin with a number, such as "wide".
float NumberAttribute(const Element* element, const char* name, float fallback)
{
  const String text = element->GetAttribute<String>(name, String());
  if (text.empty()) return fallback;
  char* end = nullptr;
  const float number = std::strtof(text.c_str(), &end);
  return end != text.c_str() ? number : fallback;
}

// The nearest "form" above the element, else its document.
Element* FormOf(Element* element)
{
  for (Element* e = element->GetParentNode(); e != nullptr; e = e->GetParentNode())
    if (e->GetTagName() == "form") return e;
  // Radio buttons outside a form are thus grouped by their document. A caller that needs a real
  // form must check the tag itself, as the submit button does.
  return element->GetOwnerDocument();
}

bool IsPrimaryClick(const Event& event)
{
  // A click that carries no "button" parameter reads as -1 and so doesn't count as a primary one.
  return event == "click" && event.GetParameter<int>("button", -1) == 0;
}

}  // namespace

String InputType::GetValue() const
{
  return element->GetAttribute<String>("value", String());
}

void InputType::SetValue(const String& value)
{
  element->SetAttribute("value", value);
}

// --- Text -------------------------------------------------------------------------

InputTypeText::InputTypeText(ElementFormControlInput* input, bool password) : InputType(input)
{
  if (password) widget = std::make_unique<WidgetTextInputPassword>(input);
  else widget = std::make_unique<WidgetTextInputSingleLine>(input);
  widget->OnCreated();
  // The limit is set before the first value, so that the value is entered with the limit already
  // known. A missing attribute gives -1.
  widget->SetMaxLength(input->GetAttribute<int>("maxlength", -1));
  widget->SetValue(input->GetAttribute<String>("value", String()));
}

InputTypeText::~InputTypeText() = default;

void InputTypeText::SetValue(const String& value)
{
  // Line breaks never enter a one-line field, not even from code.
  String stripped;
  for (char c : value)
    if (c != '\n' && c != '\r' && c != '\t') stripped += c;
  // The attribute is the only thing written here; OnAttributeChange is what hands its text to the
  // widget. Tabs are dropped together with the line breaks.
  element->SetAttribute("value", stripped);
}

bool InputTypeText::GetIntrinsicDimensions(Vector2f& dimensions)
{
  dimensions = widget->GetDimensions(element->GetAttribute<int>("size", 20), 1);
  return true;
}

void InputTypeText::OnUpdate()
{
  widget->OnUpdate();
}

void InputTypeText::OnRender()
{
  widget->OnRender();
}

void InputTypeText::OnLayout()
{
  widget->OnLayout();
}

void InputTypeText::OnAttributeChange(const AttributeNameList& changed)
{
  if (changed.count("value")) widget->SetValue(element->GetAttribute<String>("value", String()));
  if (changed.count("maxlength")) widget->SetMaxLength(element->GetAttribute<int>("maxlength", -1));
  // The size counts only in GetIntrinsicDimensions, so a new layout is all that a change of it
  // needs.
  if (changed.count("size")) element->DirtyLayout();
}

void InputTypeText::SelectAll()
{
  widget->SelectAll();
}

int InputTypeText::GetCursorIndex() const
{
  return widget->GetCursorIndex();
}

// --- Check boxes and radio buttons ---------------------------------------------------------

InputTypeCheck::InputTypeCheck(ElementFormControlInput* input, bool is_radio)
    : InputType(input), radio(is_radio)
{
  // The "checked" attribute holds the state and the pseudo class mirrors it for style sheets.
  // OnAttributeChange keeps the two in step from here on.
  element->SetPseudoClass("checked", element->HasAttribute("checked"));
}

String InputTypeCheck::GetValue() const
{
  return element->GetAttribute<String>("value", "on");
}

bool InputTypeCheck::IsSubmitted()
{
  // An unchecked box is left out of the submission altogether, rather than sent with some other
  // value.
  return element->HasAttribute("checked");
}

bool InputTypeCheck::GetIntrinsicDimensions(Vector2f& dimensions)
{
  dimensions = Vector2f(16, 16);
  return true;
}

void InputTypeCheck::OnAttributeChange(const AttributeNameList& changed)
{
  if (!changed.count("checked")) return;
  const bool checked = element->HasAttribute("checked");
  element->SetPseudoClass("checked", checked);
  // Only a button that gains the check clears the others. Those lose the attribute, for which this
  // condition is false, so the clearing doesn't spread from button to button.
  if (radio && checked) ClearGroup();
}

// Unchecks the other radio buttons with the same name and the same form. A button without a name
// belongs to no group and clears nothing.
void InputTypeCheck::ClearGroup()
{
  const String name = element->GetName();
  Element* form = FormOf(element);
  if (name.empty() || form == nullptr) return;
  ElementList inputs;
  form->GetElementsByTagName(inputs, "input");
  for (Element* other : inputs) {
    auto* input = dynamic_cast<ElementFormControlInput*>(other);
    if (input == nullptr || input == element || input->GetType() != "radio" ||
        input->GetName() != name || !input->HasAttribute("checked"))
      continue;
    // Only radio buttons of this form, not of a form nested inside it.
    if (FormOf(input) != form) continue;
    input->RemoveAttribute("checked");
  }
}

namespace {

// One hook shared by all check boxes and radio buttons; setting another replaces it, and null
// turns it off.
InputTypeCheck::ToggleHook toggle_hook = nullptr;

}  // namespace

void InputTypeCheck::SetToggleHook(ToggleHook hook)
{
  toggle_hook = hook;
}

void InputTypeCheck::ProcessEvent(Event& event)
{
  if (!IsPrimaryClick(event) || event.GetTargetElement() != element) return;
  const bool was_checked = element->HasAttribute("checked");
  // A click can't uncheck a radio button; that happens only when another of its group is checked
  // or code removes the attribute. No "change" is sent either.
  if (radio && was_checked) return;
  if (was_checked) element->RemoveAttribute("checked");
  else element->SetAttribute("checked", String());
  // The hook runs when the attribute already has its new state but before listeners hear "change".
  if (toggle_hook != nullptr) toggle_hook(element, event);
  Dictionary parameters;
  // Unchecking sends an empty value and checking sends the value that would be submitted, so a
  // listener can tell them apart as long as the "value" attribute isn't itself empty.
  parameters.Set("value", was_checked ? String() : GetValue());
  element->DispatchEvent("change", parameters);
}

// --- Sliders --------------------------------------------------------------------------------

InputTypeRange::InputTypeRange(ElementFormControlInput* input) : InputType(input)
{
  auto slider = std::make_unique<WidgetSliderInput>(input);
  // When the slider's parts can't be made, the widget stays null. The methods below then fall back
  // to the plain attribute and a fixed size.
  if (slider->Initialise()) widget = std::move(slider);
  OnAttributeChange({"orientation", "min", "max", "step", "value"});
  // Handled apart, and only when present, because setting a default turns the slider's marker
  // logic on even if the number is just the fallback.
  if (element->HasAttribute("default")) OnAttributeChange({"default"});
}

InputTypeRange::~InputTypeRange() = default;

String InputTypeRange::GetValue() const
{
  auto* slider = static_cast<WidgetSliderInput*>(widget.get());
  return slider != nullptr ? WidgetSliderInput::FormatValue(slider->GetValue()) : InputType::GetValue();
}

void InputTypeRange::SetValue(const String& value)
{
  element->SetAttribute("value", value);
}

bool InputTypeRange::GetIntrinsicDimensions(Vector2f& dimensions)
{
  dimensions = widget != nullptr ? widget->GetDimensions() : Vector2f(100, 16);
  return true;
}

void InputTypeRange::OnUpdate() {}

void InputTypeRange::OnLayout()
{
  if (widget != nullptr) widget->OnLayout();
}

// The order matters: range and step are set before the value, so that the value is fitted to the
// new limits. With the default range, value="250" ends up as 100.
void InputTypeRange::OnAttributeChange(const AttributeNameList& changed)
{
  auto* slider = static_cast<WidgetSliderInput*>(widget.get());
  if (slider == nullptr) return;
  if (changed.count("orientation"))
    slider->SetOrientation(element->GetAttribute<String>("orientation", String()) == "vertical"
                               ? WidgetSlider::VERTICAL
                               : WidgetSlider::HORIZONTAL);
  if (changed.count("min") || changed.count("max"))
    slider->SetRange(NumberAttribute(element, "min", 0), NumberAttribute(element, "max", 100));
  if (changed.count("step")) slider->SetStep(NumberAttribute(element, "step", 1));
  if (changed.count("value") || changed.count("min") || changed.count("max") || changed.count("step")) {
    // A missing or unreadable value keeps the slider's present one, which is then fitted again.
    const float wanted = NumberAttribute(element, "value", slider->GetValue());
    slider->SetValue(wanted);
    // The attribute shows the value as it is kept.
    const String kept = WidgetSliderInput::FormatValue(slider->GetValue());
    // Writing only when the text differs ends the matter if the write leads back into this method.
    // An input without a "value" attribute isn't given one here.
    if (element->HasAttribute("value") && element->GetAttribute<String>("value", String()) != kept)
      element->SetAttribute("value", kept);
  }
  if (changed.count("default")) slider->SetDefaultValue(NumberAttribute(element, "default", -1));
}

void InputTypeRange::ProcessEvent(Event&) {}

// --- Buttons --------------------------------------------------------------------------------

void InputTypeButton::ProcessEvent(Event& event)
{
  if (!submit || !IsPrimaryClick(event)) return;
  Element* form = FormOf(element);
  // FormOf may have returned the document, which takes no "submit".
  if (form == nullptr || form->GetTagName() != "form") return;
  Dictionary parameters;
  parameters.Set("value", GetValue());
  form->DispatchEvent("submit", parameters);
}

}  // namespace Rocket::Controls
