/*
 * Checks the text helpers for formatting, comparison, searching, in-place edits, splitting and
 * conversion between UTF-8, UTF-16 and the ANSI code page. The cases concentrate on the borders
 * where such helpers tend to differ: empty input, bytes above 0x7F, embedded NULs, overlapping
 * matches and the longest text that formatting accepts.
 */
#include "foundation/qixString.h"
#include "foundation/qixStringHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(FormatString, CutsAtTheLargestAttempt)
{
  std::string big(50000, 'x');
  EXPECT_EQ(FormatString("%s", big.c_str()).size(), 43008u);
  qixString out;
  // FormatStringV takes a va_list, so this variadic lambda builds one from ordinary arguments and
  // releases it before returning the count.
  auto call = [&](const char* f, ...) {
    va_list args;
    va_start(args, f);
    int n = FormatStringV(out, f, args);
    va_end(args);
    return n;
  };
  // A text over the limit is reported as -1, while FormatString above silently returns its first
  // 43008 characters. Exactly 43008 characters still fit and return their true length.
  EXPECT_EQ(call("%s", big.c_str()), -1);
  std::string exact(43008, 'y');
  EXPECT_EQ(call("%s", exact.c_str()), 43008);
  EXPECT_EQ(out, exact);
  EXPECT_EQ(call("%d-%s", 7, "a"), 3);
  // `out` held 43008 characters before this call, so the formatter replaces the old content and
  // does not append.
  EXPECT_EQ(out, "7-a");
}

// Texts of every length come back whole and hold about the memory their
// length needs (a table of 100,000 formatted cells must not keep kilobytes
// a cell); a text with a NUL ends there.
TEST(FormatString, KeepsNoMoreThanTheTextNeeds)
{
  for (const std::size_t length : {0u, 12u, 255u, 256u, 2048u, 5000u}) {
    const std::string text(length, 'z');
    const qixString formatted = FormatString("%s", text.c_str());
    EXPECT_EQ(formatted, text) << length;
    // The bound is twice the length but at least 32, which leaves room for a small built-in
    // buffer: length 12 may hold 32, length 5000 may hold 10000.
    EXPECT_LE(formatted.capacity(), std::max<std::size_t>(length * 2, 32)) << length;
  }
  EXPECT_EQ(FormatString("a%cb", 0), "a");
  EXPECT_EQ(FormatString("%06d|%s", 42, "x"), "000042|x");
}

TEST(CompareNoCase, OrdersBytesAsSignedAfterLowerCasing)
{
  EXPECT_EQ(CompareNoCase("Key", "KEY"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  EXPECT_EQ(CompareNoCase("abc", "ABD"), -1);
  // As a signed byte 0xC3 is -61, which sorts before 'z' at 122. It also sorts before the
  // terminating 0, which is why the shorter text is the greater one in the last check.
  EXPECT_LT(CompareNoCase("\xC3\xA9", "z"), 0);
  EXPECT_GT(CompareNoCase("ab", "ab\xC3"), 0);  // prefix greater before a high byte
}

TEST(TextTests, PrefixSuffixContains)
{
  // The last argument asks for a case-sensitive match: false lets "image" match "Image", true does
  // not.
  EXPECT_TRUE(StartsWith(qixString("Image.Width"), "image", false));
  EXPECT_FALSE(StartsWith(qixString("Image.Width"), "image", true));
  EXPECT_TRUE(EndsWithNoCase(qixString("photo.JPG"), ".jpg"));
  EXPECT_FALSE(EndsWithNoCase(qixString("a"), "abc"));
  EXPECT_TRUE(ContainsText(qixString("Hello World"), "o w", false));
  EXPECT_FALSE(ContainsText(qixString("Hello World"), "o w", true));
  // A count beyond the length gives the whole text.
  EXPECT_EQ(LeftPart(qixString("abc"), 10), "abc");
  EXPECT_EQ(RightPart(qixString("abc"), 2), "bc");
}

TEST(TextEdits, FindLastNotOfAndReplace)
{
  // The result is the index of the last character outside the set, here the 'h' at 3, or -1 when
  // there is none.
  EXPECT_EQ(FindLastNotOf(qixString("path///"), "/"), 3);
  EXPECT_EQ(FindLastNotOf(qixString("///"), "/"), -1);
  EXPECT_EQ(FindLastNotOf(qixString(), "/"), -1);

  struct Case { const char* in; const char* find; const char* repl; int count; const char* out; };
  // The search runs from left to right and goes on after each replacement. So "aaa" has one "aa"
  // and becomes "ba", and replacing "a" by "aa" ends after two hits instead of matching its own
  // output. An empty search text changes nothing, and a null replacement deletes.
  const Case cases[] = {
      {"1.5.2", ".", ",", 2, "1,5,2"},
      {"aaa", "aa", "b", 1, "ba"},
      {"aa", "a", "aa", 2, "aaaa"},
      {"abc", "", "x", 0, "abc"},
      {"abc", "b", nullptr, 1, "ac"},
      {"", "a", "b", 0, ""},
  };
  for (const Case& c : cases) {
    qixString s = c.in;
    EXPECT_EQ(ReplaceAll(s, c.find, c.repl), c.count) << c.in;
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(TextEdits, Trims)
{
  qixString s = " \t a b \r\n";
  // The trims edit the string in place and return it, so they can be nested.
  EXPECT_EQ(TrimLeft(TrimRight(s)), "a b");
  qixString nbsp = "x\xC2\xA0";
  // The no-break space is the two bytes C2 A0; trimming A0 alone would leave half a character.
  EXPECT_EQ(TrimRight(nbsp), "x\xC2\xA0");
  qixString blanks = "   ";
  EXPECT_EQ(TrimRight(blanks), "");
  qixString b64 = "QQ==";
  EXPECT_EQ(TrimTrailingChar(b64, '='), "QQ");
  qixWideString w = u"  x  ";
  EXPECT_EQ(TrimWideLeft(TrimWideRight(w)), u"x");
}

TEST(TextEdits, PrefixWithoutCaseAndTrimmedCopy)
{
  const struct {
    const char* text;
    const char* prefix;
    bool starts;
  } prefixes[] = {
      {"File:///tmp/a", "file:", true}, {"fil", "file:", false}, {"", "", true}, {"x", "", true},
      {"labelTitleCont3", "labeltitlecont", true}, {"ab", "ac", false},
      // Only A-Z fold: UTF-8 letters compare byte for byte.
      {"\xC3\x84" "b", "\xC3\xA4" "b", false}, {"\xC3\x84" "b", "\xC3\x84" "B", true},
  };
  for (const auto& c : prefixes) EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;

  const struct {
    const char* text;
    const char* trimmed;
  } trims[] = {
      {" \t\v\f\r\nx y\n", "x y"}, {"   ", ""}, {"", ""}, {"a", "a"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // a no-break space is not a blank here
  };
  for (const auto& c : trims) EXPECT_EQ(Trimmed(c.text), c.trimmed) << c.text;
}

TEST(Splitting, SplitAndTokenize)
{
  using V = std::vector<qixString>;
  // Each character of the second argument is a separator on its own. The flag keeps empty parts in
  // front and in the middle, but an empty part after a final separator is dropped even then: "a,"
  // gives one part, ",a" gives two.
  EXPECT_EQ(qixString::Split("a;b,c", ";,", false), (V{"a", "b", "c"}));
  EXPECT_EQ(qixString::Split("a,,b", ",", true), (V{"a", "", "b"}));
  EXPECT_EQ(qixString::Split("a,,b", ",", false), (V{"a", "b"}));
  EXPECT_EQ(qixString::Split("a,", ",", true), (V{"a"}));
  EXPECT_EQ(qixString::Split(",a", ",", true), (V{"", "a"}));
  EXPECT_EQ(qixString::Split("", ",", true), (V{""}));
  EXPECT_EQ(qixString::Split("", ",", false), V{});
  // Tokenize takes the separator as a whole text. The six '#' are two separators in a row, and the
  // empty token between them is dropped.
  EXPECT_EQ(qixString::Tokenize("x###y######z", "###"), (V{"x", "y", "z"}));
  EXPECT_EQ(qixString::Tokenize("", ","), V{});
}

TEST(Conversions, Utf8Utf16AndAnsi)
{
  // The explicit length 5 puts a NUL inside the string; conversion stops there.
  EXPECT_EQ(Utf8ToUtf16(qixString("ab\0cd", 5)), u"ab");
  EXPECT_EQ(Utf8ToUtf16("\xE6\x97\xA5\xF0\x9F\x98\x80"), u"\u65E5\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"\u65E5\U0001F600"), "\xE6\x97\xA5\xF0\x9F\x98\x80");
  // A surrogate without its partner has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(Utf16ToUtf8(qixWideString(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(AnsiToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9");  // euro sign, e acute
  // A character that the code page lacks becomes '?', so this direction can lose text.
  EXPECT_EQ(Utf16ToAnsi(u"\u20AC\u00E9\u65E5"), "\x80\xE9?");
}

}  // namespace
