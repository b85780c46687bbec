#pragma once
// The parts and behaviour of a select (see ElementFormControlSelect.h).
// Main thread only.
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/EventListener.h"

namespace Rocket::Controls {

class WidgetDropDown final : public Core::EventListener {
 public:
  explicit WidgetDropDown(ElementFormControl* control);
  ~WidgetDropDown() override;
  WidgetDropDown(const WidgetDropDown&) = delete;
  WidgetDropDown& operator=(const WidgetDropDown&) = delete;

  // Takes an option element into the box before `before` (at the end when
  // out of range); returns its index.
  int AdoptOption(Core::Element* option, int before);
  int AddOption(const Core::String& rml, const Core::String& value, int before, bool selectable);
  void RemoveOption(int index);
  void ClearOptions();
  Core::Element* GetOption(int index) const;
  int GetNumOptions() const { return static_cast<int>(options.size()); }

  void SetSelection(int selection);
  int GetSelection() const { return selection; }
  Core::String GetValue() const;
  void SetValue(const Core::String& value);

  bool IsOpen() const { return open; }
  void SetOpen(bool open);

  Core::Vector2f GetDimensions();
  void OnLayout();
  void ProcessEvent(Core::Event& event) override;

 private:
  static bool IsSelectable(const Core::Element* option);
  // A selection by the user: selects and sends "change" when it changed.
  void SelectByUser(int index);
  void ShowSelection();
  void FormatBox();

  ElementFormControl* control;
  Core::Element* value_element = nullptr;
  Core::Element* arrow_element = nullptr;
  Core::Element* box_element = nullptr;
  std::vector<Core::Element*> options;  // children of the box, in order
  Core::Element* pressed = nullptr;      // where the last press landed; compared, not followed
  int selection = -1;
  bool open = false;
  Core::String shown_rml;  // what the value part shows
};

}  // namespace Rocket::Controls
