#pragma once
// The slider inside a range input: a track, a bar that is dragged along it,
// two arrows and a marker for a default value.
//
// The parts are children of the input (outside its DOM) with the tags
// "slidertrack", "sliderdefault", "sliderbar", "sliderarrowdec" and
// "sliderarrowinc", drawn in that order, so the marker lies over the track
// and under the bar. The style sheet gives them their look; their lengths
// along the slider come from their "width" ("height" for a vertical slider)
// when set in pixels: the arrows have none unless given one, the bar is
// square, the marker two pixels wide. The bar's place is its position, a
// fraction (0 to 1) of the track's length less the bar's; the marker stands
// where the bar would stand at the default position, shown ("display:
// inline") only while that lies from 0 to 1. The marker's tooltip is
// "[SliderDefault]".
//
// The value behind the positions (WidgetSliderInput) lies between a
// minimum and a maximum on whole steps. The user changes it by dragging the
// bar, clicking the track (the bar jumps to the click), pressing an arrow
// (one step), clicking the marker (whole steps from the value towards the
// default), and with the keys Left and Up (one step down), Right and Down
// (one step up), Home and End (minimum, maximum). Each change sends
// "change" with "value" to the input. Main thread only.
#include "rocket/Controls/ElementFormControl.h"
#include "rocket/Core/EventListener.h"

namespace Rocket::Controls {

class WidgetSlider : public Core::EventListener {
 public:
  enum Orientation { VERTICAL, HORIZONTAL };

  explicit WidgetSlider(ElementFormControl* control);
  ~WidgetSlider() override;
  WidgetSlider(const WidgetSlider&) = delete;
  WidgetSlider& operator=(const WidgetSlider&) = delete;

  // Makes the parts; false (and none made) when one cannot be made.
  bool Initialise();

  void SetOrientation(Orientation orientation);
  Orientation GetOrientation() const { return orientation; }
  // Places the bar (no event).
  void SetBarPosition(float position);
  float GetBarPosition() const { return bar_position; }
  // Places the marker; outside 0 to 1 it is hidden.
  void SetDefaultPosition(float position);
  float GetDefaultPosition() const { return default_position; }
  Core::Element* GetMarker() const { return marker; }

  // The natural size of the input.
  Core::Vector2f GetDimensions() const;
  // The input's box changed: places the parts.
  void OnLayout();

  void ProcessEvent(Core::Event& event) override;

 protected:
  // The user moved the bar to a position; returns where it ends up.
  virtual float OnBarChange(float position) = 0;
  // One step down or up; return the new position.
  virtual float OnLineDecrement() = 0;
  virtual float OnLineIncrement() = 0;
  // Home and End.
  virtual float OnJump(bool to_end) = 0;

  ElementFormControl* control;

 private:
  void PositionParts();
  // The length of a part along the slider from its style, or `fallback`.
  float LengthOf(Core::Element* part, float fallback) const;
  float MouseAlong(const Core::Event& event) const;

  Orientation orientation = HORIZONTAL;
  Core::Element* track = nullptr;
  Core::Element* marker = nullptr;
  Core::Element* bar = nullptr;
  Core::Element* arrows[2] = {nullptr, nullptr};
  float bar_position = 0;
  float default_position = -1;
  float drag_grab = 0;  // where on the bar the drag took hold
  Core::Element* pressed = nullptr;  // the part the last press landed on
};

// The slider of a range input: the value, its range and steps.
class WidgetSliderInput final : public WidgetSlider {
 public:
  explicit WidgetSliderInput(ElementFormControl* control) : WidgetSlider(control) {}

  // Takes the range and step (a step of 0 or less means none) and keeps the
  // value within them.
  void SetRange(float minimum, float maximum);
  void SetStep(float step);
  // Sets the value as code does: kept within the range and steps, no event.
  void SetValue(float value);
  float GetValue() const { return value; }
  // The default marker's value; a position outside the range hides it.
  void SetDefaultValue(float default_value);
  // The value as the "value" attribute holds it.
  static Core::String FormatValue(float value);

 protected:
  float OnBarChange(float position) override;
  float OnLineDecrement() override;
  float OnLineIncrement() override;
  float OnJump(bool to_end) override;

 private:
  float Clamp(float candidate) const;
  float PositionOf(float candidate) const;
  // A change by the user: stores it and sends "change" when it differs.
  float SetValueByUser(float candidate);

  float minimum = 0, maximum = 100, step = 1, value = 0;
  float default_value = -1;
  bool has_default = false;
};

}  // namespace Rocket::Controls
