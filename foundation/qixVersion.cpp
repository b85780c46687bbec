#include "foundation/qixVersion.h"

#include "foundation/qixException.h"
#include "foundation/qixVariant.h"

void qixVersion::Parse(const qixString& text, bool strict)
{
  m_major = m_minor = m_patch = m_build = 0;
  qixString digits = text;
  for (char& c : digits) {
    if (c < '0' || c > '9')
      c = ' ';
  }
  std::int32_t* const fields[] = {&m_major, &m_minor, &m_patch, &m_build};
  size_t index = 0;
  for (const qixString& piece : qixString::Split(digits, " ", false)) {
    if (piece.empty())
      continue;
    if (index == 4)
      break;
    *fields[index++] = qixVariant(piece).GetInt();
  }
  if (strict && m_major == 0 && m_minor == 0 && m_patch == 0 && m_build == 0)
    throw qixException(17, digits);
}

qixString qixVersion::ToString(int mode) const
{
  if (mode == 1 || (mode == 0 && m_build != 0))
    return FormatString("%d.%d.%d.%d", m_major, m_minor, m_patch, m_build);
  return FormatString("%d.%d.%d", m_major, m_minor, m_patch);
}

qixString qixVersion::Format(const char* format) const
{
  return FormatString(format, m_major, m_minor, m_patch, m_build);
}
