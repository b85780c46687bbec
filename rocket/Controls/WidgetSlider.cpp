/*
 * Moves a bar along a track and turns its position into a number. WidgetSlider owns the parts, the
 * geometry and the input events, and knows only positions from 0 to 1; WidgetSliderInput holds the
 * range, step and value. User input passes from ProcessEvent to one of the On... methods, which
 * settles the value and returns the position the bar may take, and SetBarPosition then applies it.
 * Values set from code go the other way, through Clamp and PositionOf. Initialise must succeed
 * before there are any parts, and a null track marks that state.
 */
#include "rocket/Controls/WidgetSlider.h"

#include "rocket/Core/Event.h"
#include "rocket/Core/Factory.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/layout/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Rocket::Controls {

using namespace Rocket::Core;

namespace {

// Natural size in pixels, along and across the slider, then the marker's length when its style
// gives none.
constexpr float kNaturalLength = 100;
constexpr float kNaturalThickness = 16;
constexpr float kMarkerLength = 2;

const char* const kControlEvents[] = {"keydown", "mousedown", "click"};

}  // namespace

WidgetSlider::WidgetSlider(ElementFormControl* parent) : control(parent) {}

WidgetSlider::~WidgetSlider()
{
  for (const char* event : kControlEvents) control->RemoveEventListener(event, this, true);
  // The five part pointers are set together, so the track stands for all of them.
  if (track == nullptr) return;
  bar->RemoveEventListener("dragstart", this);
  bar->RemoveEventListener("drag", this);
  for (Element* arrow : arrows) arrow->RemoveEventListener("mousedown", this);
  for (Element* part : {track, marker, bar, arrows[0], arrows[1]}) control->RemoveChild(part);
}

// Makes all the parts before it attaches any, so a failure leaves the control's children as they
// were and only the references must be given back.
bool WidgetSlider::Initialise()
{
  const char* const tags[] = {"slidertrack", "sliderdefault", "sliderbar", "sliderarrowdec",
                              "sliderarrowinc"};
  Element* parts[5] = {};
  for (int i = 0; i < 5; ++i) {
    parts[i] = Factory::InstanceElement(control, "*", tags[i], XMLAttributes());
    if (parts[i] == nullptr) {
      for (Element* made : parts)
        if (made != nullptr) made->RemoveReference();
      return false;
    }
  }
  for (Element* part : parts) {
    control->AppendChild(part, false);
    // From here on the tree keeps the part alive, and the pointers stored below are borrowed.
    part->RemoveReference();
    // The input takes the focus, whichever part is pressed; clicks arrive
    // at the input too, and are matched with the part that was pressed.
    part->SetProperty("focus", "none");
  }
  track = parts[0];
  marker = parts[1];
  bar = parts[2];
  arrows[0] = parts[3];
  arrows[1] = parts[4];
  bar->SetProperty("drag", "drag");
  marker->SetAttribute("tooltip", String("[SliderDefault]"));
  marker->SetProperty("display", "none");
  bar->AddEventListener("dragstart", this);
  bar->AddEventListener("drag", this);
  for (Element* arrow : arrows) arrow->AddEventListener("mousedown", this);
  // Captured on the control, so presses on the parts are heard here as well; the event's target
  // then tells which part it was.
  for (const char* event : kControlEvents) control->AddEventListener(event, this, true);
  return true;
}

void WidgetSlider::SetOrientation(Orientation new_orientation)
{
  if (orientation == new_orientation) return;
  orientation = new_orientation;
  control->DirtyLayout();
}

void WidgetSlider::SetBarPosition(float position)
{
  // The finite test comes first because a NaN would pass through the clamp and spoil all the
  // offsets.
  bar_position = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f);
  PositionParts();
}

// Unlike the bar's position this one isn't clamped: a value outside 0 to 1 means that there is no
// default to show, and hides the marker.
void WidgetSlider::SetDefaultPosition(float position)
{
  default_position = std::isfinite(position) ? position : -1;
  if (marker != nullptr)
    marker->SetProperty("display",
                        default_position >= 0 && default_position <= 1 ? "inline" : "none");
  PositionParts();
}

Vector2f WidgetSlider::GetDimensions() const
{
  return orientation == HORIZONTAL ? Vector2f(kNaturalLength, kNaturalThickness)
                                   : Vector2f(kNaturalThickness, kNaturalLength);
}

float WidgetSlider::LengthOf(Element* part, float fallback) const
{
  const ComputedValues& v = part->GetComputedValues();
  const Style::Length& length = orientation == HORIZONTAL ? v.width : v.height;
  // Only pixel lengths count; a percentage or "auto" gives the fallback.
  return length.type == Style::Length::Px ? std::max(0.0f, length.value) : fallback;
}

void WidgetSlider::OnLayout()
{
  PositionParts();
  if (track == nullptr) return;
  for (Element* part : {track, marker, bar, arrows[0], arrows[1]}) LayoutEngine::SetLaidOut(part);
}

// Places the parts from the control's present box, so a moved bar needs no new layout.
void WidgetSlider::PositionParts()
{
  if (track == nullptr) return;
  const Box& box = control->GetBox();
  const Vector2f origin = box.GetPosition(Box::CONTENT);
  const Vector2f size = box.GetSize(Box::CONTENT);
  const bool horizontal = orientation == HORIZONTAL;
  const float length = horizontal ? size.x : size.y;
  const float thickness = horizontal ? size.y : size.x;
  auto place = [&](Element* part, float along, float part_length) {
    const Vector2f part_size = horizontal ? Vector2f(part_length, thickness) : Vector2f(thickness, part_length);
    const Vector2f offset = horizontal ? Vector2f(along, 0) : Vector2f(0, along);
    part->SetBox(Box(part_size));
    part->SetOffset(origin + offset, control);
  };
  // Each arrow gets half the length at most, so the two never overlap. Without a pixel length in
  // its style an arrow takes no room.
  const float dec = std::min(LengthOf(arrows[0], 0), length / 2);
  const float inc = std::min(LengthOf(arrows[1], 0), length / 2);
  const float track_length = std::max(0.0f, length - dec - inc);
  const float bar_length = std::min(LengthOf(bar, thickness), track_length);
  // The bar's start moves over the travel, not the whole track. With a length of 200, arrows of 16
  // and a bar of 16, the track is 168 and the travel 152, so position 0.5 puts the bar at 16 + 76
  // = 92.
  const float travel = track_length - bar_length;
  place(arrows[0], 0, dec);
  place(arrows[1], length - inc, inc);
  place(track, dec, track_length);
  place(bar, dec + travel * bar_position, bar_length);
  const float marker_length = std::min(LengthOf(marker, kMarkerLength), track_length);
  // The marker's middle stands where the bar's middle would.
  const float marker_at = dec + travel * std::clamp(default_position, 0.0f, 1.0f) +
                          (bar_length - marker_length) / 2;
  place(marker, marker_at, marker_length);
}

float WidgetSlider::MouseAlong(const Event& event) const
{
  return static_cast<float>(orientation == HORIZONTAL ? event.GetParameter<int>("mouse_x", 0)
                                                      : event.GetParameter<int>("mouse_y", 0));
}

void WidgetSlider::ProcessEvent(Event& event)
{
  if (control->IsDisabled() || track == nullptr) return;
  // The element whose listener is running, not the one that was hit; the latter is
  // GetTargetElement.
  Element* target = event.GetCurrentElement();
  const bool horizontal = orientation == HORIZONTAL;
  auto along = [horizontal](const Vector2f& v) { return horizontal ? v.x : v.y; };
  const float track_start = along(track->GetAbsoluteOffset(Box::BORDER));
  const float track_length = along(track->GetBox().GetSize());
  const float bar_length = along(bar->GetBox().GetSize());
  const float travel = track_length - bar_length;
  // The reverse of the placing in PositionParts, in the mouse's coordinates. A bar that fills its
  // track has no travel, and the position is 0 instead of a division by zero.
  auto position_at = [&](float bar_start) {
    return travel > 0 ? (bar_start - track_start) / travel : 0.0f;
  };

  if (target == bar && event == "dragstart") {
    // Remembers how far into the bar it was grabbed, so that it doesn't jump to the pointer.
    // Grabbed at 95 with its start at 92, it has its start at 107 when the pointer is at 110.
    drag_grab = MouseAlong(event) - along(bar->GetAbsoluteOffset(Box::BORDER));
  } else if (target == bar && event == "drag") {
    // The bar goes to the position that comes back, not to the pointer's, so it moves in steps
    // when the value does.
    SetBarPosition(OnBarChange(std::clamp(position_at(MouseAlong(event) - drag_grab), 0.0f, 1.0f)));
  } else if (target == control && event == "mousedown") {
    pressed = event.GetTargetElement();
    // Arrows act on the press; the click that follows finds neither track nor marker and does
    // nothing more.
    if (pressed == arrows[0]) SetBarPosition(OnLineDecrement());
    else if (pressed == arrows[1]) SetBarPosition(OnLineIncrement());
  } else if (target == control && event == "click") {
    // The click belongs to the part that was pressed.
    Element* part = pressed;
    // Cleared before the value changes, so a later click without a press of its own does nothing.
    pressed = nullptr;
    if (part == track) {
      // The bar jumps so that its middle lies under the click.
      SetBarPosition(OnBarChange(std::clamp(position_at(MouseAlong(event) - bar_length / 2), 0.0f, 1.0f)));
    } else if (part == marker) {
      SetBarPosition(OnBarChange(default_position));
    }
  } else if (target == control && event == "keydown") {
    switch (event.GetParameter<int>("key_identifier", Input::KI_UNKNOWN)) {
      case Input::KI_LEFT:
      case Input::KI_UP: SetBarPosition(OnLineDecrement()); break;
      case Input::KI_RIGHT:
      case Input::KI_DOWN: SetBarPosition(OnLineIncrement()); break;
      case Input::KI_HOME: SetBarPosition(OnJump(false)); break;
      case Input::KI_END: SetBarPosition(OnJump(true)); break;
      // Other keys go on to other listeners; only the keys used here are stopped.
      default: return;
    }
    event.StopPropagation();
  }
}

// --- The value -----------------------------------------------------------------------

String WidgetSliderInput::FormatValue(float number)
{
  char buffer[32];
  // "%g" keeps six significant digits and drops trailing zeros, so 0.5 gives "0.5" and a million
  // "1e+06". The comparison with 0 also catches negative zero, which would print as "-0".
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(number == 0 ? 0.0f : number));
  return buffer;
}

float WidgetSliderInput::Clamp(float candidate) const
{
  if (!std::isfinite(candidate)) candidate = minimum;
  // The step grid starts at the minimum, not at 0: with a minimum of 5 and a step of 10, 18
  // becomes 15. The bounds are sorted below because the minimum may be the larger one.
  if (step > 0) candidate = minimum + std::round((candidate - minimum) / step) * step;
  // A maximum off the step grid is still reachable.
  return std::clamp(candidate, std::min(minimum, maximum), std::max(minimum, maximum));
}

float WidgetSliderInput::PositionOf(float candidate) const
{
  // Holds for a reversed range too: from 100 down to 0, the value 75 stands at 0.25. An empty
  // range gives 0.
  return maximum != minimum ? (candidate - minimum) / (maximum - minimum) : 0.0f;
}

void WidgetSliderInput::SetRange(float new_minimum, float new_maximum)
{
  minimum = std::isfinite(new_minimum) ? new_minimum : 0;
  maximum = std::isfinite(new_maximum) ? new_maximum : minimum;
  // The value and the default's marker both depend on the range, so both are worked out again.
  SetValue(value);
  if (has_default) SetDefaultValue(default_value);
}

void WidgetSliderInput::SetStep(float new_step)
{
  // A step of 0 means that the value moves freely; negative and non-finite steps are taken as
  // that.
  step = std::isfinite(new_step) && new_step > 0 ? new_step : 0;
  SetValue(value);
  if (has_default) SetDefaultValue(default_value);
}

void WidgetSliderInput::SetValue(float new_value)
{
  value = Clamp(new_value);
  SetBarPosition(PositionOf(value));
}

void WidgetSliderInput::SetDefaultValue(float new_default)
{
  // Kept as given, not rounded, so that a later change of range or step starts from the real
  // default.
  default_value = new_default;
  has_default = true;
  // The marker stands on the step nearest the default (halves away from 0).
  float steps_from_minimum = new_default - minimum;
  if (step > 0) steps_from_minimum = std::round(steps_from_minimum / step) * step;
  // A range from 0 to 100 with a step of 10 puts a default of 25 at 30, position 0.3. An empty
  // range gives -1, which hides the marker.
  SetDefaultPosition(maximum != minimum ? steps_from_minimum / (maximum - minimum) : -1);
}

// The way in for all user input. An unchanged value sends nothing, so dragging within one step
// stays silent.
float WidgetSliderInput::SetValueByUser(float candidate)
{
  const float clamped = std::clamp(candidate, std::min(minimum, maximum), std::max(minimum, maximum));
  if (clamped != value) {
    // Stored before the attribute and the event, so that whoever reacts to them reads the new
    // value.
    value = clamped;
    const String text = FormatValue(value);
    control->SetAttribute("value", text);
    Dictionary parameters;
    parameters.Set("value", text);
    control->DispatchEvent("change", parameters);
  }
  // Reads the value again, because a listener may have set another; the caller then moves the bar
  // to where it really belongs.
  return PositionOf(value);
}

float WidgetSliderInput::OnBarChange(float position)
{
  // Whole steps from the present value towards the position.
  const float target = minimum + position * (maximum - minimum);
  if (step <= 0) return SetValueByUser(target);
  // With a range from 0 to 100, a step of 10 and a value of 20, position 0.47 aims at 47: 2.7
  // steps away, rounded to 3, which gives 50.
  return SetValueByUser(value + std::round((target - value) / step) * step);
}

float WidgetSliderInput::OnLineDecrement()
{
  return SetValueByUser(Clamp(value - (step > 0 ? step : (maximum - minimum) / 100)));
}

float WidgetSliderInput::OnLineIncrement()
{
  // Without a step, one press moves by a hundredth of the range. With a maximum of 100 and a step
  // of 40, going up from 80 gives 120, which Clamp brings back to 100.
  return SetValueByUser(Clamp(value + (step > 0 ? step : (maximum - minimum) / 100)));
}

float WidgetSliderInput::OnJump(bool to_end)
{
  return SetValueByUser(to_end ? maximum : minimum);
}

}  // namespace Rocket::Controls
