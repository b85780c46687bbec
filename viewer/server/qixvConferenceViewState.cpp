#include "viewer/server/qixvConferenceViewState.h"

#include "foundation/qixVariant.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <strings.h>

qixvConferenceViewState::qixvConferenceViewState(const qixvConferenceViewState& other)
    : m_updatedBy(other.m_updatedBy),
      m_position(other.m_position),
      m_controls(other.m_controls),
      m_jump(other.m_jump),
      m_positionChanged(other.m_positionChanged),
      m_controlsChanged(other.m_controlsChanged),
      m_hasZ(other.m_hasZ)
{
}

qixvConferenceViewState& qixvConferenceViewState::operator=(const qixvConferenceViewState& other)
{
  if (this == &other) return *this;
  m_updatedBy = other.m_updatedBy;
  m_position = other.m_position;
  m_controls.Assign(other.m_controls);
  m_jump = other.m_jump;
  m_positionChanged = other.m_positionChanged;
  m_controlsChanged = other.m_controlsChanged;
  m_hasZ = other.m_hasZ;
  return *this;
}

void qixvConferenceViewState::Reset()
{
  m_updatedBy.clear();
  m_position = qixPosition();
  m_position.scale = 0.0f;
  m_controls.Assign(qixvImageControlsState());
  m_jump = false;
  m_positionChanged = false;
  m_controlsChanged = false;
  m_hasZ = true;
}

void qixvConferenceViewState::SetPosition(const qixPosition& position, bool hasZ)
{
  m_hasZ = hasZ;
  const qixPosition& p = m_position;
  // Exact comparison: a NaN never equals anything, so it always counts.
  if (p.x == position.x && p.y == position.y && p.z == position.z && p.scale == position.scale &&
      p.angle == position.angle && p.elevation == position.elevation && p.mirror == position.mirror)
    return;
  m_position.x = position.x;
  m_position.y = position.y;
  m_position.z = position.z;
  m_position.scale = position.scale;
  m_position.angle = position.angle;
  m_position.elevation = position.elevation;
  m_position.mirror = position.mirror;
  m_position.keep = position.keep;
  m_positionChanged = true;
}

bool qixvConferenceViewState::SetImageControls(const qixvImageControlsState& controls, bool markChanged)
{
  if (!controls.Differs(m_controls)) return false;
  m_controls.Assign(controls);
  m_controlsChanged = markChanged;
  return true;
}

bool qixvConferenceViewState::TakeJump()
{
  const bool jump = m_jump;
  m_jump = false;
  return jump;
}

namespace {

qixString FloatText(float value) { return FormatString("%f", static_cast<double>(value)); }

}  // namespace

qixXmlNode* qixvConferenceViewState::WriteXml(qixXmlNode* parent, const qixString& objectId)
{
  qixXmlNode* image = AppendEmptyXmlElement(parent, "image." + objectId);
  if (m_positionChanged) {
    qixXmlNode* position = AppendEmptyXmlElement(image, "position");
    AppendXmlElement(position, "x", FloatText(m_position.x));
    AppendXmlElement(position, "y", FloatText(m_position.y));
    AppendXmlElement(position, "angle", FloatText(m_position.angle));
    AppendXmlElement(position, "elevation", FloatText(m_position.elevation));
    AppendXmlElement(position, "scale", FloatText(m_position.scale));
    AppendXmlElement(position, "mirrored", qixString(m_position.mirror ? "1" : "0"));
    if (m_hasZ) AppendXmlElement(position, "z", FormatString("%d", m_position.z));
    if (m_jump) AppendXmlElement(position, "jump", qixString("1"));
    m_jump = false;
    m_positionChanged = false;
  }
  if (m_controlsChanged) {
    m_controls.WriteXml(image);
    m_controlsChanged = false;
  }
  return image;
}

namespace {

// Whether the text is empty (a missing value reads 0) or begins with a
// decimal number; "nan", "inf" and other words are no number.
bool IsNumberText(const qixString& text)
{
  std::size_t i = text.find_first_not_of(" \t\r\n\f\v");
  if (i == qixString::npos) return true;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// "name = text" for a refusal, a long text cut (at a character's start).
qixString Refusal(const qixString& name, const qixString& text)
{
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return name + " = " + text;
  std::size_t n = kShown;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return name + " = " + text.substr(0, n) + "...";
}

// The first adjustment of the element whose value is no finite number
// ("gamma = inf"); empty when there is none.
qixString FindUnusableControl(const qixXmlNode* element)
{
  const auto check = [](const qixXmlNode* parent, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const qixXmlNode* child = FindXmlElement(parent, name);
      if (child == nullptr) continue;
      const qixString text(child->value(), child->value_size());
      if (!IsNumberText(text) || !std::isfinite(qixVariant(text).GetFloat())) return Refusal(name, text);
    }
    return qixString();
  };
  if (const qixXmlNode* controls = FindXmlElement(element, "imagecontrols")) {
    const qixString refused = check(controls, {"gamma", "brightness", "contrast", "red", "green", "blue"});
    if (!refused.empty()) return refused;
  }
  const qixXmlNode* custom = FindXmlElement(element, "customcontrols");
  for (const qixXmlNode* node = FindXmlElement(custom, ""); node != nullptr; node = FindXmlNextSibling(node, "")) {
    // "subimage" and its index, which the adjustments read as int32.
    const qixString name(node->name(), node->name_size());
    const std::int64_t index = name.size() > 8 ? qixVariant(name.substr(8)).GetInt64() : 0;
    if (index < std::numeric_limits<std::int32_t>::min() || index > std::numeric_limits<std::int32_t>::max())
      return Refusal("customcontrols", name);
    const qixString refused = check(node, {"value", "default", "wavelength", "defaultwavelength"});
    if (!refused.empty()) return refused;
  }
  return qixString();
}

}  // namespace

qixString qixvConferenceViewState::ReadXml(const qixXmlNode* element)
{
  qixString refused;
  // Exactly "position": FindXmlElement compares names as written.
  const qixXmlNode* position = FindXmlElement(element, "position");
  if (position == nullptr) {
    m_jump = false;
    m_hasZ = false;
  } else {
    // Read into a copy: a position with a value no view can take is
    // refused whole.
    qixPosition read = m_position;
    bool hasZ = false;
    bool jump = false;
    for (const qixXmlNode* child = FindXmlElement(position, ""); child != nullptr && refused.empty();
         child = FindXmlNextSibling(child, "")) {
      const qixString name(child->name(), child->name_size());
      const qixString text(child->value(), child->value_size());
      const qixVariant value(text);
      auto is = [&name](const char* word) { return strcasecmp(name.c_str(), word) == 0; };
      // The float of the child, or a refusal naming it.
      auto number = [&](float& field) {
        const float f = value.GetFloat();
        if (IsNumberText(text) && std::isfinite(f))
          field = f;
        else
          refused = Refusal(name, text);
      };
      if (is("x")) {
        number(read.x);
      } else if (is("y")) {
        number(read.y);
      } else if (is("z")) {
        const std::int64_t z = value.GetInt64();
        if (z < std::numeric_limits<std::int32_t>::min() || z > std::numeric_limits<std::int32_t>::max())
          refused = Refusal(name, text);
        read.z = static_cast<std::int32_t>(z);
        hasZ = true;
      } else if (is("angle")) {
        float angle = 0.0f;
        number(angle);
        angle = std::fmod(angle, 360.0f);
        if (angle < 0.0f) angle += 360.0f;
        // A tiny negative remainder plus 360 rounds to 360 itself.
        if (angle >= 360.0f) angle = 0.0f;
        read.angle = angle;
      } else if (is("elevation")) {
        number(read.elevation);
      } else if (is("scale")) {
        number(read.scale);
        if (refused.empty() && !(read.scale > 0.0f)) refused = Refusal(name, text);
      } else if (is("mirrored")) {
        read.mirror = value.GetBool() ? 1 : 0;
      } else if (is("jump")) {
        jump = true;
      }
    }
    if (refused.empty()) {
      m_position = read;
      m_hasZ = hasZ;
      m_jump = jump;
      m_positionChanged = true;
    }
  }
  const qixXmlNode* updatedBy = FindXmlElement(element, "updatedby");
  m_updatedBy = updatedBy != nullptr ? qixString(updatedBy->value(), updatedBy->value_size()) : qixString();
  // Adjustments with a value that is no finite number are refused whole.
  const qixString badControl = FindUnusableControl(element);
  if (badControl.empty()) {
    if (m_controls.ReadXml(element)) m_controlsChanged = true;
  } else if (refused.empty()) {
    refused = badControl;
  }
  return refused;
}
