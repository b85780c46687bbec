/*
 * Converts, splits and escapes text without keeping anything between calls. Both UTF directions go
 * through single code points: ToUTF16 takes them from DecodeOne, while ToUTF8 and DecodeRml write
 * them with AppendUTF8. The other helpers compare single bytes with ASCII characters, which do not
 * occur inside a multi-byte UTF-8 sequence, so such sequences pass through whole.
 */
#include "rocket/Core/StringUtilities.h"

#include <charconv>

namespace Rocket::Core::StringUtilities {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// D800 to DFFF are halves of UTF-16 pairs and no characters of their own, so they are refused like
// values above 10FFFF.
bool IsScalar(char32_t cp)
{
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past it. Invalid
// input yields U+FFFD and consumes one byte.
char32_t DecodeOne(std::string_view text, size_t& pos)
{
  // The lead byte tells how many bytes follow and supplies the top bits. C0, C1 and F5 upwards
  // match no range, as they could begin nothing but overlong or too large values.
  const auto lead = static_cast<unsigned char>(text[pos]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return kReplacement;
  }
  // pos + extra is the last byte of the sequence, so a sequence cut off by the end of the text is
  // refused before a byte past it is read.
  if (pos + static_cast<size_t>(extra) >= text.size()) {
    ++pos;
    return kReplacement;
  }
  // Each following byte adds six bits: for C3 A9 the lead leaves 3, and 3 << 6 | 0x29 is 0xE9.
  for (int i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(text[pos + static_cast<size_t>(i)]);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Reject overlong forms and values outside Unicode.
  static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  // E0 80 80 gives 0, below the 0x800 that three bytes must reach, and ED A0 80 gives the
  // surrogate D800. As one byte is consumed, the following bytes are tried again, and E0 80 80
  // ends up as three U+FFFD.
  if (cp < kMinimum[extra] || !IsScalar(cp)) {
    ++pos;
    return kReplacement;
  }
  pos += static_cast<size_t>(extra) + 1;
  return cp;
}

bool NamedEntity(std::string_view name, char32_t& cp)
{
  if (name == "lt") cp = '<';
  else if (name == "gt") cp = '>';
  else if (name == "amp") cp = '&';
  else if (name == "quot") cp = '"';
  else if (name == "apos") cp = '\'';
  else if (name == "nbsp") cp = 0xA0;
  else return false;
  return true;
}

bool NumericEntity(std::string_view body, char32_t& cp)
{
  int base = 10;
  if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  // Eight digits at most keep even hexadecimal FFFFFFFF within 32 bits; IsScalar then sorts out
  // the values that are too large.
  if (body.empty() || body.size() > 8) return false;
  std::uint32_t value = 0;
  auto result = std::from_chars(body.data(), body.data() + body.size(), value, base);
  // The number must fill the whole body, so "12a" is refused and not read as 12.
  if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return false;
  if (value == 0 || !IsScalar(value)) return false;
  cp = value;
  return true;
}

}  // namespace

String ToLower(std::string_view text)
{
  String out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

String Trim(std::string_view text)
{
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsWhitespace(text[begin])) ++begin;
  while (end > begin && IsWhitespace(text[end - 1])) --end;
  return String(text.substr(begin, end - begin));
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
  // substr shortens the count to what is there, so a text shorter than the prefix simply compares
  // unequal; an empty prefix matches every text.
  return text.substr(0, prefix.size()) == prefix;
}

StringList ExpandString(std::string_view text, char delimiter)
{
  StringList parts;
  size_t start = 0;
  // The last part ends at text.size(), which sets start one past it and ends the loop. "a, ,b,"
  // yields "a" and "b": the blank part and the one after the last comma are empty once trimmed.
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    String part = Trim(text.substr(start, end - start));
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

StringList SplitWhitespace(std::string_view text)
{
  StringList parts;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsWhitespace(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !IsWhitespace(text[end])) ++end;
    if (end > pos) parts.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return parts;
}

String JoinString(const StringList& parts, std::string_view delimiter)
{
  String out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += delimiter;
    out += parts[i];
  }
  return out;
}

WString ToUTF16(std::string_view text)
{
  WString out;
  // A sequence never has more UTF-16 units than UTF-8 bytes, so this is enough for the whole
  // result.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = DecodeOne(text, pos);
    if (cp >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, whose upper bits
      // 0x3D give D83D and lower bits 0x200 give DE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<word>(0xD800 + (v >> 10)));
      out.push_back(static_cast<word>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<word>(cp));
    }
  }
  return out;
}

void AppendUTF8(String& out, char32_t cp)
{
  if (!IsScalar(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // The lead carries the top four bits and the other bytes six each: U+20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

String ToUTF8(std::u16string_view text)
{
  String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Reverses the split in ToUTF16: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200, or U+1F600.
      // The second unit is used up here, hence the extra step of i.
      AppendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUTF8(out, unit);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

String DecodeRml(std::string_view text)
{
  String out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != '&') {
      out.push_back(c);
      ++pos;
      continue;
    }
    // References are short; a ';' further away means a lone '&'.
    const size_t semi = text.find(';', pos + 1);
    char32_t cp = 0;
    // The longest numeric form, "#x" with eight digits, puts the ';' 11 characters after the '&',
    // so it still fits.
    if (semi != std::string_view::npos && semi - pos <= 12) {
      const std::string_view body = text.substr(pos + 1, semi - pos - 1);
      const bool ok = (!body.empty() && body[0] == '#') ? NumericEntity(body.substr(1), cp)
                                                        : NamedEntity(body, cp);
      if (ok) {
        AppendUTF8(out, cp);
        // Continues behind the ';', so decoded characters are not read again: "&amp;lt;" becomes
        // "&lt;" and not "<".
        pos = semi + 1;
        continue;
      }
    }
    out.push_back('&');
    ++pos;
  }
  return out;
}

String EncodeRmlAttribute(std::string_view text)
{
  String out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

String EncodeRmlText(std::string_view text)
{
  String out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out.push_back(c);
  }
  return out;
}

}  // namespace Rocket::Core::StringUtilities
