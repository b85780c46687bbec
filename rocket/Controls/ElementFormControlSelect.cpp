#include "rocket/Controls/ElementFormControlSelect.h"

#include "rocket/Controls/WidgetDropDown.h"

namespace Rocket::Controls {

ElementFormControlSelect::ElementFormControlSelect(const String& element_tag)
    : ElementFormControl(element_tag)
{
  // Made in the body: the widget's parts call back into this element.
  widget = std::make_unique<WidgetDropDown>(this);
}

ElementFormControlSelect::~ElementFormControlSelect()
{
  // The widget takes its parts away through calls that hold a reference
  // on this element; at a count of zero a reference taken and dropped
  // would destroy the element a second time.
  AddReference();
  widget.reset();
}

String ElementFormControlSelect::GetValue() const
{
  return widget->GetValue();
}

void ElementFormControlSelect::SetValue(const String& value)
{
  widget->SetValue(value);
}

int ElementFormControlSelect::Add(const String& rml, const String& value, int before, bool selectable)
{
  return widget->AddOption(rml, value, before, selectable);
}

void ElementFormControlSelect::Remove(int index)
{
  widget->RemoveOption(index);
}

void ElementFormControlSelect::RemoveAll()
{
  widget->ClearOptions();
}

void ElementFormControlSelect::SetSelection(int selection)
{
  widget->SetSelection(selection);
}

int ElementFormControlSelect::GetSelection() const
{
  return widget->GetSelection();
}

int ElementFormControlSelect::GetNumOptions() const
{
  return widget->GetNumOptions();
}

Core::Element* ElementFormControlSelect::GetOption(int index) const
{
  return widget->GetOption(index);
}

bool ElementFormControlSelect::IsOpen() const
{
  return widget->IsOpen();
}

void ElementFormControlSelect::SetOpen(bool open)
{
  widget->SetOpen(open);
}

bool ElementFormControlSelect::GetIntrinsicDimensions(Core::Vector2f& dimensions)
{
  dimensions = widget->GetDimensions();
  return true;
}

void ElementFormControlSelect::OnLayout()
{
  ElementFormControl::OnLayout();
  widget->OnLayout();
}

void ElementFormControlSelect::OnChildAdd(Core::Element* child)
{
  ElementFormControl::OnChildAdd(child);
  // Options written inside the select move into its box.
  if (widget != nullptr && child->GetParentNode() == this && child->GetTagName() == "option") {
    bool dom_child = false;
    for (int i = 0; i < GetNumChildren(); ++i) dom_child = dom_child || GetChild(i) == child;
    if (dom_child) widget->AdoptOption(child, -1);
  }
}

}  // namespace Rocket::Controls
