#pragma once
// The "textarea" element: a text field of several lines (WidgetTextInput).
//
// Its value is the "value" attribute; text written inside the element in
// markup becomes the value. Attributes: "cols" (natural width in
// characters, 20), "rows" (natural height in lines, 2), "wrap" ("off"
// keeps each line whole, scrolling sideways; anything else wraps at
// blanks), "maxlength", "chars" (as for text fields). Main thread only.
#include "rocket/Controls/ElementFormControl.h"

#include <memory>

namespace Rocket::Controls {

class WidgetTextInput;

class ElementFormControlTextArea : public ElementFormControl {
 public:
  explicit ElementFormControlTextArea(const String& tag);
  ~ElementFormControlTextArea() override;

  String GetValue() const override;
  void SetValue(const String& value) override;
  void SelectAll();
  int GetCursorIndex() const;
  WidgetTextInput* GetWidget() const { return widget.get(); }

  bool GetIntrinsicDimensions(Core::Vector2f& dimensions) override;
  bool HasIntrinsicRatio() const override { return false; }
  void OnRender() override;

 protected:
  void OnUpdate() override;
  void OnLayout() override;
  void OnAttributeChange(const Core::AttributeNameList& changed_attributes) override;
  void OnChildAdd(Core::Element* child) override;

 private:
  std::unique_ptr<WidgetTextInput> widget;
};

}  // namespace Rocket::Controls
