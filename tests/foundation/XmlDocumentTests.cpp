/*
 * Checks the XML document class and the free functions that build, search, clone and print its
 * nodes on top of rapidxml. Several tests print a node back and compare the exact text, as this
 * shows structure, order and escaping at once. Nodes and their texts live in memory that belongs
 * to a document, so the clone and buffer tests destroy or overwrite the source before they read
 * the result. The nesting depth of a text is measured by a scan before the recursive parser sees
 * it, and that scan has to agree with the parser on what a tag is.
 */
#include "foundation/qixException.h"
#include "foundation/qixLimits.h"
#include "foundation/qixXmlDocument.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace {

// '.' read as the runtime locale's decimal separator; the Decimal suites also
// run under a German locale.
qixString Local(const char* text)
{
  qixString out = text;
  const char* point = std::localeconv()->decimal_point;
  // Falls back to "." when the locale names no separator, which makes the replacement change
  // nothing.
  qixString separator = point && *point ? point : ".";
  ReplaceAll(out, ".", separator.c_str());
  return out;
}

qixString Repeat(const char* piece, int count)
{
  qixString out;
  for (int i = 0; i < count; ++i)
    out += piece;
  return out;
}

// Parses in the throwing mode and returns the exception's code, or 0 if the text was accepted.
int ParseErrorCode(const qixString& text)
{
  qixXmlDocument doc;
  try {
    doc.Parse(text, true);
  } catch (const qixException& e) {
    return e.GetErrorCode();
  }
  return 0;
}

TEST(XmlDocument, RootNameConstructorWritesDeclarationAndEmptyRoot)
{
  qixXmlDocument doc("annotations");
  EXPECT_EQ(PrintXmlNode(&doc),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<annotations/>\n\n");
  EXPECT_EQ(PrintXmlNode(nullptr), "");
  // This constructor writes the declaration but no root, so the document isn't empty although no
  // element is found. The default constructor below leaves nothing at all.
  qixXmlDocument bare(true);
  EXPECT_EQ(FindXmlElement(&bare, ""), nullptr);
  ASSERT_NE(bare.first_node(), nullptr);
  EXPECT_EQ(bare.first_node()->type(), rapidxml::node_declaration);
  EXPECT_EQ(qixXmlDocument().first_node(), nullptr);
}

TEST(XmlDecimalValues, ElementValuesFollowTheVariantText)
{
  qixXmlDocument doc("root");
  qixXmlNode* root = FindXmlElement(&doc, "root");
  // Typed values are stored as their variant text: 1.5 becomes "1.500000" with the locale's
  // separator, and true becomes "1".
  AppendXmlElement(root, "d", 1.5);
  AppendXmlElement(root, "i", 7);
  AppendXmlElement(root, "b", true);
  qixXmlNode* empty = AppendXmlElement(root, "e", "");
  AppendEmptyXmlElement(root, "n");
  EXPECT_EQ(GetXmlElementValue(root, "d").GetString(), Local("1.500000"));
  EXPECT_EQ(GetXmlElementValue(root, "i").GetString(), "7");
  EXPECT_EQ(GetXmlElementValue(root, "b").GetString(), "1");
  EXPECT_EQ(empty->value_size(), 0u);
  EXPECT_EQ(PrintXmlNode(empty), "<e/>\n");
  // Present but empty reads as the empty text, not as the default.
  qixVariant value = GetXmlElementValue(root, "n", "default");
  EXPECT_EQ(value.GetType(), qixVariant::TypeString);
  EXPECT_EQ(value.GetString(), "");
}

TEST(XmlDocument, AttributesAppendAndSet)
{
  qixXmlDocument doc("root");
  qixXmlNode* root = FindXmlElement(&doc, "");
  // Append doesn't look for an existing name, so "id" is there twice. Set changes the first match
  // and adds the attribute if there is none.
  AppendXmlAttribute(root, "id", 1);
  AppendXmlAttribute(root, "id", 2);
  SetXmlAttribute(root, "id", "first");
  SetXmlAttribute(root, "name", "new");
  EXPECT_EQ(PrintXmlNode(root), "<root id=\"first\" id=\"2\" name=\"new\"/>\n");
  EXPECT_EQ(GetXmlAttribute(root, "id").GetString(), "first");
  EXPECT_TRUE(GetXmlAttribute(root, "ID").IsNull());
  // A null node is accepted and reads like a missing attribute, so lookups can be chained without
  // a check in between.
  EXPECT_TRUE(GetXmlAttribute(nullptr, "id").IsNull());
}

TEST(XmlDocument, LookupsAreExactAndSkipNonElements)
{
  qixXmlDocument doc;
  ASSERT_TRUE(doc.Parse("<r><!--c-->text<item>a</item><view>1</view><Item/><view>2</view>"
                        "<p><q><s>deep</s></q></p></r>",
                        false));
  qixXmlNode* r = FindXmlElement(&doc, "r");
  ASSERT_NE(r, nullptr);
  // An empty name matches any element. The comment and the text before it are passed over.
  EXPECT_EQ(FindXmlElement(r, "")->name(), qixString("item"));
  EXPECT_EQ(FindXmlElement(r, "Item"), FindLastXmlElement(r, "Item"));
  EXPECT_EQ(GetXmlElementValue(r, "item").GetString(), "a");
  // An empty path names no element, so the default comes back and not the node's own value.
  EXPECT_EQ(GetXmlValue(FindXmlElement(r, "view"), {}, "none").GetString(), "none");
  EXPECT_EQ(GetXmlElementValue(r, "view").GetString(), "1");
  EXPECT_EQ(qixString(FindLastXmlElement(r, "view")->value()), "2");
  EXPECT_EQ(FindXmlNextSibling(FindXmlElement(r, "view"), "view"), FindLastXmlElement(r, "view"));
  EXPECT_EQ(FindXmlNextSibling(FindLastXmlElement(r, "view"), "view"), nullptr);
  EXPECT_EQ(GetXmlValue(&doc, {"r", "p", "q", "s"}, "").GetString(), "deep");
  // The walk ends at the first missing step and gives the default, even though "q" exists
  // elsewhere.
  EXPECT_EQ(GetXmlValue(&doc, {"r", "missing", "q"}, 5).GetInt(), 5);
  EXPECT_EQ(FindXmlNode(nullptr, {"r"}), nullptr);
  EXPECT_EQ(FindLastXmlElement(FindXmlElement(r, "Item"), ""), nullptr);
}

TEST(XmlDocument, ParseTranslatesEntitiesAndSkipsTheByteOrderMark)
{
  qixXmlDocument doc;
  // The first three bytes are the UTF-8 byte order mark. &#26085; is U+65E5, which takes the three
  // bytes E6 97 A5 in UTF-8.
  ASSERT_TRUE(doc.Parse("\xEF\xBB\xBF<?xml version=\"1.0\"?><a x=\"&lt;&#x41;\">&amp; &#26085;</a>",
                        true));
  qixXmlNode* a = FindXmlElement(&doc, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetXmlAttribute(a, "x").GetString(), "<A");
  EXPECT_EQ(qixString(a->value(), a->value_size()), "& \xE6\x97\xA5");
  EXPECT_EQ(doc.first_node()->type(), rapidxml::node_declaration);
}

TEST(XmlDocument, MalformedTextFailsCleanly)
{
  const char* cases[] = {
      "not xml",          "<a>",          "<a></b>",         "<a b=c/>",
      "<a><b></a>",       "<a>&#xFFFFFFFF;</a>", "<!-- open", "<![CDATA[x",
      "<a b=\"x>",        "<?xml version=\"1.0\"", "<>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Starts with content, so that the check below shows a failed parse leaving the document empty
    // and not with its old root.
    qixXmlDocument doc("keep");
    EXPECT_FALSE(doc.Parse(text, false));
    EXPECT_EQ(doc.first_node(), nullptr);
    EXPECT_EQ(ParseErrorCode(text), kXmlErrorCode);
  }
  qixXmlDocument doc;
  try {
    doc.Parse("<a></b>", true);
    FAIL() << "no exception";
  } catch (const qixException& e) {
    // The parser's own reason must reach the message, not just the code.
    EXPECT_NE(e.GetMessage().find("invalid closing tag name"), qixString::npos) << e.GetMessage();
  }
  // Empty text is no error; it gives an empty document.
  EXPECT_TRUE(doc.Parse("", false));
}

TEST(XmlDocument, NestingDepthIsCheckedBeforeParsing)
{
  const int limit = qixLimits::kMaxXmlDepth;
  qixXmlDocument doc;
  // The limit itself is still allowed, and one level more is refused.
  EXPECT_TRUE(doc.Parse(Repeat("<a>", limit) + Repeat("</a>", limit), false));
  EXPECT_FALSE(doc.Parse(Repeat("<a>", limit + 1) + Repeat("</a>", limit + 1), false));
  // Self-closing elements and siblings do not add depth.
  EXPECT_TRUE(doc.Parse("<r>" + Repeat("<a/><b x='1'></b>", 5000) + "</r>", false));

  // Far too deep for the recursive parser's stack: refused with the code.
  EXPECT_EQ(ParseErrorCode(Repeat("<a>", 1000000)), kXmlErrorCode);

  // Closing tags hidden where the parser does not read them as closing tags
  // must not lower the measured depth.
  const qixString deep = Repeat("<b>", limit) + Repeat("</b>", limit);
  const qixString fits = Repeat("<b>", limit - 1) + Repeat("</b>", limit - 1);
  // One text for each place where "</a>" is plain content. In the fifth, the first "?>" sits
  // inside a quoted value and so doesn't end the declaration.
  const qixString hiders[] = {
      "<!--" + Repeat("</a>", 50) + "-->",
      "<![CDATA[" + Repeat("</a>", 50) + "]]>",
      "<?pi " + Repeat("</a>", 50) + "?>",
      "<c x=\"" + Repeat("</a>", 50) + "\"/>",
      "<?xml version=\"?>" + Repeat("</a>", 50) + "\"?>",
      "<!DOCTYPE d [" + Repeat("<!ENTITY e '></a>'>", 50) + "]>",
  };
  for (const qixString& hider : hiders) {
    SCOPED_TRACE(hider.substr(0, 30));
    EXPECT_EQ(ParseErrorCode("<a>" + hider + deep + "</a>"), kXmlErrorCode);
    // The same markup with one level less must parse, which shows that the depth caused the
    // refusal and not the hiding markup.
    EXPECT_TRUE(doc.Parse("<a>" + hider + fits + "</a>", true));
  }
}

// The start tags as the parser meets them, with their depth: markup hidden
// in comments, CDATA, processing instructions and quoted values is no tag.
TEST(XmlDocument, StartTagScanSeesWhatTheParserBuilds)
{
  const qixString text = "<?xml version='1.0'?><!DOCTYPE s [<!ENTITY e '<x>'>]><s a='<y>'><!-- <z> --><c>"
                         "<![CDATA[<w>]]><e/><e b=\"/>\"><?pi <v>?><f></f></e></c><d/></s>";
  std::string seen;
  ScanXmlStartTags(text, [&](int depth, std::string_view name) {
    seen += std::to_string(depth) + std::string(name) + " ";
    return true;
  });
  // The "/>" in the quoted value of the second e doesn't close it, so f counts as its child at
  // depth 4, and d is back at 2.
  EXPECT_EQ(seen, "1s 2c 3e 3e 4f 2d ");
  // The six elements and the two attributes, whatever the text's blanks.
  EXPECT_EQ(CountXmlNodes(text), 8);
  // Two elements and two attributes. The '=' inside 'x=y' belongs to the value and must not count
  // as a third attribute.
  EXPECT_EQ(CountXmlNodes("<a\n\tb = 'x=y'\n\tc=\"\">\n\t<d/>\n</a>"), 4);
  qixXmlDocument doc;
  EXPECT_TRUE(doc.Parse(text, true));
  // Stopped by its visitor.
  int visits = 0;
  // The visitor returns false on its second call, and the scan must not call it again.
  ScanXmlStartTags(text, [&](int, std::string_view) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

TEST(XmlDocument, ParseTakenTakesTheBufferOver)
{
  const auto buffer = [](const qixString& text) {
    qixBuffer b;
    b.Assign(text.data(), text.size(), "reply");
    return b;
  };
  qixBuffer reply = buffer("<r><a>1</a></r>");
  qixXmlDocument doc;
  ASSERT_TRUE(doc.ParseTaken(std::move(reply), true));
  // The caller's buffer is empty after the call, so its content can be read only through the
  // document.
  EXPECT_EQ(reply.GetData(), nullptr);
  const qixXmlNode* a = FindXmlElement(FindXmlElement(&doc, "r"), "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a->value(), a->value_size()), "1");
  // An empty buffer is accepted like empty text.
  EXPECT_TRUE(doc.ParseTaken(qixBuffer(), true));
  EXPECT_EQ(FindXmlElement(&doc, ""), nullptr);
  EXPECT_FALSE(doc.ParseTaken(buffer("<r><a></r>"), false));
  // The depth check applies on this path too.
  EXPECT_THROW(doc.ParseTaken(buffer(Repeat("<a>", qixLimits::kMaxXmlDepth + 1)), true), qixException);
}

TEST(XmlDocument, ClonesOwnTheirTexts)
{
  // Held by pointer so that it can be destroyed while its copy lives on.
  auto target = std::make_unique<qixXmlDocument>("target");
  qixXmlNode* root = FindXmlElement(target.get(), "target");
  {
    qixXmlDocument source;
    ASSERT_TRUE(source.Parse("<s a=\"1\" a=\"2\" b=\"x\"><t>text</t><!--note--><u/></s>", true));
    qixXmlNode* copy = CloneAndAppendXmlNode(root, FindXmlElement(&source, "s"));
    EXPECT_EQ(copy->parent(), root);
    // A clone that still pointed into the source's text would print wrong names or values below.
    source.Parse("<other/>", true);  // overwrites the source's text buffer
  }
  EXPECT_EQ(PrintXmlNode(FindXmlElement(root, "s")),
            "<s a=\"2\" b=\"x\">\n\t<t>text</t>\n\t<!--note-->\n\t<u/>\n</s>\n");

  qixXmlDocument copy(*target);
  // The original goes first, so the copy can only be read if it owns its nodes and texts.
  target.reset();
  EXPECT_EQ(GetXmlValue(&copy, {"target", "s", "t"}).GetString(), "text");

  qixXmlDocument fromNode(FindXmlNode(&copy, {"target", "s"}));
  EXPECT_EQ(FindXmlElement(&fromNode, "")->name(), qixString("s"));
  // The node belongs to the very document that is being reloaded, so it has to be copied before
  // the old content is released.
  fromNode.LoadFromNode(FindXmlElement(FindXmlElement(&fromNode, "s"), "t"));
  // rapidxml ends a printed document with one more line break.
  EXPECT_EQ(PrintXmlNode(&fromNode), "<t>text</t>\n\n");
  // Loading from null empties the document.
  fromNode.LoadFromNode(nullptr);
  EXPECT_EQ(fromNode.first_node(), nullptr);

  qixXmlDocument assigned("x");
  assigned = copy;
  EXPECT_EQ(PrintXmlNode(&assigned), PrintXmlNode(&copy));
}

TEST(XmlDocument, AppendXmlTextTakesTheFirstElementOnly)
{
  qixXmlDocument doc("root");
  qixXmlNode* root = FindXmlElement(&doc, "root");
  // The declaration and the comment are skipped, and <two/> is left out because only the first
  // element is taken.
  qixXmlNode* added = AppendXmlText(root, "<?xml version=\"1.0\"?><!--c--><one v=\"1\"/><two/>");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(PrintXmlNode(root), "<root>\n\t<one v=\"1\"/>\n</root>\n");
  EXPECT_THROW(AppendXmlText(root, "<broken>"), qixException);
  // Well-formed text without an element is no error; nothing is added and null is returned.
  EXPECT_EQ(AppendXmlText(root, "<!--only a comment-->"), nullptr);
}

TEST(XmlDocument, BuildersRefuseNodesWithoutDocument)
{
  qixXmlDocument doc("root");
  // The clone hangs under no parent, so no document can be found by climbing up from it.
  qixXmlNode* detached = CloneXmlNode(FindXmlElement(&doc, "root"), FindXmlElement(&doc, "root"), nullptr);
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->parent(), nullptr);
  try {
    AppendXmlElement(detached, "child", 1);
    FAIL() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 8);
  }
  // With the document passed in, there is memory for the new node and the call succeeds. A null
  // parent is refused even then.
  EXPECT_NO_THROW(AppendXmlElement(detached, "child", 1, &doc));
  EXPECT_THROW(AppendXmlElement(nullptr, "child", 1, &doc), qixException);
}

TEST(XmlDocument, TextsEndAtTheirFirstNulAndValuesAreEscapedWhenPrinted)
{
  qixXmlDocument doc("root");
  qixXmlNode* root = FindXmlElement(&doc, "root");
  // The explicit length keeps the nul and "cd" in the string; without it the literal would already
  // end at "ab".
  qixString withNul("ab\0cd", 5);
  qixXmlNode* e = AppendXmlElement(root, withNul, "x<y & \"z\"");
  EXPECT_EQ(qixString(e->name()), "ab");
  // rapidxml prints an element's children in place of its own value, so this text doesn't show up
  // in the round trip below.
  SetXmlValue(root, "ignored when children exist");
  EXPECT_EQ(PrintXmlNode(e), "<ab>x&lt;y &amp; &quot;z&quot;</ab>\n");

  qixXmlDocument round;
  // Reading the printed text back must undo the escaping and give the original characters.
  ASSERT_TRUE(round.Parse(PrintXmlNode(&doc), true));
  EXPECT_EQ(GetXmlValue(&round, {"root", "ab"}).GetString(), "x<y & \"z\"");
  RemoveXmlNode(FindXmlNode(&round, {"root", "ab"}));
  EXPECT_EQ(FindXmlNode(&round, {"root", "ab"}), nullptr);
}

}  // namespace
