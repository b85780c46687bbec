/*
 * Checks the codecs for Base64, URL escapes, XML and quote entities, and CSV fields, mostly from
 * tables of input and expected text. BufferOf and Text move bytes between strings and qixBuffer by
 * length. The URL part covers two decoders that treat "+" and broken escapes differently, so their
 * tables hold nearly the same inputs with different results.
 */
#include "foundation/qixTextCodecs.h"

#include <gtest/gtest.h>

namespace {

qixBuffer BufferOf(const qixString& bytes)
{
  qixBuffer b;
  b.Assign(bytes.data(), bytes.size(), "test");
  return b;
}

qixString Text(const qixBuffer& b)
{
  // Built from the size and not from a terminator, so NUL bytes survive; EveryByteValueRoundTrips
  // depends on that.
  return qixString(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

TEST(Base64, Rfc4648Vectors)
{
  struct Case { const char* plain; const char* encoded; };
  const Case cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Ma", "TWE="},
      {"Man", "TWFu"},
  };
  // Each text is decoded twice, as written and with its '=' removed, so padding must be optional.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeBase64(BufferOf(c.plain)), c.encoded) << c.plain;
    EXPECT_EQ(Text(DecodeBaseN(c.encoded)), c.plain) << c.encoded;
    qixString unpadded = c.encoded;
    TrimTrailingChar(unpadded, '=');
    EXPECT_EQ(Text(DecodeBaseN(unpadded)), c.plain) << unpadded;
  }
  // One '=' would be enough after three characters; a surplus one is tolerated.
  EXPECT_EQ(Text(DecodeBaseN("TWE==")), "Ma");
}

TEST(Base64, EveryByteValueRoundTrips)
{
  qixString all;
  for (int i = 0; i < 256; ++i)
    all += static_cast<char>(i);
  const qixString encoded = EncodeBase64(BufferOf(all));
  // 256 bytes make 86 groups of three, the last one partly filled, and 86 times 4 is 344. The
  // character check below also rules out line breaks in the output.
  EXPECT_EQ(encoded.size(), 344u);
  EXPECT_EQ(encoded.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            qixString::npos);
  EXPECT_EQ(Text(DecodeBaseN(encoded)), all);
}

TEST(Base64, MalformedTextGivesAnEmptyBuffer)
{
  // Blanks, line breaks, padding in the middle, padding alone and the '-' and '_' of the URL
  // alphabet are all refused. A lone "T" carries six bits, too few for a byte. Callers see an
  // empty buffer, which is also the result for empty text.
  for (const char* text : {"TW E=", "TWE\n", "TW=E", "T", "=", "====", "TW-_", "\xC3\xA9"}) {
    qixBuffer b = DecodeBaseN(text);
    EXPECT_EQ(b.GetSize(), 0u) << text;
  }
}

TEST(UrlCodec, EncodeKeepsUnreservedCharacters)
{
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"a b/c~", "a%20b%2Fc~"},
      {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
      {"a+b&c=d?", "a%2Bb%26c%3Dd%3F"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
    EXPECT_EQ(UrlDecode(c.out), c.in) << c.out;
  }
}

TEST(UrlCodec, DecodePlusHexAndBrokenEscapes)
{
  struct Case { const char* in; const char* out; };
  // One broken escape empties the whole result, so "50%" gives "" and not "50". "+" becomes a
  // blank, and hex digits may be in either case.
  const Case cases[] = {
      {"a+b%2fc", "a b/c"}, {"%c3%A9", "\xC3\xA9"}, {"100%25", "100%"}, {"50%", ""},
      {"%zz", ""},          {"a%2", ""},            {"%4g", ""},        {"plain", "plain"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

// URL parts and file URLs: "+" stays, broken escapes stay as written.
TEST(UrlCodec, PercentDecodeKeepsPlusAndBrokenEscapes)
{
  struct Case { const char* in; const char* out; };
  // Decoding goes on past a broken escape: in "%41%" the first part becomes A and the lone percent
  // sign stays.
  const Case cases[] = {
      {"a+b%2fc", "a+b/c"}, {"%c3%A9", "\xC3\xA9"}, {"100%25", "100%"}, {"50%", "50%"},
      {"%zz", "%zz"},       {"a%2", "a%2"},         {"%4g", "%4g"},     {"%41%", "A%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

TEST(Escapes, XmlAndQuoteEscapesInOrder)
{
  EXPECT_EQ(EscapeXmlText("a<b>&c\"'"), "a&lt;b&gt;&amp;c\"'");
  // "&amp;" is resolved before "&lt;", so "&amp;lt;" first becomes "&lt;" and then "<".
  EXPECT_EQ(UnescapeXmlText("&amp;lt;"), "<");
  EXPECT_EQ(UnescapeXmlText("x &lt;&gt;&amp; y"), "x <>& y");
  EXPECT_EQ(UnescapeXmlText(EscapeXmlText("<&>")), "<&>");

  // The apostrophe is written as "&#39;", but reading accepts "&apos;" as well.
  EXPECT_EQ(EscapeQuotes("say \"hi\" it's"), "say &quot;hi&quot; it&#39;s");
  EXPECT_EQ(UnescapeQuotes("&quot;a&quot; &apos;b&#39;"), "\"a\" 'b'");
  EXPECT_EQ(EscapeQuotes("a&b"), "a&b");  // only quotes are escaped
}

TEST(Escapes, CsvQuoting)
{
  struct Case { const char* in; const char* out; };
  // Quotes inside a field are doubled and the field is enclosed, so a single quote becomes four. A
  // leading sign alone does not decide: "-2" is a complete number and stays bare, while "-2+3",
  // "-" and "-1." are not and get the apostrophe.
  const Case cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"\"", "\"\"\"\""},
      {"", ""},
      {"line\nbreak", "\"line\nbreak\""},  // a bare line break would split the row
      {"cr\r", "\"cr\r\""},
      // Texts a spreadsheet would evaluate get an apostrophe, inside quotes.
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1+1", "\"'+1+1\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(1,2)", "\"'@SUM(1,2)\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"-", "\"'-\""},
      {"-1.", "\"'-1.\""},
      // Plain numbers open as numbers: nothing to neutralise.
      {"-2", "-2"},
      {"+1.5", "+1.5"},
      {"a=b", "a=b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QuoteCsvField(c.in), c.out) << c.in;
}

}  // namespace
