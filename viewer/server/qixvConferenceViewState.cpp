#include "viewer/server/qixvConferenceViewState.h"

#include "foundation/qixVariant.h"

#include <cmath>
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

void qixvConferenceViewState::ReadXml(const qixXmlNode* element)
{
  m_jump = false;
  m_hasZ = false;
  // Exactly "position": FindXmlElement compares names as written.
  if (const qixXmlNode* position = FindXmlElement(element, "position")) {
    for (const qixXmlNode* child = FindXmlElement(position, ""); child != nullptr;
         child = FindXmlNextSibling(child, "")) {
      const qixString name(child->name(), child->name_size());
      const qixVariant value(qixString(child->value(), child->value_size()));
      auto is = [&name](const char* word) { return strcasecmp(name.c_str(), word) == 0; };
      if (is("x")) {
        m_position.x = value.GetFloat();
      } else if (is("y")) {
        m_position.y = value.GetFloat();
      } else if (is("z")) {
        m_position.z = static_cast<std::int32_t>(value.GetInt64());
        m_hasZ = true;
      } else if (is("angle")) {
        float angle = std::fmod(value.GetFloat(), 360.0f);
        if (angle < 0.0f) angle += 360.0f;
        // A tiny negative remainder plus 360 rounds to 360 itself.
        if (angle >= 360.0f) angle = 0.0f;
        m_position.angle = angle;
      } else if (is("elevation")) {
        m_position.elevation = value.GetFloat();
      } else if (is("scale")) {
        m_position.scale = value.GetFloat();
      } else if (is("mirrored")) {
        m_position.mirror = value.GetBool() ? 1 : 0;
      } else if (is("jump")) {
        m_jump = true;
      }
    }
    m_positionChanged = true;
  }
  const qixXmlNode* updatedBy = FindXmlElement(element, "updatedby");
  m_updatedBy = updatedBy != nullptr ? qixString(updatedBy->value(), updatedBy->value_size()) : qixString();
  if (m_controls.ReadXml(element)) m_controlsChanged = true;
}
