/*
 * Implements splitting, formatting, comparison, trimming and code page conversion on byte strings,
 * with no state kept between calls. The case-less equality, prefix and suffix tests end in one
 * byte loop, the C string form of CompareNoCase. Conversions work on one code point at a time: the
 * UTF-8 and UTF-16 decoders take the read pointer by reference and advance it past what they used,
 * so a caller simply loops until it reaches the end. Trimming, lower-casing and replacing change
 * the caller's string, while splitting and cutting return new ones.
 */
#include "foundation/qixString.h"

#include "platform/base/Utf8.h"

#include <array>
#include <cstdio>
#include <cstring>

template <>
std::vector<qixString> qixString::Split(const qixString& s, const char* delimiters, bool keepEmpty)
{
  std::vector<qixString> pieces;
  const size_t length = s.size();
  size_t p = 0;
  // The body runs once even for an empty string, which is where its single empty piece comes from.
  // "a,,b" split at "," gives "a", "" and "b"; without keepEmpty the middle one is dropped.
  do {
    qixString piece;
    if (p < length) {
      size_t end = s.find_first_of(delimiters, p);
      if (end == npos) {
        piece = s.substr(p);
        p = length + 1;
      } else {
        piece = s.substr(p, end - p);
        // For "a," this sets p to 2, the length, so the loop ends before an empty piece could
        // follow the delimiter.
        p = end + 1;
      }
    }
    if (!piece.empty() || keepEmpty)
      pieces.push_back(std::move(piece));
  } while (p < length);
  return pieces;
}

template <>
std::vector<qixString> qixString::Tokenize(const qixString& s, const char* separator)
{
  std::vector<qixString> pieces;
  const size_t length = s.size();
  const size_t sepLength = std::strlen(separator);
  // An empty separator would match at p without moving it and the loop below would never end, so
  // the whole text becomes the single piece.
  if (length == 0 || sepLength == 0)
    return length == 0 ? pieces : std::vector<qixString>{s};
  size_t p = 0;
  while (p < length) {
    size_t match = s.find(separator, p);
    size_t end = match == npos ? length : match;
    if (end > p)
      pieces.push_back(s.substr(p, end - p));
    p = end + sepLength;
  }
  return pieces;
}

int FormatStringV(qixString& out, const char* format, va_list args)
{
  // Most texts are short: format on the stack and keep only what was
  // written, so that the result holds no more memory than its length needs.
  {
    char small[256];
    va_list copy;
    // vsnprintf uses up the list it is given, and args may be needed again for a larger buffer, so
    // each attempt formats from its own copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // n leaves out the terminator: 255 characters still fit here, 256 go on to the larger buffer.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
      // A NUL written through %c ends the stored text at that point, although n also counts the
      // characters after it.
      out.assign(small, std::strlen(small));
      return n;
    }
  }
  std::string work;
  int count = -1;
  size_t capacity = 0;
  for (int k = 0; k < 6; ++k) {
    // The step grows with k, giving capacities of 2048, 6144, 12288, 20480, 30720 and finally
    // 43008 characters. If the last is too small, count stays -1 and work holds the cut text.
    capacity += 2048 * static_cast<size_t>(k + 1);
    if (work.size() < capacity + 1)
      work.resize(capacity + 1, '\0');
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(work.data(), capacity + 1, format, copy);
    va_end(copy);
    if (n < 0)
      break;  // an encoding error; keep what was written
    if (static_cast<size_t>(n) <= capacity) {
      count = n;
      break;
    }
  }
  // A copy, not the work buffer: that is kilobytes long whatever the text.
  out.assign(work.c_str(), std::strlen(work.c_str()));
  return count;
}

qixString FormatString(const char* format, ...)
{
  qixString out;
  va_list args;
  va_start(args, format);
  FormatStringV(out, format, args);
  va_end(args);
  return out;
}

namespace {

// The signed result makes the order independent of whether plain char is signed: byte 0xC3 becomes
// -61 and sorts before the ASCII letters, and even before the end of a string.
inline signed char LowerAscii(char c)
{
  return static_cast<signed char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
}

inline bool IsAsciiSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int CompareNoCase(const char* a, const char* b)
{
  for (;; ++a, ++b) {
    signed char ca = LowerAscii(*a);
    signed char cb = LowerAscii(*b);
    // A shorter string differs at its terminator and equal strings stop at theirs, so neither
    // pointer runs past its end.
    if (ca != cb || ca == 0)
      return ca - cb;
  }
}

int CompareNoCase(const qixString& a, const qixString& b)
{
  // Going through c_str() means that text after an embedded NUL takes no part in the comparison.
  return CompareNoCase(a.c_str(), b.c_str());
}

bool EqualsNoCase(const qixString& s, const char* text)
{
  return CompareNoCase(s.c_str(), text) == 0;
}

bool EqualsNoCase(const qixString& s, const qixString& text)
{
  return CompareNoCase(s.c_str(), text.c_str()) == 0;
}

bool StartsWith(const qixString& s, const char* prefix, bool caseSensitive)
{
  const size_t n = std::strlen(prefix);
  if (n > s.size())
    return false;
  if (caseSensitive)
    return s.compare(0, n, prefix) == 0;
  return CompareNoCase(s.substr(0, n), qixString(prefix)) == 0;
}

bool EndsWithNoCase(const qixString& s, const char* suffix)
{
  const size_t n = std::strlen(suffix);
  if (n > s.size())
    return false;
  // The length check above keeps this pointer inside s; the tail shares the terminator of s, so no
  // copy is needed.
  return CompareNoCase(s.c_str() + (s.size() - n), suffix) == 0;
}

bool ContainsText(const qixString& s, const char* part, bool caseSensitive)
{
  if (caseSensitive)
    return s.find(part) != qixString::npos;
  qixString a = s;
  qixString b = part;
  MakeLower(a);
  MakeLower(b);
  return a.find(b) != qixString::npos;
}

template <>
qixString qixString::LeftUtf8(int count) const
{
  if (count >= static_cast<int>(size()))
    return *this;
  if (count <= 0)
    return qixString();
  auto cut = static_cast<size_t>(count);
  // count is below the length here, so the index is valid. For "aé" (61 C3 A9) and count 2, byte 2
  // is a continuation byte, the cut moves to 1, and "a" remains.
  while (cut > 0 && (static_cast<unsigned char>((*this)[cut]) & 0xC0) == 0x80)
    --cut;
  return substr(0, cut);
}

qixString LeftPart(const qixString& s, size_t n)
{
  return s.substr(0, std::min(n, s.size()));
}

qixString RightPart(const qixString& s, size_t n)
{
  n = std::min(n, s.size());
  return s.substr(s.size() - n);
}

int FindLastNotOf(const qixString& s, const char* set)
{
  std::array<bool, 256> inSet{};
  for (const char* p = set; *p; ++p)
    inSet[static_cast<unsigned char>(*p)] = true;
  for (size_t i = s.size(); i-- > 0;)
    if (!inSet[static_cast<unsigned char>(s[i])])
      return static_cast<int>(i);
  return -1;
}

int ReplaceAll(qixString& s, const char* find, const char* replacement)
{
  if (!find || !*find || s.empty())
    return 0;
  if (!replacement)
    replacement = "";
  const size_t findLength = std::strlen(find);
  int count = 0;
  for (size_t p = s.find(find); p != qixString::npos; p = s.find(find, p + findLength))
    ++count;
  if (count == 0)
    return 0;
  // s stays untouched until the final move, so find and replacement may point into its own text.
  const qixString original = s;
  qixString rebuilt;
  // The subtraction may wrap when the replacement is shorter, but unsigned arithmetic brings the
  // sum back: removing two commas from "a,b,c" gives 5 - 2 = 3.
  rebuilt.reserve(original.size() + (std::strlen(replacement) - findLength) * count);
  size_t from = 0;
  // Searching the original rather than the result keeps inserted text from being matched again, so
  // a replacement may contain the find text.
  for (size_t p = original.find(find); p != qixString::npos; p = original.find(find, from)) {
    rebuilt.append(original, from, p - from);
    rebuilt.append(replacement);
    from = p + findLength;
  }
  rebuilt.append(original, from, qixString::npos);
  s = std::move(rebuilt);
  return count;
}

qixString& ReplaceAllInPlace(qixString& s, const char* find, const char* replacement)
{
  ReplaceAll(s, find, replacement);
  return s;
}

qixString& MakeLower(qixString& s, const std::locale& locale)
{
  const auto& ctype = std::use_facet<std::ctype<char>>(locale);
  // Higher bytes are parts of UTF-8 characters; a locale with a single-byte character set could
  // alter them and break the sequence.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x80)
      c = ctype.tolower(c);
  return s;
}

qixString& TrimRight(qixString& s)
{
  size_t end = s.size();
  while (end > 0 && IsAsciiSpace(s[end - 1]))
    --end;
  s.erase(end);
  return s;
}

qixString& TrimLeft(qixString& s)
{
  size_t start = 0;
  while (start < s.size() && IsAsciiSpace(s[start]))
    ++start;
  s.erase(0, start);
  return s;
}

namespace {

// Asks the current global locale, so the answer can vary with it, unlike IsAsciiSpace. Each UTF-16
// unit is tested on its own.
bool IsWideSpace(char16_t c)
{
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
  return ctype.is(std::ctype_base::space | std::ctype_base::blank, static_cast<wchar_t>(c));
}

}  // namespace

qixWideString& TrimWideRight(qixWideString& s)
{
  size_t end = s.size();
  while (end > 0 && IsWideSpace(s[end - 1]))
    --end;
  s.erase(end);
  return s;
}

qixWideString& TrimWideLeft(qixWideString& s)
{
  size_t start = 0;
  while (start < s.size() && IsWideSpace(s[start]))
    ++start;
  s.erase(0, start);
  return s;
}

qixString& TrimTrailingChar(qixString& s, char c)
{
  size_t end = s.size();
  while (end > 0 && s[end - 1] == c)
    --end;
  s.erase(end);
  return s;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at p (before end); invalid or overlong input
// yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end)
{
  unsigned char c = *p++;
  if (c < 0x80)
    return c;
  int extra;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1; cp = c & 0x1F; min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2; cp = c & 0x0F; min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3; cp = c & 0x07; min = 0x10000;
  } else {
    return kReplacement;
  }
  // Reading ahead through q leaves p just after the lead byte on failure, so the following bytes
  // are decoded afresh: a cut-off E4 B8 gives two replacement characters.
  const unsigned char* q = p;
  for (int i = 0; i < extra; ++i, ++q) {
    if (q >= end || (*q & 0xC0) != 0x80)
      return kReplacement;
    cp = (cp << 6) | (*q & 0x3F);
  }
  // min rejects overlong forms: C0 80 would decode to 0, below 0x80. Surrogate values are refused
  // because they are not characters in UTF-8.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return kReplacement;
  p = q;
  return cp;
}

// Windows-1252 bytes 0x80..0x9F; 0 where the code page leaves a hole.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};

char16_t Cp1252ToUtf16(unsigned char c)
{
  if (c >= 0x80 && c < 0xA0)
    return kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c;  // holes map to C1 controls
  return c;
}

char Utf16ToCp1252(char32_t cp)
{
  // In these two ranges the code page and Unicode use the same numbers, so no table search is
  // needed.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
    return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp || (kCp1252High[i] == 0 && cp == char32_t(0x80 + i)))
      return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes one code point from UTF-16; a lone surrogate yields U+FFFD.
char32_t DecodeUtf16(const char16_t*& p, const char16_t* end)
{
  char16_t c = *p++;
  if (c >= 0xD800 && c <= 0xDBFF) {
    // p already points at the next unit, so it must be checked against end first. A unit that is
    // not a low surrogate is left unread for the next call.
    if (p < end && *p >= 0xDC00 && *p <= 0xDFFF)
      return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*p++ - 0xDC00);
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF)
    return kReplacement;
  return c;
}

}  // namespace

qixWideString Utf8ToUtf16(const qixString& utf8)
{
  qixWideString out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
  const auto* end = p + std::strlen(utf8.c_str());
  // One reservation is enough: no sequence gives more units than it has bytes, since four bytes
  // make two units and an invalid byte makes one.
  out.reserve(end - p);
  while (p < end) {
    char32_t cp = DecodeUtf8(p, end);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

qixString Utf16ToUtf8(const qixWideString& utf16)
{
  qixString out;
  const char16_t* p = utf16.c_str();
  const char16_t* end = p + std::char_traits<char16_t>::length(p);
  // A single unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units.
  out.reserve((end - p) * 3);
  while (p < end)
    platform::AppendUtf8(out, DecodeUtf16(p, end));
  return out;
}

qixWideString AnsiToUtf16(const qixString& ansi)
{
  qixWideString out;
  for (const char* p = ansi.c_str(); *p; ++p)
    out.push_back(Cp1252ToUtf16(static_cast<unsigned char>(*p)));
  return out;
}

qixString Utf16ToAnsi(const qixWideString& utf16)
{
  qixString out;
  const char16_t* p = utf16.c_str();
  const char16_t* end = p + std::char_traits<char16_t>::length(p);
  // A surrogate pair is decoded as one character and so becomes one "?", not two.
  while (p < end)
    out.push_back(Utf16ToCp1252(DecodeUtf16(p, end)));
  return out;
}

qixString AnsiToUtf8(const qixString& ansi)
{
  return Utf16ToUtf8(AnsiToUtf16(ansi));
}
