#pragma once
// The "label" element: a click on it that does not land on its control
// focuses and clicks the control, so a check box ticks when its caption is
// clicked. The control is the element whose id the attribute "for" names,
// else the first form control inside the label. Main thread only.
#include "rocket/Core/Element.h"

namespace Rocket::Controls {

class ElementFormControl;

class ElementLabel : public Core::Element {
 public:
  explicit ElementLabel(const Core::String& tag);
  ~ElementLabel() override;

  // The labelled control; null when there is none.
  ElementFormControl* GetControl();

 protected:
  void ProcessEvent(Core::Event& event) override;
};

}  // namespace Rocket::Controls
