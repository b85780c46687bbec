#pragma once
// The "button" element: a Tab stop whose content is its markup. Its value
// is the "value" attribute. A click with the primary button on a button of
// "type" "submit" inside a "form" element sends "submit" to the form
// (parameter "value"). Return on a focused button clicks it (the
// document's Tab-stop handling). Main thread only.
#include "rocket/Controls/ElementFormControl.h"

namespace Rocket::Controls {

class ElementFormControlButton : public ElementFormControl {
 public:
  explicit ElementFormControlButton(const String& tag);
  ~ElementFormControlButton() override;

  String GetValue() const override;
  void SetValue(const String& value) override;

 protected:
  void ProcessEvent(Core::Event& event) override;
};

}  // namespace Rocket::Controls
