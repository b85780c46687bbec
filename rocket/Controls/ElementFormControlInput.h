#pragma once
// The "input" element. Its attribute "type" chooses what it is:
//   "text" (the default, also for unknown types), "password": a one-line
//       text field (WidgetTextInput); attributes "value", "size" (natural
//       width in characters, 20), "maxlength", "chars" (see
//       WidgetTextInput.h);
//   "checkbox", "radio": a box that is ticked while the attribute
//       "checked" is present (pseudo-class "checked"); attribute "value"
//       ("on" when absent). A click with the primary button toggles a
//       check box and ticks a radio button, unticking the other radio
//       buttons of its name in the same form (the nearest "form" ancestor,
//       else the document);
//   "range": a slider (WidgetSlider); attributes "min" (0), "max" (100),
//       "step" (1), "value", "orientation" ("horizontal" or "vertical")
//       and "default" (a marker at that value that moves the slider there
//       when clicked);
//   "button", "submit": a plain element styled by the sheet; a click on a
//       "submit" input sends "submit" to its form (parameter "value").
// Changing "type" rebuilds the input. Every change the user makes sends
// "change" with "value": the text of a text field, the value of a ticked
// box ("" when it was unticked), the value of a slider.
//
// Text fields, boxes and sliders are replaced elements: their natural size
// comes from their type, their parts are placed by the input itself.
// Main thread only.
#include "rocket/Controls/ElementFormControl.h"

#include <memory>

namespace Rocket::Controls {

class InputType;

class ElementFormControlInput : public ElementFormControl {
 public:
  // `initial_type` is the type until a "type" attribute says otherwise.
  explicit ElementFormControlInput(const String& tag, const String& initial_type = "text");
  ~ElementFormControlInput() override;

  // The type's value (see above); a check box's value even when unticked.
  String GetValue() const override;
  // Sets "value"; for a slider the value is kept within its range and
  // steps.
  void SetValue(const String& value) override;
  // False for an unticked box.
  bool IsSubmitted() override;

  // The type as it is in effect ("text" for an unknown one).
  const String& GetType() const { return type_name; }
  // Text fields: selects the whole text, the caret at its end.
  void SelectAll();
  // Text fields: the caret's index in the value, in UTF-16 units; -1 for
  // other types.
  virtual int GetCursorIndex() const;
  // A text or password field while an input method composes in it.
  bool IsComposing() const override;
  // A text or password field reached by Tab selects its text.
  void OnTabFocus() override { SelectAll(); }
  // The type object (for code that extends a type); never null.
  InputType* GetInputType() const { return type.get(); }

  bool GetIntrinsicDimensions(Core::Vector2f& dimensions) override;
  bool HasIntrinsicRatio() const override { return false; }
  void OnRender() override;

 protected:
  void OnUpdate() override;
  void OnLayout() override;
  void OnAttributeChange(const Core::AttributeNameList& changed_attributes) override;
  void ProcessEvent(Core::Event& event) override;

 private:
  void MakeType();

  std::unique_ptr<InputType> type;
  String type_name;
  String initial_type;
};

}  // namespace Rocket::Controls
