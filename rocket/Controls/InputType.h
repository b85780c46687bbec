#pragma once
// The behaviour of an "input" element for one value of its "type"
// attribute (see ElementFormControlInput.h). The input forwards its
// operations to its type object. Main thread only.
#include "rocket/Controls/ElementFormControlInput.h"

namespace Rocket::Controls {

class WidgetSlider;
class WidgetTextInput;

class InputType {
 public:
  explicit InputType(ElementFormControlInput* input) : element(input) {}
  virtual ~InputType() = default;
  InputType(const InputType&) = delete;
  InputType& operator=(const InputType&) = delete;

  virtual String GetValue() const;
  virtual void SetValue(const String& value);
  virtual bool IsSubmitted() { return true; }
  // Replaced types give their natural size; others false.
  virtual bool GetIntrinsicDimensions(Core::Vector2f&) { return false; }
  virtual void OnUpdate() {}
  virtual void OnRender() {}
  virtual void OnLayout() {}
  virtual void OnAttributeChange(const Core::AttributeNameList&) {}
  // The input's default action for an event (target and bubble phases).
  virtual void ProcessEvent(Core::Event&) {}
  virtual void SelectAll() {}
  virtual int GetCursorIndex() const { return -1; }

 protected:
  ElementFormControlInput* element;
};

// "text" and "password".
class InputTypeText : public InputType {
 public:
  InputTypeText(ElementFormControlInput* input, bool password);
  ~InputTypeText() override;

  void SetValue(const String& value) override;
  bool GetIntrinsicDimensions(Core::Vector2f& dimensions) override;
  void OnUpdate() override;
  void OnRender() override;
  void OnLayout() override;
  void OnAttributeChange(const Core::AttributeNameList& changed) override;
  void SelectAll() override;
  int GetCursorIndex() const override;
  WidgetTextInput* GetWidget() const { return widget.get(); }

 private:
  std::unique_ptr<WidgetTextInput> widget;
};

// "checkbox" and "radio".
class InputTypeCheck : public InputType {
 public:
  // Called when a primary click has toggled a control, before its "change"
  // (the program's rules for some boxes; may stop the click). Installed
  // once; null for none.
  using ToggleHook = void (*)(ElementFormControlInput* control, Core::Event& click);
  static void SetToggleHook(ToggleHook hook);

  InputTypeCheck(ElementFormControlInput* input, bool radio);

  String GetValue() const override;
  bool IsSubmitted() override;
  bool GetIntrinsicDimensions(Core::Vector2f& dimensions) override;
  void OnAttributeChange(const Core::AttributeNameList& changed) override;
  void ProcessEvent(Core::Event& event) override;

 private:
  // Unticks the other radio buttons of the group.
  void ClearGroup();
  bool radio;
};

// "range".
class InputTypeRange : public InputType {
 public:
  explicit InputTypeRange(ElementFormControlInput* input);
  ~InputTypeRange() override;

  String GetValue() const override;
  void SetValue(const String& value) override;
  bool GetIntrinsicDimensions(Core::Vector2f& dimensions) override;
  void OnUpdate() override;
  void OnLayout() override;
  void OnAttributeChange(const Core::AttributeNameList& changed) override;
  void ProcessEvent(Core::Event& event) override;
  WidgetSlider* GetWidget() const { return widget.get(); }

 private:
  std::unique_ptr<WidgetSlider> widget;
};

// "button" and "submit".
class InputTypeButton : public InputType {
 public:
  InputTypeButton(ElementFormControlInput* input, bool submit) : InputType(input), submit(submit) {}
  void ProcessEvent(Core::Event& event) override;

 private:
  bool submit;
};

}  // namespace Rocket::Controls
