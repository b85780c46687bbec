// The RML reader: well-formed input becomes nodes; anything malformed is a
// parse error with a position, never a crash.
#include "rocket/Core/Limits.h"
#include "rocket/Core/RmlReader.h"
#include "rocket/Core/StringUtilities.h"

#include <gtest/gtest.h>

namespace {

using namespace Rocket::Core;

// The byte order mark, the XML declaration and the doctype yield no nodes, but the line break
// after them counts, both as text and for line numbers.
TEST(RmlReader, ReadsElementsAttributesAndText)
{
  const auto nodes = ReadRml(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE rml>\n"
      "<DIV id=\"a\" Class='x y' flag tab=5 path=/p/q/>\n"
      "<p>one <!-- skipped --><b>two</b> &amp; three</p>");
  ASSERT_EQ(nodes.size(), 4u);  // "\n", div, "\n", p
  EXPECT_TRUE(nodes[0].IsText());
  const RmlNode& div = nodes[1];
  EXPECT_EQ(div.tag, "div");  // tag names are lower-cased
  ASSERT_EQ(div.attributes.size(), 5u);
  EXPECT_EQ(div.attributes[0], (std::pair<String, String>{"id", "a"}));
  EXPECT_EQ(div.attributes[1], (std::pair<String, String>{"Class", "x y"}));  // names as written
  EXPECT_EQ(div.attributes[2], (std::pair<String, String>{"flag", ""}));
  EXPECT_EQ(div.attributes[3], (std::pair<String, String>{"tab", "5"}));
  // In an unquoted value a slash is ordinary text unless it stands right before the closing
  // bracket, where it ends the element: "/p/q/>" gives "/p/q" and no children.
  EXPECT_EQ(div.attributes[4], (std::pair<String, String>{"path", "/p/q"}));
  EXPECT_EQ(div.line, 2);
  EXPECT_TRUE(div.children.empty());

  const RmlNode& p = nodes[3];
  EXPECT_EQ(p.line, 3);
  ASSERT_EQ(p.children.size(), 3u);
  EXPECT_EQ(p.children[0].text, "one ");  // the comment leaves the text in one piece
  EXPECT_EQ(p.children[1].tag, "b");
  EXPECT_EQ(p.children[2].text, " &amp; three");  // text keeps its references
}

TEST(RmlReader, DecodesReferencesInAttributesOnly)
{
  const auto nodes = ReadRml("<a t=\"&lt;b&gt; &amp;amp; &quot;q&quot; &#65;&#x42; &nbsp; &bogus; & x\"/>");
  ASSERT_EQ(nodes.size(), 1u);
  // Decoding is a single pass, so "&amp;amp;" becomes "&amp;" and goes no further. The
  // non-breaking space comes out as its two UTF-8 bytes. Unknown names and a bare ampersand stay
  // as written.
  EXPECT_EQ(nodes[0].attributes[0].second,
            "<b> &amp; \"q\" AB \xC2\xA0 &bogus; & x");
}

TEST(RmlReader, KeepsRepeatedAttributeOnceWithLastValue)
{
  const auto nodes = ReadRml("<a x=\"1\" y=\"2\" x=\"3\"/>");
  ASSERT_EQ(nodes[0].attributes.size(), 2u);
  // The attribute keeps the place of its first appearance and takes the value of its last.
  EXPECT_EQ(nodes[0].attributes[0], (std::pair<String, String>{"x", "3"}));
}

TEST(RmlReader, CdataBecomesEscapedText)
{
  const auto nodes = ReadRml("<p><![CDATA[<b>&</b>]]></p>");
  ASSERT_EQ(nodes[0].children.size(), 1u);
  // Escaped so that CDATA follows the same rule as other text nodes, which hold undecoded
  // references; decoding gives back the literal content.
  EXPECT_EQ(nodes[0].children[0].text, "&lt;b&gt;&amp;&lt;/b&gt;");
  EXPECT_EQ(StringUtilities::DecodeRml(nodes[0].children[0].text), "<b>&</b>");
}

TEST(RmlReader, StyleContentIsRaw)
{
  // Inside style neither ">" nor "</i>" is markup. Only the matching end tag closes it, in any
  // letter case and with space before the bracket.
  const auto nodes = ReadRml("<style>\n a > b { x: 1; } /* </i> */ </STYLE ><p/>");
  ASSERT_EQ(nodes.size(), 2u);
  ASSERT_EQ(nodes[0].children.size(), 1u);
  EXPECT_EQ(nodes[0].children[0].text, "\n a > b { x: 1; } /* </i> */ ");
  EXPECT_EQ(nodes[1].tag, "p");
}

// Lines and columns count from 1; message is a fragment that the full error text must contain.
struct MalformedCase {
  const char* name;
  const char* rml;
  int line;
  int column;
  const char* message;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside
// MalformedCase. Failures then show the case name.
void PrintTo(const MalformedCase& c, std::ostream* os)
{
  *os << c.name;
}

class RmlReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Only RmlParseError is caught; an exception of another type fails the test.
TEST_P(RmlReaderMalformed, ThrowsWithPosition)
{
  const MalformedCase& c = GetParam();
  try {
    ReadRml(c.rml);
    FAIL() << "no error for " << c.name;
  } catch (const RmlParseError& error) {
    EXPECT_EQ(error.GetLine(), c.line) << error.what();
    EXPECT_EQ(error.GetColumn(), c.column) << error.what();
    EXPECT_NE(String(error.what()).find(c.message), String::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RmlReaderMalformed,
    ::testing::Values(
        MalformedCase{"unclosed", "<a>\n<b></b>", 2, 8, "<a> opened on line 1 is never closed"},
        MalformedCase{"mismatch", "<a>\n  </b>", 2, 3, "</b> does not match <a>"},
        MalformedCase{"stray-close", "text</a>", 1, 5, "without an open element"},
        MalformedCase{"lone-lt", "a < b", 1, 3, "does not start a tag"},
        MalformedCase{"lt-digit", "<1a/>", 1, 1, "does not start a tag"},
        MalformedCase{"open-quote", "<a x=\"1/>", 1, 6, "unterminated attribute value"},
        MalformedCase{"open-tag", "<a x=1", 1, 1, "unterminated tag <a>"},
        MalformedCase{"bad-attr", "<a !x/>", 1, 4, "unexpected character"},
        MalformedCase{"open-comment", "<!-- x", 1, 1, "unterminated comment"},
        MalformedCase{"open-cdata", "<p><![CDATA[x", 1, 13, "unterminated CDATA"},
        MalformedCase{"open-pi", "<?xml", 1, 1, "unterminated processing instruction"},
        MalformedCase{"bad-close", "<a></a x>", 1, 4, "malformed closing tag"},
        MalformedCase{"open-style", "<style>a{}", 1, 8, "<style> is never closed"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so hyphens are
      // replaced.
      String name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(RmlReader, RefusesNestingBeyondLimitWithoutRecursing)
{
  String ok;
  for (int i = 0; i < Limits::kMaxRmlDepth; ++i) ok += "<d>";
  for (int i = 0; i < Limits::kMaxRmlDepth; ++i) ok += "</d>";
  // Nesting exactly as deep as the limit is still accepted.
  EXPECT_NO_THROW(ReadRml(ok));

  // Far deeper than any stack would allow if the reader recursed.
  String deep;
  for (int i = 0; i < 200000; ++i) deep += "<d>";
  try {
    ReadRml(deep);
    FAIL();
  } catch (const RmlParseError& error) {
    EXPECT_NE(String(error.what()).find("nest deeper"), String::npos);
    // Each "<d>" takes 3 columns, so this is the start of the first tag beyond the limit; reading
    // stops there.
    EXPECT_EQ(error.GetColumn(), 3 * Limits::kMaxRmlDepth + 1);
  }
}

TEST(RmlReader, RefusesOversizedText)
{
  // One byte too many, and plain spaces, so nothing but the size can cause the refusal.
  const String huge(Limits::kMaxRmlBytes + 1, ' ');
  EXPECT_THROW(ReadRml(huge), RmlParseError);
}

TEST(RmlReader, SurvivesTruncationsOfADocument)
{
  // Mixes quotes, a reference, raw style text, CDATA and a comment, so that cuts fall inside each
  // of them.
  const String rml =
      "<rml><head><title>[T]</title><style>a{}</style></head>"
      "<body id=\"b\"><div class='c' x=\"&lt;\"><![CDATA[z]]><!--c-->t</div></body></rml>";
  for (size_t n = 0; n < rml.size(); ++n) {
    try {
      // A prefix may parse or throw RmlParseError. The view has no terminator at its end, so the
      // reader must go by the length.
      ReadRml(std::string_view(rml).substr(0, n));
    } catch (const RmlParseError&) {
    }
  }
  EXPECT_NO_THROW(ReadRml(rml));
}

}  // namespace
