#pragma once
// The small text codecs of the library: Base64, URL percent-encoding, the XML
// and HTML character escapes and CSV field quoting. Every function is a pure
// function of its input, thread-safe, and never throws for bad input (only a
// failed allocation of the decoded buffer throws, code 2).
#include "foundation/qixBuffer.h"
#include "foundation/qixString.h"

// RFC 4648 Base64 of the buffer's bytes with "=" padding and no line breaks;
// 4 * ceil(size / 3) characters. An empty buffer gives the empty text.
qixString EncodeBase64(const qixBuffer& buffer);

// The bytes of Base64 text, with or without its "=" padding. Any character
// outside the alphabet (white space and line breaks included) or an "=" that
// is not part of the trailing padding gives an empty buffer. Bits that do not
// fill a whole byte at the end are dropped, so a single leftover character
// yields no byte.
qixBuffer DecodeBaseN(const qixString& text);

// Keeps ASCII letters, digits and - _ . ! ~ * ' ( ); every other byte
// (space, "/", every byte of a multi-byte UTF-8 character) becomes "%XX"
// with upper-case hexadecimal digits.
qixString UrlEncode(const qixString& text);

// "+" becomes a space and "%" with two hexadecimal digits (either case) the
// byte of that value. A "%" not followed by two hexadecimal digits makes the
// whole result the empty text.
qixString UrlDecode(const qixString& text);

// RFC 3986 percent-decoding of a URL part or a file URL's path: "%XX" (either
// case) becomes the byte of that value; "+" stays "+", and a "%" without two
// hexadecimal digits stays as written.
qixString PercentDecode(const qixString& text);

// Double quotes become "&quot;", then single quotes "&#39;" (for attribute
// values of markup).
qixString EscapeQuotes(const qixString& text);
// "&quot;" becomes a double quote, then "&apos;" and "&#39;" a single quote.
qixString UnescapeQuotes(const qixString& text);

// "&" becomes "&amp;", then "<" "&lt;", then ">" "&gt;"; quotes stay.
qixString EscapeXmlText(const qixString& text);
// "&amp;" becomes "&", then "&lt;" "<", then "&gt;" ">", in that order (so
// "&amp;lt;" ends as "<").
qixString UnescapeXmlText(const qixString& text);

// Whether a spreadsheet opening a CSV file would take the text of a cell for
// a formula: it begins with "=", "+", "-", "@", a tab or a CR, and is not a
// plain decimal number ("-2", "+1.5" open as the numbers they are).
bool IsCsvFormulaText(const qixString& text);

// A text cell of a CSV table whose text comes from a user, a file or a peer.
// A text holding a double quote, a comma or a line break (CR or LF) comes
// back enclosed in double quotes with every inner double quote doubled; a
// text IsCsvFormulaText names gets an apostrophe in front and is always
// enclosed ("'=SUM(1,2)" in quotes), so that a spreadsheet shows it as text
// instead of evaluating it; any other text unchanged. Numbers the program
// formats itself need no quoting and are written as they are.
qixString QuoteCsvField(const qixString& text);
