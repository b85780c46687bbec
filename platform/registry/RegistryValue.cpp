/*
 * Packs texts, numbers, raw bytes and text lists into a typed run of bytes and unpacks them again.
 * Each reader compares the stored type first and gives nullopt on a mismatch, so bytes written as
 * one type are not read as another. Both number widths share one pair of templates, which keeps
 * their writing and reading in the same byte order.
 */
#include "platform/registry/Registry.h"

namespace platform::registry {
namespace {

Value TextValue(ValueType type, std::string_view utf8)
{
  return Value{type, std::vector<std::uint8_t>(utf8.begin(), utf8.end())};
}

template <class T>
Value NumberValue(ValueType type, T number)
{
  Value v{type, std::vector<std::uint8_t>(sizeof(T))};
  // Lowest byte first, whatever the machine's own order: the Dword 0x01020304 is stored as 04 03
  // 02 01.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    v.data[i] = static_cast<std::uint8_t>(number >> (8 * i));
  return v;
}

template <class T>
std::optional<T> NumberOf(const Value& v, ValueType type)
{
  if (v.type != type || v.data.size() != sizeof(T))
    return std::nullopt;
  T number = 0;
  // Each byte is widened to T before the shift; left as an int, the upper bytes of a Qword would
  // be shifted out of range.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    number |= static_cast<T>(v.data[i]) << (8 * i);
  return number;
}

}  // namespace

Value Value::FromString(std::string_view utf8)
{
  return TextValue(ValueType::String, utf8);
}

Value Value::FromExpandString(std::string_view utf8)
{
  return TextValue(ValueType::ExpandString, utf8);
}

Value Value::FromDword(std::uint32_t number)
{
  return NumberValue(ValueType::Dword, number);
}

Value Value::FromQword(std::uint64_t number)
{
  return NumberValue(ValueType::Qword, number);
}

Value Value::FromBinary(std::vector<std::uint8_t> bytes)
{
  return Value{ValueType::Binary, std::move(bytes)};
}

std::optional<Value> Value::FromMultiString(const std::vector<std::string>& texts)
{
  Value v{ValueType::MultiString, {}};
  for (const std::string& text : texts) {
    // A NUL inside a text would read back as the end of that text, so the whole list is refused.
    if (text.find('\0') != std::string::npos)
      return std::nullopt;
    v.data.insert(v.data.end(), text.begin(), text.end());
    v.data.push_back(0);
  }
  // The texts "a" and "b" become a 0 b 0 0; an empty list becomes a single 0.
  v.data.push_back(0);
  return v;
}

std::optional<std::string> Value::AsString() const
{
  if (type != ValueType::String && type != ValueType::ExpandString)
    return std::nullopt;
  std::size_t n = data.size();
  // Terminators are optional: both "ab" and "ab" with two NULs read as "ab", while a NUL between
  // other characters stays.
  while (n > 0 && data[n - 1] == 0)
    --n;
  return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}

std::optional<std::uint32_t> Value::AsDword() const
{
  return NumberOf<std::uint32_t>(*this, ValueType::Dword);
}

std::optional<std::uint64_t> Value::AsQword() const
{
  return NumberOf<std::uint64_t>(*this, ValueType::Qword);
}

std::optional<std::vector<std::string>> Value::AsMultiString() const
{
  if (type != ValueType::MultiString)
    return std::nullopt;
  // Drop the closing NUL; what is left is a run of NUL-terminated texts.
  std::size_t end = data.size();
  if (end > 0 && data[end - 1] == 0)
    --end;
  std::vector<std::string> texts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (data[i] == 0) {
      texts.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start),
                         data.begin() + static_cast<std::ptrdiff_t>(i));
      start = i + 1;
    }
  }
  // Data that lacks its final NULs keeps its last text: a 0 b still gives "a" and "b".
  if (start < end)
    texts.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(start),
                       data.begin() + static_cast<std::ptrdiff_t>(end));
  return texts;
}

}  // namespace platform::registry
