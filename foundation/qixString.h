#pragma once
// The library's string: UTF-8 text in a standard string, plus the text
// helpers used everywhere (formatting, case-less comparison, splitting,
// trimming, and the conversions to and from UTF-16 and the Windows-1252
// "ANSI" code page). Only ASCII letters have case and only ASCII white space
// is white space; bytes 0x80..0xFF pass through every helper unchanged.
// All helpers are stateless and thread-safe; none throws for bad input.
#include <cstdarg>
#include <functional>
#include <locale>
#include <string>
#include <vector>

template <class T>
class qixStringBase : public std::basic_string<T> {
 public:
  using Base = std::basic_string<T>;
  using Base::Base;
  qixStringBase() = default;
  qixStringBase(const Base& s) : Base(s) {}
  qixStringBase(Base&& s) noexcept : Base(std::move(s)) {}
  using Base::operator=;

  // Splits at every occurrence of any one of the delimiter characters.
  // A trailing delimiter adds no empty piece; a leading one does when
  // keepEmpty is set. An empty string gives one empty piece with keepEmpty.
  static std::vector<qixStringBase> Split(const qixStringBase& s, const T* delimiters,
                                          bool keepEmpty);

  // Splits at every occurrence of the whole separator (not empty) and keeps
  // only the non-empty pieces.
  static std::vector<qixStringBase> Tokenize(const qixStringBase& s, const T* separator);

  // At most the first `count` bytes, cut back to the start of a UTF-8
  // character: while the first byte dropped is a continuation byte
  // (0x80..0xBF) the cut moves back one byte. A count at or above the
  // length gives the whole text, 0 or less the empty text. The length is
  // compared as a signed 32-bit number, so texts of 2 GiB or more are not
  // cut reliably.
  qixStringBase LeftUtf8(int count) const;
};

using qixString = qixStringBase<char>;
using qixWideString = std::u16string;  // UTF-16, only on the way to and from the platform
using qixStringVector = std::vector<qixString>;

template <class T>
struct std::hash<qixStringBase<T>> : std::hash<std::basic_string<T>> {};

template <>
std::vector<qixString> qixString::Split(const qixString& s, const char* delimiters, bool keepEmpty);
template <>
std::vector<qixString> qixString::Tokenize(const qixString& s, const char* separator);
template <>
qixString qixString::LeftUtf8(int count) const;

// printf-style formatting into out, which it replaces. Returns the number of
// characters produced, or -1 when the text was longer than 43008 characters
// and had to be cut to that length.
int FormatStringV(qixString& out, const char* format, va_list args);

// The variadic front of FormatStringV; a cut text is returned cut.
qixString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Negative, zero or positive as a orders before, equal to or after b,
// ignoring ASCII case; bytes compare as signed 8-bit values.
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const qixString& a, const qixString& b);
bool EqualsNoCase(const qixString& s, const char* text);
bool EqualsNoCase(const qixString& s, const qixString& text);

bool StartsWith(const qixString& s, const char* prefix, bool caseSensitive);
bool EndsWithNoCase(const qixString& s, const char* suffix);
bool ContainsText(const qixString& s, const char* part, bool caseSensitive);

qixString LeftPart(const qixString& s, size_t n);
qixString RightPart(const qixString& s, size_t n);

// Index of the last character not in the set, or -1.
int FindLastNotOf(const qixString& s, const char* set);

// Replaces every non-overlapping occurrence of find, left to right. Returns
// the number of replacements; an empty or null find text replaces nothing.
int ReplaceAll(qixString& s, const char* find, const char* replacement);
qixString& ReplaceAllInPlace(qixString& s, const char* find, const char* replacement);

qixString& MakeLower(qixString& s, const std::locale& locale = std::locale());
qixString& TrimRight(qixString& s);
qixString& TrimLeft(qixString& s);
qixWideString& TrimWideRight(qixWideString& s);
qixWideString& TrimWideLeft(qixWideString& s);
qixString& TrimTrailingChar(qixString& s, char c);

// Conversions stop at an embedded NUL and replace invalid input with U+FFFD
// (or "?" in the ANSI code page); they never fail.
qixWideString Utf8ToUtf16(const qixString& utf8);
qixString Utf16ToUtf8(const qixWideString& utf16);
qixWideString AnsiToUtf16(const qixString& ansi);
qixString Utf16ToAnsi(const qixWideString& utf16);
qixString AnsiToUtf8(const qixString& ansi);
