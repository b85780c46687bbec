/*
 * Converts text and bytes for transport and markup: Base64, URL percent codes, quote and XML
 * entities, and CSV fields. The functions build a new result and leave their input alone. The
 * entity functions chain whole-text replacements through Replaced, so the order of the steps
 * matters where one step's output contains another's search text. Failure is reported differently:
 * Base64 and UrlDecode return an empty result, whereas PercentDecode keeps what it cannot decode.
 */
#include "foundation/qixTextCodecs.h"

#include <cstring>

namespace {

// The 64 symbols of RFC 4648 followed by the padding character.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr int kBase64Symbols = 64;

int Base64Value(char c)
{
  // strchr also finds the terminator, so without this test a NUL would get the position after "="
  // as its value.
  if (c == '\0')
    return -1;
  const char* p = std::strchr(kBase64Alphabet, c);
  return p ? static_cast<int>(p - kBase64Alphabet) : -1;
}

int HexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsUrlSafe(unsigned char c)
{
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  // The NUL test is needed because strchr would match the terminator of the set.
  return c != '\0' && std::strchr("-_.!~*'()", c) != nullptr;
}

qixString Replaced(const qixString& text, const char* find, const char* replacement)
{
  qixString out = text;
  ReplaceAll(out, find, replacement);
  return out;
}

}  // namespace

qixString EncodeBase64(const qixBuffer& buffer)
{
  const std::uint8_t* in = buffer.GetData();
  const std::uint32_t size = buffer.GetSize();
  qixString out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((static_cast<std::size_t>(size) + 2) / 3 * 4);
  std::uint32_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += kBase64Alphabet[(v >> 6) & 63];
    out += kBase64Alphabet[v & 63];
  }
  const std::uint32_t rest = size - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. The single byte 0x41 gives the values 16 and 16, so
    // the result is "QQ==".
    std::uint32_t v = in[i] << 16;
    if (rest == 2)
      v |= in[i + 1] << 8;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

qixBuffer DecodeBaseN(const qixString& text)
{
  qixString symbols = text;
  TrimTrailingChar(symbols, '=');
  // Whole bytes only: "QQ==" trims to two symbols, 12 bits, hence one byte. The 64-bit type keeps
  // the multiplication from overflowing.
  const std::uint64_t outSize = static_cast<std::uint64_t>(symbols.size()) * 6 / 8;
  qixBuffer out(outSize, FormatString("DecodeBase%d output", kBase64Symbols));
  std::uint8_t* dst = out.GetData();
  std::uint32_t bits = 0;
  int bitCount = 0;
  std::uint64_t written = 0;
  for (char c : symbols) {
    const int value = Base64Value(c);
    // An "=" left after trimming sits inside the text: not Base64 either.
    if (value < 0 || value >= kBase64Symbols)
      return qixBuffer();
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      if (written < outSize)
        dst[written++] = static_cast<std::uint8_t>(bits >> bitCount);
      // Keeps only the bits not yet written, so the accumulator never holds more than 12. After
      // "QQ", 1040 >> 4 gives 65, and the four bits left at the end are dropped.
      bits &= (1u << bitCount) - 1;
    }
  }
  if (outSize == 0)
    return qixBuffer();
  return out;
}

qixString UrlEncode(const qixString& text)
{
  static const char kHex[] = "0123456789ABCDEF";
  qixString out;
  out.reserve(text.size());
  for (char ch : text) {
    // Without the unsigned type, a byte from 0x80 up could be negative and the shift below would
    // index outside kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsUrlSafe(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

qixString UrlDecode(const qixString& text)
{
  qixString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A "%" without two characters after it fails the whole text. The empty result looks the
      // same as that of an empty input, so callers cannot tell them apart.
      if (i + 2 >= text.size())
        return qixString();
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0)
        return qixString();
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

qixString PercentDecode(const qixString& text)
{
  qixString out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "+" is left as it is, unlike in UrlDecode. The bound is checked before either digit is
    // read, and a malformed code such as "%zz" is copied unchanged.
    const int hi = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

qixString EscapeQuotes(const qixString& text)
{
  return Replaced(Replaced(text, "\"", "&quot;"), "'", "&#39;");
}

qixString UnescapeQuotes(const qixString& text)
{
  return Replaced(Replaced(Replaced(text, "&quot;", "\""), "&apos;", "'"), "&#39;", "'");
}

qixString EscapeXmlText(const qixString& text)
{
  // "&" must be replaced first; later it would also hit the entities just inserted and turn "&lt;"
  // into "&amp;lt;".
  return Replaced(Replaced(Replaced(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

qixString UnescapeXmlText(const qixString& text)
{
  return Replaced(Replaced(Replaced(text, "&amp;", "&"), "&lt;", "<"), "&gt;", ">");
}

bool IsCsvFormulaText(const qixString& text)
{
  if (text.empty() || std::strchr("=+-@\t\r", text[0]) == nullptr)
    return false;
  // A sign, digits and at most one decimal point with digits on both sides.
  std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  const auto digits = [&text, &i] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i > start;
  };
  // i is 0 for the starters that are not signs, so these count as formulas at once. A sign needs a
  // digit next: "-12.5" is a plain number, but "-" and "-.5" are formulas.
  if (i == 0 || !digits())
    return true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits())
      return true;
  }
  // Anything left after the number makes it a formula, as in "-1+2".
  return i != text.size();
}

qixString QuoteCsvField(const qixString& text)
{
  const bool formula = IsCsvFormulaText(text);
  // A line break inside an unquoted field would split the row.
  if (!formula && text.find_first_of("\",\r\n") == qixString::npos)
    return text;
  // The apostrophe goes inside the quotes, so "=1+1" is written as "'=1+1" in quotes; inner quotes
  // are doubled, and a"b becomes "a""b".
  return (formula ? "\"'" : "\"") + Replaced(text, "\"", "\"\"") + "\"";
}
