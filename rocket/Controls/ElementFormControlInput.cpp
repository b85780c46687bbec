/*
 * Forwards the input's operations to one InputType object, which MakeType chooses from the "type"
 * attribute. The constructor makes the first one, so the forwarding methods use it without a null
 * check; a later change of the attribute can replace it. Hooks such as OnRender and OnUpdate run
 * the base class first, then the type.
 */
#include "rocket/Controls/ElementFormControlInput.h"

#include "rocket/Controls/InputType.h"
#include "rocket/Controls/WidgetTextInput.h"

namespace Rocket::Controls {

ElementFormControlInput::ElementFormControlInput(const String& element_tag, const String& type)
    : ElementFormControl(element_tag), initial_type(type)
{
  SetWantsUpdate(true);  // the caret blinks
  MakeType();
}

ElementFormControlInput::~ElementFormControlInput()
{
  // The widget takes its parts away through calls that hold a reference
  // on this element; at a count of zero a reference taken and dropped
  // would destroy the element a second time.
  AddReference();
  type.reset();
}

void ElementFormControlInput::MakeType()
{
  // The attribute wins over the type given at construction, which serves until one is set and
  // again if it is removed.
  String name = GetAttribute<String>("type", initial_type);
  static const char* const kKnown[] = {"password", "checkbox", "radio", "range", "button", "submit"};
  bool known = false;
  for (const char* k : kKnown) known = known || name == k;
  if (!known) name = "text";
  // Compared after unknown names became "text": going from "text" to "foo" keeps the object and
  // its state, while "text" to "range" rebuilds.
  if (type != nullptr && name == type_name) return;
  // The old type takes its parts and properties away first.
  type.reset();
  type_name = name;
  if (name == "password") type = std::make_unique<InputTypeText>(this, true);
  else if (name == "checkbox") type = std::make_unique<InputTypeCheck>(this, false);
  else if (name == "radio") type = std::make_unique<InputTypeCheck>(this, true);
  else if (name == "range") type = std::make_unique<InputTypeRange>(this);
  else if (name == "button") type = std::make_unique<InputTypeButton>(this, false);
  else if (name == "submit") type = std::make_unique<InputTypeButton>(this, true);
  else type = std::make_unique<InputTypeText>(this, false);
  DirtyLayout();
}

String ElementFormControlInput::GetValue() const
{
  return type->GetValue();
}

void ElementFormControlInput::SetValue(const String& value)
{
  type->SetValue(value);
}

bool ElementFormControlInput::IsSubmitted()
{
  return type->IsSubmitted();
}

void ElementFormControlInput::SelectAll()
{
  type->SelectAll();
}

bool ElementFormControlInput::IsComposing() const
{
  // For types other than text and password the cast gives null, and the answer is false.
  const auto* text = dynamic_cast<const InputTypeText*>(type.get());
  return text != nullptr && !text->GetWidget()->GetComposition().empty();
}

int ElementFormControlInput::GetCursorIndex() const
{
  return type->GetCursorIndex();
}

bool ElementFormControlInput::GetIntrinsicDimensions(Core::Vector2f& dimensions)
{
  return type->GetIntrinsicDimensions(dimensions);
}

void ElementFormControlInput::OnRender()
{
  ElementFormControl::OnRender();
  type->OnRender();
}

void ElementFormControlInput::OnUpdate()
{
  ElementFormControl::OnUpdate();
  type->OnUpdate();
}

void ElementFormControlInput::OnLayout()
{
  ElementFormControl::OnLayout();
  type->OnLayout();
}

void ElementFormControlInput::OnAttributeChange(const Core::AttributeNameList& changed)
{
  ElementFormControl::OnAttributeChange(changed);
  // Rebuilds before forwarding, so the change reaches the new type object and not the one being
  // replaced.
  if (changed.count("type")) MakeType();
  type->OnAttributeChange(changed);
}

void ElementFormControlInput::ProcessEvent(Core::Event& event)
{
  ElementFormControl::ProcessEvent(event);
  // A disabled input still gets the base class's handling, but its type sees no events.
  if (!IsDisabled()) type->ProcessEvent(event);
}

}  // namespace Rocket::Controls
