#pragma once
// The base of the form controls ("input", "select", "textarea", "button"):
// a name, a value and the disabled state.
//
// Attributes: "name" (the control's name in its form; radio buttons of one
// name form a group), "disabled" (present: the control ignores the mouse
// and the keyboard, shows the pseudo-class "disabled" and is no Tab stop).
// Controls are Tab stops ("tab-index: auto", set as the control's own
// value; style sheets cannot override it). A change of the value by the
// user sends "change" to the control with at least the parameter "value"
// (the new value, UTF-8).
//
// Main thread only.
#include "rocket/Core/Element.h"

namespace Rocket::Controls {

using Core::String;

class ElementFormControl : public Core::Element {
 public:
  explicit ElementFormControl(const String& tag);
  ~ElementFormControl() override;

  String GetName() const;
  void SetName(const String& name);

  // The control's current value; what it means depends on the control.
  virtual String GetValue() const = 0;
  // Sets the value as code does: no "change" event (except where a control
  // documents one), no character filters.
  virtual void SetValue(const String& value) = 0;
  // Whether the value counts when its form is read (an unchecked check box
  // does not).
  virtual bool IsSubmitted();

  bool IsDisabled() const;
  void SetDisabled(bool disable);

 protected:
  void OnAttributeChange(const Core::AttributeNameList& changed_attributes) override;
};

}  // namespace Rocket::Controls
