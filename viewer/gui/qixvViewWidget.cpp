/*
 * Turns presses, drags and typed numbers on a small ring into navigator calls, and shows the
 * navigator's angle as a marker position and a number. Event handlers never move the marker
 * themselves: they call RotateTo, and Update redraws once the navigator's angle or mirror state
 * differs from the pair last shown. Setting m_shownAngle to 361 forces that redraw, which also
 * ends typing. Build has to run before events arrive, since ProcessEvent chooses its action by
 * comparing element pointers.
 */
#include "viewer/gui/qixvViewWidget.h"

#include "foundation/qixException.h"
#include "foundation/qixRounding.h"
#include "foundation/qixVariant.h"
#include "rocket/Core/Element.h"
#include "rocket/Core/Event.h"
#include "rocket/Core/Input.h"

#include <cctype>
#include <cmath>
#include <numbers>

namespace {

// Degrees per radian: multiplying by it gives degrees, dividing gives radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

float Normalize(double angle)
{
  // fmod keeps the sign of its input, so -90 stays -90 until the next line lifts it to 270; 450
  // becomes 90.
  double a = std::fmod(angle, 360.0);
  if (a < 0.0) a += 360.0;
  // A tiny negative remainder plus 360 can round to exactly 360, which is folded to 0 here.
  if (a >= 360.0) a -= 360.0;
  return static_cast<float>(a);
}

qixString TextOf(Rocket::Core::Element* element)
{
  return element != nullptr ? qixString(element->GetInnerRML()) : qixString();
}

}  // namespace

qixvViewWidget::qixvViewWidget(qixSettingsManager* settings, qixvNavigator& navigator)
    : qixvWidget(settings), m_navigator(navigator)
{
}

std::int32_t qixvViewWidget::UserAngle(float angle, bool mirrored)
{
  // Unmirrored, angle 270 reads as 90, while angle 90 gives 270, which the first loop brings to
  // -90. A value of 180 stays and -180 becomes 180, so a half turn has one reading.
  std::int32_t t = qixRounding::RoundToInt32(mirrored ? angle : 360.0 - angle);
  while (t > 180) t -= 360;
  while (t <= -180) t += 360;
  return t;
}

qixString qixvViewWidget::AngleText(std::int32_t userAngle)
{
  return userAngle == 0 ? qixString("0°") : FormatString("%d", userAngle);
}

float qixvViewWidget::SnapTarget(float k)
{
  // k must not be negative: the remainder would then be negative too and always pass the "30 or
  // less" test. Normalize delivers such values.
  const std::int32_t whole = qixRounding::RoundToInt32(k);
  const std::int32_t r = whole % 90;
  // 75 leaves 75 and goes up to 90; 120 leaves 30 and goes back to 90; 45 is returned as it came.
  // 350 goes up to 360, not to 0.
  if (r >= 60) return static_cast<float>(whole - r + 90);
  if (r <= 30) return static_cast<float>(whole - r);
  return k;
}

std::optional<std::int32_t> qixvViewWidget::ReadTypedAngle(const qixString& text)
{
  // A conversion that throws qixException means "no angle", so bad input ends here instead of
  // leaving the event handler.
  try {
    return static_cast<std::int32_t>(qixVariant(text).GetIntegerInRange(INT32_MIN, INT32_MAX, "int"));
  } catch (const qixException&) {
    return std::nullopt;
  }
}

void qixvViewWidget::Build()
{
  m_ring = AddElement("div", {4, 2});
  m_ring->SetClass("rotationRing", true);
  // Drags on the ring turn the view rather than drag the pane behind it.
  m_ring->SetProperty("drag", "drag");
  // Marker and text are children of the ring, so mouse events on them bubble up to the ring's
  // listeners.
  m_marker = AddElement("div", {16, 1}, m_ring);
  m_marker->SetClass("rotationRingPos", true);
  m_text = AddElement("div", {6, 0}, m_ring);
  m_text->SetClass("rotationRingText", true);
  m_text->SetProperty("tab-index", "auto");
  m_text->SetProperty("focus", "auto");
  m_birdsEye = AddElement("div", {47, 3});
  m_birdsEye->SetClass("bird", true);
  m_birdsEye->SetAttribute("tooltip", Rocket::Core::String("[BirdsEyeTooltip]"));
  m_mirror = AddElement("div", {47, 22});
  m_mirror->SetClass("mirror", true);
  m_mirror->SetAttribute("tooltip", Rocket::Core::String("[MirrorTooltip]"));
  for (const char* event : {"drag", "dragend", "mousedown", "mouseup", "mousemove", "dblclick"}) Listen(event, m_ring);
  Listen("mousedown", m_mirror);
  Listen("focus", m_text);
  Listen("blur", m_text);
  // Keys are taken in the capture phase, which lets ProcessKey stop them early while an angle is
  // typed.
  Listen("keydown", m_text, true);
  Listen("keyup", m_text, true);
  Listen("mousedown", m_birdsEye);
}

void qixvViewWidget::Update()
{
  const qixPosition& position = m_navigator.GetPosition();
  const bool mirrored = position.mirror != 0;
  if (position.angle == m_shownAngle && mirrored == m_shownMirror) return;
  m_shownAngle = position.angle;
  m_shownMirror = mirrored;
  // Direction of the marker on a screen whose y grows downwards. Angle 0 gives 270, whose sine of
  // -1 puts the marker at left 15, top 0. Angle 90 gives 180, the left side, or 0, the right side,
  // when mirrored. ProcessRingEvent computes the inverse, so both must change together.
  double f = 270.0 - position.angle;
  if (mirrored) f = 180.0 - f;
  f /= kDegrees;
  if (m_marker != nullptr) {
    m_marker->SetProperty("left", DpText(15 + qixRounding::RoundToInt32(15.0 * std::cos(f))));
    m_marker->SetProperty("top", DpText(15 + qixRounding::RoundToInt32(15.0 * std::sin(f))));
  }
  if (m_text != nullptr) m_text->SetInnerRML(AngleText(UserAngle(position.angle, mirrored)).c_str());
  // The line above has just overwritten what was typed, so typing ends here, also when the view
  // turned by other means meanwhile.
  if (m_typing) {
    m_typing = false;
    SetFocusOnMouseUp(true);
  }
}

void qixvViewWidget::ApplyTypedText()
{
  // The text returns to the current angle at the next update, whatever
  // was typed.
  m_shownAngle = 361.0f;
  const std::optional<std::int32_t> value = ReadTypedAngle(TextOf(m_text));
  if (!value) return;
  // Typing -90 unmirrored gives u = 270 and angle 90, which UserAngle shows as -90 again. Larger
  // input such as 450 gives -90, which Normalize folds to 270.
  const double u = *value < 0 ? static_cast<double>(*value) + 360.0 : static_cast<double>(*value);
  const double angle = m_shownMirror ? u : 360.0 - u;
  m_navigator.ReleaseHold();
  if (!m_navigator.IsLocked()) m_navigator.RotateTo(Normalize(angle), 1, 0);
}

void qixvViewWidget::ProcessKey(Rocket::Core::Event& event)
{
  // Keys pass on untouched unless a double click has started typing.
  if (!m_typing) return;
  const int key = event.GetParameter<int>("key_identifier", 0);
  qixString text = TextOf(m_text);
  if (event.GetType() == "keyup") {
    if (key == Rocket::Core::Input::KI_RETURN || key == Rocket::Core::Input::KI_NUMPADENTER) {
      ApplyTypedText();
    } else if (key == Rocket::Core::Input::KI_BACK && !text.empty()) {
      // Typing starts from an empty text and adds only digits and "-", so dropping one byte drops
      // one character.
      text.pop_back();
      m_text->SetInnerRML(text.c_str());
    }
  } else if (event.GetType() == "keydown") {
    qixString add;
    if (key >= Rocket::Core::Input::KI_0 && key <= Rocket::Core::Input::KI_9)
      add = static_cast<char>('0' + key - Rocket::Core::Input::KI_0);
    else if (key >= Rocket::Core::Input::KI_NUMPAD0 && key <= Rocket::Core::Input::KI_NUMPAD9)
      add = static_cast<char>('0' + key - Rocket::Core::Input::KI_NUMPAD0);
    else if (key == Rocket::Core::Input::KI_OEM_MINUS || key == Rocket::Core::Input::KI_SUBTRACT)
      add = "-";
    if (!add.empty() && m_text != nullptr) m_text->SetInnerRML((text + add).c_str());
  }
  // While typing, keys without a meaning here are stopped as well, so they trigger nothing further
  // along.
  event.StopPropagation();
}

void qixvViewWidget::ProcessEvent(Rocket::Core::Event& event)
{
  const Rocket::Core::String& type = event.GetType();
  if (type.size() >= 3 && std::tolower(static_cast<unsigned char>(type[0])) == 'k' &&
      std::tolower(static_cast<unsigned char>(type[1])) == 'e' && std::tolower(static_cast<unsigned char>(type[2])) == 'y') {
    ProcessKey(event);
    return;
  }
  const Rocket::Core::Element* current = event.GetCurrentElement();
  const std::int32_t button = EventButton(event);
  if (type == "mousedown" && button == 0 && current == m_birdsEye) {
    m_navigator.ReleaseHold();
    // Only an elevation of exactly 0 goes to -90; anything else, such as one caught halfway, goes
    // back to 0.
    m_navigator.AnimateElevation(m_navigator.GetPosition().elevation == 0.0f ? -90.0f : 0.0f, 20);
  } else if (type == "mousedown" && button == 0 && current == m_mirror) {
    m_navigator.ToggleMirror();
  } else if (current == m_text) {
    // Leaving the text without Return discards the input: the next Update restores the current
    // angle.
    if (type == "blur" && m_typing) m_shownAngle = 361.0f;
  } else if (current == m_ring) {
    ProcessRingEvent(event);
  }
  qixvWidget::ProcessEvent(event);
}

void qixvViewWidget::ProcessRingEvent(Rocket::Core::Event& event)
{
  const Rocket::Core::String& type = event.GetType();
  const std::int32_t button = EventButton(event);
  const Rocket::Core::Vector2f at = m_ring->GetAbsoluteOffset(Rocket::Core::Box::BORDER);
  const float r = static_cast<float>(DpToPixels(20));
  const auto dx = static_cast<std::int32_t>(event.GetParameter<int>("mouse_x", 0) - (at.x + r));
  const auto dy = static_cast<std::int32_t>(event.GetParameter<int>("mouse_y", 0) - (at.y + r));
  // Cleared before the turning code below, so the release itself no longer rotates the view.
  if (m_dragging && (type == "dragend" || type == "mouseup")) m_dragging = false;
  // Within 4 pixels of the centre the direction is too unsteady to turn by; that area serves
  // hovering and the double click.
  if (std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) > 4.0) {
    const double d = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kDegrees;
    // A pointer straight to the right has d = 0: k is 270 unmirrored and 90 mirrored, and both
    // read as 90 to the user.
    const float k = Normalize(m_navigator.GetPosition().mirror != 0 ? d - 270.0 : 270.0 - d);
    if (type == "mousemove" && m_text != nullptr) {
      m_text->SetClass("rotationRingTextHover", false);
      m_text->RemoveAttribute("title");
    }
    if (type == "mousedown" && button == 0) {
      m_dragging = true;
      m_navigator.ReleaseHold();
      m_navigator.RotateTo(SnapTarget(k), 20, 0);
    } else if (m_dragging) {
      m_navigator.RotateTo(k, 3, 0);
    }
  } else if (m_text != nullptr) {
    if (type == "mousemove" && !m_dragging) {
      m_text->SetClass("rotationRingTextHover", true);
      m_text->SetAttribute("title", Rocket::Core::String("WVRotationDoubleClickType"));
    } else if (type == "dblclick") {
      m_text->SetClass("rotationRingTextHover", false);
      m_text->RemoveAttribute("title");
      m_text->SetInnerRML("");
      m_typing = true;
      // The mouse-up that ends the double click would otherwise move the focus to the root's
      // parent, and the resulting blur would end typing at once.
      SetFocusOnMouseUp(false);
      m_text->Focus();
    }
  }
}
