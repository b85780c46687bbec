/*
 * Splits and joins key names at a dot, and leaves attribute storage to a map that ignores case.
 */
#include "foundation/qixMetadataKey.h"

qixMetadataKey::qixMetadataKey(const qixString& category, const qixString& key)
    : m_category(category), m_key(key)
{
}

qixMetadataKey::qixMetadataKey(const qixString& fullName)
{
  const std::size_t dot = fullName.find('.');
  if (dot == qixString::npos) {
    m_category = fullName;
    m_key = fullName;
  } else {
    m_category = fullName.substr(0, dot);
    // "Image." gives an empty key here, so IsValid is false.
    m_key = fullName.substr(dot + 1);
  }
}

bool qixMetadataKey::operator==(const qixMetadataKey& other) const
{
  return CompareNoCase(m_category, other.m_category) == 0 && CompareNoCase(m_key, other.m_key) == 0;
}

qixString qixMetadataKey::GetFullName() const
{
  // Splitting the result restores both parts only when the category has no dot: "A.B" and "C" come
  // back as "A" and "B.C".
  return FormatString("%s.%s", m_category.c_str(), m_key.c_str());
}

void qixMetadataKey::SetAttribute(const qixString& name, const qixVariant& value)
{
  // Replacing a value keeps the name's first spelling.
  m_attributes[name] = value;
}

qixVariant qixMetadataKey::GetAttribute(const qixString& name) const
{
  return m_attributes.Get(name);
}

std::size_t qixMetadataKey::RemoveAttribute(const qixString& name)
{
  return m_attributes.erase(name);
}
