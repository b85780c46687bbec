/*
 * Reads a stored value as another type. Numeric reads share one path: NumberOf turns the stored
 * value into a double, ToInt cuts it to an int, and the narrower types check their own range on
 * top. Text, vector, colour and pointer reads look at the stored type directly. Targets are
 * written after the checks have passed, which keeps them unchanged on failure.
 */
#include "rocket/Core/Variant.h"

#include "rocket/Core/StringUtilities.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Rocket::Core {
namespace {

// Reads the longest number at the start of the text (after blanks), as
// sscanf would: "12px" is 12, "1.5" is 1.5. Locale-independent.
bool ParseLeadingNumber(const String& text, double& out)
{
  size_t pos = 0;
  while (pos < text.size() && StringUtilities::IsWhitespace(text[pos])) ++pos;
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
  if (pos < text.size() && text[pos] == '+') ++pos;
  double value = 0;
  auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  if (result.ec != std::errc()) return false;
  out = value;
  return true;
}

// A double holds every int and float exactly, so nothing is lost before the final conversion.
// Vectors, colours, pointers and the empty value are no numbers and fail.
bool NumberOf(const std::variant<std::monostate, byte, char, float, int, String, word, Vector2f,
                                 Colourb, void*>& data,
              double& out)
{
  if (auto* v = std::get_if<int>(&data)) { out = *v; return true; }
  if (auto* v = std::get_if<float>(&data)) { out = *v; return true; }
  if (auto* v = std::get_if<byte>(&data)) { out = *v; return true; }
  // Going through unsigned char gives 0 to 255 on every platform, whether or not char is signed:
  // byte E9 reads as 233.
  if (auto* v = std::get_if<char>(&data)) { out = static_cast<unsigned char>(*v); return true; }
  if (auto* v = std::get_if<word>(&data)) { out = *v; return true; }
  if (auto* v = std::get_if<String>(&data)) return ParseLeadingNumber(*v, out);
  return false;
}

bool ToInt(double number, int& value)
{
  if (!std::isfinite(number)) return false;
  const double t = std::trunc(number);
  // The range is checked before the cast, because casting a double that does not fit an int is
  // undefined. Truncation goes towards zero, so 1.9 gives 1 and -1.9 gives -1.
  if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
      t > static_cast<double>(std::numeric_limits<int>::max()))
    return false;
  value = static_cast<int>(t);
  return true;
}

String FloatText(float value)
{
  char buffer[64];
  // Writes the shortest digits that read back as the same float, such as "0.1" for 0.1f,
  // independent of the locale. The result is not null-terminated, so the string is built up to
  // result.ptr.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return String(buffer, result.ptr);
}

}  // namespace

Variant::Type Variant::GetType() const
{
  // The numbers are positions in the type list of data, so adding or moving a type there means
  // changing these cases too.
  switch (data.index()) {
    case 1: return BYTE;
    case 2: return CHAR;
    case 3: return FLOAT;
    case 4: return INT;
    case 5: return STRING;
    case 6: return WORD;
    case 7: return VECTOR2;
    case 8: return COLOURB;
    case 9: return VOIDPTR;
    default: return NONE;
  }
}

bool Variant::GetInto(int& value) const
{
  double number = 0;
  return NumberOf(data, number) && ToInt(number, value);
}

bool Variant::GetInto(float& value) const
{
  double number = 0;
  if (!NumberOf(data, number)) return false;
  value = static_cast<float>(number);
  return true;
}

bool Variant::GetInto(byte& value) const
{
  int number = 0;
  // The value is already truncated here: "12.7" gives 12, while 300 fails and does not wrap to 44.
  if (!GetInto(number) || number < 0 || number > 255) return false;
  value = static_cast<byte>(number);
  return true;
}

bool Variant::GetInto(char& value) const
{
  if (auto* v = std::get_if<char>(&data)) {
    value = *v;
    return true;
  }
  int number = 0;
  // Accepts both the signed and the unsigned reading of a byte, so 233 and -23 give the same char.
  if (!GetInto(number) || number < -128 || number > 255) return false;
  value = static_cast<char>(number);
  return true;
}

bool Variant::GetInto(word& value) const
{
  if (auto* v = std::get_if<word>(&data)) {
    value = *v;
    return true;
  }
  int number = 0;
  if (!GetInto(number) || number < 0 || number > 0xFFFF) return false;
  value = static_cast<word>(number);
  return true;
}

bool Variant::GetInto(bool& value) const
{
  if (auto* v = std::get_if<String>(&data)) {
    // The words are tried before the number, so " TRUE " is true and blank text is false. Other
    // text falls through: "0" is false, "0.5" is true, and "yes" fails.
    const String lower = StringUtilities::ToLower(StringUtilities::Trim(*v));
    if (lower == "true") { value = true; return true; }
    if (lower == "false" || lower.empty()) { value = false; return true; }
  }
  double number = 0;
  if (!NumberOf(data, number)) return false;
  value = number != 0;
  return true;
}

bool Variant::GetInto(String& value) const
{
  if (auto* v = std::get_if<String>(&data)) { value = *v; return true; }
  if (auto* v = std::get_if<int>(&data)) { value = std::to_string(*v); return true; }
  if (auto* v = std::get_if<float>(&data)) { value = FloatText(*v); return true; }
  if (auto* v = std::get_if<byte>(&data)) { value = std::to_string(*v); return true; }
  // A char becomes the character itself, whereas a byte becomes its digits: 'A' gives "A", but
  // byte 65 gives "65".
  if (auto* v = std::get_if<char>(&data)) { value = String(1, *v); return true; }
  if (auto* v = std::get_if<word>(&data)) {
    // Half of a surrogate pair on its own becomes U+FFFD in this conversion.
    value = StringUtilities::ToUTF8(WString(1, *v));
    return true;
  }
  if (auto* v = std::get_if<Vector2f>(&data)) {
    value = FloatText(v->x) + ", " + FloatText(v->y);
    return true;
  }
  // Colours, pointers and the empty value have no text form here.
  return false;
}

bool Variant::GetInto(Vector2f& value) const
{
  if (auto* v = std::get_if<Vector2f>(&data)) { value = *v; return true; }
  return false;
}

bool Variant::GetInto(Colourb& value) const
{
  if (auto* v = std::get_if<Colourb>(&data)) { value = *v; return true; }
  return false;
}

bool Variant::GetInto(void*& value) const
{
  if (auto* v = std::get_if<void*>(&data)) { value = *v; return true; }
  return false;
}

}  // namespace Rocket::Core
