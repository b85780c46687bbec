#include "foundation/qixJsonWriter.h"

#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kInitialLevels = 32;
// Room that the number routines may fill: a double needs at most 25 bytes
// ("-" + 17 digits + "." + "e-308"), a 64-bit integer 20.
constexpr std::size_t kDoubleRoom = 25;
constexpr std::size_t kIntRoom = 11;
constexpr std::size_t kInt64Room = 20;

// The escape of each byte below 0x60 that needs one: 'u' for \u00XX, the
// letter or sign of a short escape, 0 for none.
char EscapeOf(unsigned char c)
{
  switch (c) {
  case '\b': return 'b';
  case '\t': return 't';
  case '\n': return 'n';
  case '\f': return 'f';
  case '\r': return 'r';
  case '"': return '"';
  case '\\': return '\\';
  default: return c < 0x20 ? 'u' : 0;
  }
}

void Append(rapidjson::StringBuffer& out, const char* text, std::size_t n)
{
  if (n > 0)
    std::memcpy(out.Push(n), text, n);
}

}  // namespace

// ---- compact layout and the shared value operations ----

void qixJsonWriterBase::Prefix(Type)
{
  if (m_levels.empty())
    return;
  Level& level = m_levels.back();
  if (level.valueCount > 0) {
    if (level.inArray)
      m_output->Put(',');
    else
      m_output->Put(level.valueCount % 2 == 1 ? ':' : ',');
  }
  ++level.valueCount;
}

bool qixJsonWriterBase::EndObject(rapidjson::SizeType)
{
  if (m_levels.empty())
    return false;
  PopLevel();
  m_output->Put('}');
  return true;
}

bool qixJsonWriterBase::EndArray(rapidjson::SizeType)
{
  if (m_levels.empty())
    return false;
  PopLevel();
  m_output->Put(']');
  return true;
}

bool qixJsonWriterBase::StartObject()
{
  Prefix(rapidjson::kObjectType);
  PushLevel(false);
  m_output->Put('{');
  return true;
}

bool qixJsonWriterBase::StartArray()
{
  Prefix(rapidjson::kArrayType);
  PushLevel(true);
  m_output->Put('[');
  return true;
}

bool qixJsonWriterBase::String(const char* text, rapidjson::SizeType length, bool)
{
  Prefix(rapidjson::kStringType);
  WriteString(text, length);
  return true;
}

bool qixJsonWriterBase::String(const char* text)
{
  return String(text, text ? static_cast<rapidjson::SizeType>(std::strlen(text)) : 0);
}

bool qixJsonWriterBase::Key(const char* text, rapidjson::SizeType length, bool)
{
  return String(text, length);
}

bool qixJsonWriterBase::Key(const char* text)
{
  return String(text);
}

bool qixJsonWriterBase::Int(int value)
{
  Prefix(rapidjson::kNumberType);
  char* start = m_output->Push(kIntRoom);
  const char* end = rapidjson::internal::i32toa(value, start);
  m_output->Pop(kIntRoom - static_cast<std::size_t>(end - start));
  return true;
}

bool qixJsonWriterBase::Int64(std::int64_t value)
{
  Prefix(rapidjson::kNumberType);
  char* start = m_output->Push(kInt64Room);
  const char* end = rapidjson::internal::i64toa(value, start);
  m_output->Pop(kInt64Room - static_cast<std::size_t>(end - start));
  return true;
}

bool qixJsonWriterBase::Double(double value)
{
  if (!std::isfinite(value)) {
    // JSON has no text for these; rapidjson would leave the separator
    // without a value ("[1,,2]").
    Null();
    return false;
  }
  Prefix(rapidjson::kNumberType);
  char* start = m_output->Push(kDoubleRoom);
  const char* end = rapidjson::internal::dtoa(value, start);
  m_output->Pop(kDoubleRoom - static_cast<std::size_t>(end - start));
  return true;
}

bool qixJsonWriterBase::Bool(bool value)
{
  Prefix(value ? rapidjson::kTrueType : rapidjson::kFalseType);
  if (value)
    Append(*m_output, "true", 4);
  else
    Append(*m_output, "false", 5);
  return true;
}

bool qixJsonWriterBase::Null()
{
  Prefix(rapidjson::kNullType);
  Append(*m_output, "null", 4);
  return true;
}

std::uint64_t qixJsonWriterBase::PopLevel()
{
  const std::uint64_t count = m_levels.back().valueCount;
  m_levels.pop_back();
  return count;
}

void qixJsonWriterBase::PushLevel(bool inArray)
{
  if (m_levels.capacity() == 0)
    m_levels.reserve(kInitialLevels);
  m_levels.push_back(Level{0, inArray});
}

void qixJsonWriterBase::WriteString(const char* text, rapidjson::SizeType length)
{
  static const char kHex[] = "0123456789ABCDEF";
  rapidjson::StringBuffer& out = *m_output;
  // Plain runs are copied whole; the worst case is 6 bytes per input byte.
  out.Reserve(static_cast<std::size_t>(length) + 2);
  out.Put('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char escape = EscapeOf(c);
    if (escape == 0)
      continue;
    Append(out, text + run, i - run);
    run = i + 1;
    if (escape == 'u') {
      const char sequence[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      Append(out, sequence, 6);
    } else {
      const char sequence[2] = {'\\', escape};
      Append(out, sequence, 2);
    }
  }
  Append(out, text + run, length - run);
  out.Put('"');
}

// ---- indented layout ----

void qixJsonPrettyWriterBase::PrettyPrefix(Type)
{
  if (!HasLevels())
    return;
  rapidjson::StringBuffer& out = Output();
  Level& level = TopLevel();
  const std::uint64_t c = level.valueCount;
  if (level.inArray) {
    if (c > 0)
      out.Put(',');
    out.Put('\n');
    WriteIndent();
  } else {
    if (c == 0) {
      out.Put('\n');
    } else if (c % 2 == 1) {
      out.Put(':');
      out.Put(' ');
    } else {
      out.Put(',');
      out.Put('\n');
    }
    if (c % 2 == 0)
      WriteIndent();
  }
  ++level.valueCount;
}

bool qixJsonPrettyWriterBase::EndObject(rapidjson::SizeType)
{
  return EndContainer('}');
}

bool qixJsonPrettyWriterBase::EndArray(rapidjson::SizeType)
{
  return EndContainer(']');
}

bool qixJsonPrettyWriterBase::EndContainer(char bracket)
{
  if (!HasLevels())
    return false;
  if (PopLevel() != 0) {
    Output().Put('\n');
    WriteIndent();
  }
  Output().Put(bracket);
  return true;
}

void qixJsonPrettyWriterBase::WriteIndent()
{
  const std::uint64_t n = static_cast<std::uint64_t>(GetLevelCount()) * m_indentCount;
  if (n > 0)
    std::memset(Output().Push(static_cast<std::size_t>(n)), m_indentChar, static_cast<std::size_t>(n));
}
