#include "rocket/Controls/ElementFormControlTextArea.h"

#include "rocket/Controls/WidgetTextInput.h"
#include "rocket/Core/ElementText.h"
#include "rocket/Core/StringUtilities.h"

namespace Rocket::Controls {

using namespace Rocket::Core;

ElementFormControlTextArea::ElementFormControlTextArea(const String& element_tag)
    : ElementFormControl(element_tag)
{
  SetWantsUpdate(true);  // the caret blinks
  // Made in the body: the widget's parts call back into this element.
  widget = std::make_unique<WidgetTextInputMultiLine>(this);
  widget->OnCreated();
  SetProperty("white-space", "pre-wrap");
}

ElementFormControlTextArea::~ElementFormControlTextArea()
{
  // The widget takes its parts away through calls that hold a reference
  // on this element; at a count of zero a reference taken and dropped
  // would destroy the element a second time.
  AddReference();
  widget.reset();
}

String ElementFormControlTextArea::GetValue() const
{
  return GetAttribute<String>("value", String());
}

void ElementFormControlTextArea::SetValue(const String& value)
{
  SetAttribute("value", value);
}

void ElementFormControlTextArea::SelectAll()
{
  widget->SelectAll();
}

int ElementFormControlTextArea::GetCursorIndex() const
{
  return widget->GetCursorIndex();
}

bool ElementFormControlTextArea::GetIntrinsicDimensions(Vector2f& dimensions)
{
  dimensions = widget->GetDimensions(GetAttribute<int>("cols", 20), GetAttribute<int>("rows", 2));
  return true;
}

void ElementFormControlTextArea::OnRender()
{
  ElementFormControl::OnRender();
  widget->OnRender();
}

void ElementFormControlTextArea::OnUpdate()
{
  ElementFormControl::OnUpdate();
  widget->OnUpdate();
}

void ElementFormControlTextArea::OnLayout()
{
  ElementFormControl::OnLayout();
  widget->OnLayout();
}

void ElementFormControlTextArea::OnAttributeChange(const AttributeNameList& changed)
{
  ElementFormControl::OnAttributeChange(changed);
  if (widget == nullptr) return;
  if (changed.count("value")) widget->SetValue(GetValue());
  if (changed.count("maxlength")) widget->SetMaxLength(GetAttribute<int>("maxlength", -1));
  if (changed.count("cols") || changed.count("rows") || changed.count("wrap")) DirtyLayout();
}

void ElementFormControlTextArea::OnChildAdd(Element* child)
{
  ElementFormControl::OnChildAdd(child);
  // Text written inside the element in markup is its value.
  auto* text = dynamic_cast<ElementText*>(child);
  if (text == nullptr || child->GetParentNode() != this) return;
  bool dom_child = false;
  for (int i = 0; i < GetNumChildren(); ++i) dom_child = dom_child || GetChild(i) == child;
  if (!dom_child) return;
  const String content = StringUtilities::DecodeRml(StringUtilities::ToUTF8(text->GetText()));
  SetValue(GetValue() + content);
  RemoveChild(child);
}

}  // namespace Rocket::Controls
