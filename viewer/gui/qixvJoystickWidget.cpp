/*
 * Turns the pull on a knob into a pan velocity for the document's navigator. ProcessEvent measures
 * the pointer against the circle's centre, KnobOffset limits the pull, PlaceKnob shows it and
 * PanVelocity converts it to the image's axes. Releasing the knob centres it and leaves the motion
 * to the navigator's inertia. Wheel turns go to the document instead, and the base class sees the
 * events afterwards.
 */
#include "viewer/gui/qixvJoystickWidget.h"

#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "viewer/documents/qixvDocumentInput.h"
#include "viewer/documents/qixvImageDocumentAccess.h"
#include "viewer/documents/qixvNavigator.h"

#include <cmath>

qixvJoystickWidget::qixvJoystickWidget(qixSettingsManager* settings, qixvImageDocument& document)
    : qixvWidget(settings), m_document(document)
{
}

void qixvJoystickWidget::Build()
{
  m_circle = AddElement("div", {7, 7});
  m_circle->SetClass("joystickCircle", true);
  m_knob = AddElement("div", {19, 19});
  m_knob->SetClass("joystick", true);
  // The knob is dragged here, not the pane behind it.
  GetRoot()->SetProperty("drag", "drag");
  for (const char* event : {"drag", "mousedown", "dragend", "mousescroll"}) Listen(event);
  // "mouseup" is bound by the base already.
}

qixPoint qixvJoystickWidget::KnobOffset(std::int32_t dx, std::int32_t dy)
{
  // A pull beyond the reach keeps its direction: (30, 40) is 50 long and becomes (15, 20), cut
  // from 15.6 and 20.8. Cutting towards zero keeps the result within the reach.
  if (std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) > kReach) {
    const double a = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
    dx = static_cast<std::int32_t>(kReach * std::cos(a));
    dy = static_cast<std::int32_t>(kReach * std::sin(a));
  }
  return {dx, dy};
}

qixPointF qixvJoystickWidget::PanVelocity(const qixPoint& knob, bool inverted, float angle, bool mirrored)
{
  // A knob at (10, -4) gives (15, -6), inverted (-15, 6). The mirror flips x before the rotation,
  // while x is still the view's horizontal.
  qixPoint v = ScalePointRounded(knob, 1.5);
  if (inverted) v = ScalePointRounded(v, -1.0);
  if (mirrored) v.x = -v.x;
  return RotatePoint({static_cast<float>(v.x), static_cast<float>(v.y)}, {0.0f, 0.0f}, angle);
}

void qixvJoystickWidget::PlaceKnob(const qixPoint& offset)
{
  if (m_knob == nullptr) return;
  // The 19 dp are the rest position from Build; the offset is already in pixels and must not be
  // scaled.
  m_knob->SetProperty("left", FormatString("%dpx", DpToPixels(19) + offset.x));
  m_knob->SetProperty("top", FormatString("%dpx", DpToPixels(19) + offset.y));
}

void qixvJoystickWidget::ProcessEvent(Rocket::Core::Event& event)
{
  const Rocket::Core::String& type = event.GetType();
  qixvNavigator& navigator = NavigatorOf(m_document);
  // The GUI engine drags with the left button only and names no button in
  // its drag events.
  const std::int32_t button = EventButton(event);
  const bool left = button == 0 || (button == -1 && (type == "drag" || type == "dragend"));
  if (left && m_circle != nullptr) {
    if (type == "drag" || type == "mousedown") {
      if (type == "mousedown") navigator.ReleaseHold();
      // Read anew at each event, so the pull stays right if the widget has moved. The centre lies
      // 28 dp inside the circle, which with Build's 7 makes 35, half of the widget's 70.
      const Rocket::Core::Vector2f circle = m_circle->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
      const qixPoint knob =
          KnobOffset(static_cast<std::int32_t>(event.GetParameter<int>("mouse_x", 0) - (DpToPixels(28) + circle.x)),
                     static_cast<std::int32_t>(event.GetParameter<int>("mouse_y", 0) - (DpToPixels(28) + circle.y)));
      PlaceKnob(knob);
      navigator.SetBounce(false);
      const qixPosition& position = navigator.GetPosition();
      navigator.SetPanVelocity(PanVelocity(knob, ReadBool(kInvert, false), position.angle, position.mirror != 0),
                               {0.0f, 0.0f});
    } else if (type == "dragend" || type == "mouseup") {
      // The velocity is not cleared here: ApplyInertia takes over from it.
      PlaceKnob({0, 0});
      navigator.SetBounce(false);
      navigator.ApplyInertia();
    }
  }
  if (type == "mousescroll") {
    const qixPoint at = InputOf(m_document).GetMousePosition(event);
    AsDocument(m_document).OnMouseWheel(at.x, at.y, event.GetParameter<int>("wheel_delta", 0),
                            event.GetParameter<int>("key_modifier_state", 0));
    // The pane would turn the wheel over the image a second time.
    event.StopPropagation();
  }
  qixvWidget::ProcessEvent(event);
}
