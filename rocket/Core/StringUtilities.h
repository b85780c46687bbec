#pragma once
// Text helpers of the engine: ASCII case and blanks, splitting, UTF-8 and
// UTF-16 conversion, and the entities of RML text.
#include "rocket/Core/Types.h"

#include <string_view>

namespace Rocket::Core::StringUtilities {

// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool IsWhitespace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsWhitespace(word c)
{
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// ASCII letters only; other bytes (and so UTF-8 sequences) are unchanged.
String ToLower(std::string_view text);
String Trim(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);

// Splits at the delimiter, trims each part and drops empty parts.
StringList ExpandString(std::string_view text, char delimiter = ',');
// Splits at runs of white space (class lists).
StringList SplitWhitespace(std::string_view text);
String JoinString(const StringList& parts, std::string_view delimiter);

// UTF-8 to UTF-16 and back. Malformed sequences and lone surrogates become
// U+FFFD; nothing is dropped silently and nothing reads out of bounds.
WString ToUTF16(std::string_view text);
String ToUTF8(std::u16string_view text);
// Appends one code point as UTF-8 (U+FFFD for values that are no scalar).
void AppendUTF8(String& out, char32_t code_point);

// Decodes the character references of RML: &lt; &gt; &amp; &quot; &apos;
// &nbsp; (U+00A0) and numeric &#n; / &#xh;. A reference that is unknown,
// unterminated or names no valid character stays as written.
String DecodeRml(std::string_view text);
// Escapes text for an attribute value in double quotes: & < > and ".
String EncodeRmlAttribute(std::string_view text);
// Escapes < and > in text content; & is kept, since text content holds
// references that are decoded when the text is laid out.
String EncodeRmlText(std::string_view text);

}  // namespace Rocket::Core::StringUtilities
