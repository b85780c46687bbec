/*
 * Checks how an exception is written as XML and as JSON, including JSON cut to a maximum length.
 * All forms carry the same three values in the same order: code, text and info. Most tests use a
 * scripted exception that returns fixed values, so the exact output can be stated; the rest use
 * real exceptions and compare with the error table. The last test covers the cut at character
 * boundaries that the length limit needs.
 */
#include "foundation/qixException.h"
#include "foundation/qixJsonWriter.h"
#include "foundation/qixXmlDocument.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// An exception whose getters answer what the test sets; a getter may throw.
class ScriptedException final : public qixException {
 public:
  // The base class gets no arguments, so whatever the writers output must come through the
  // overridden getters.
  ScriptedException(int code, qixString text, qixString message)
      : m_code(code), m_text(std::move(text)), m_message(std::move(message))
  {
  }
  int GetErrorCode() const override { return m_code; }
  // The language is ignored, so tests using this class say nothing about translation.
  qixString GetErrorText(const qixString&) const override
  {
    if (m_textThrows)
      throw std::runtime_error("no text");
    return m_text;
  }
  qixString GetMessage() const override { return m_message; }

  // Set after construction by the test that needs a failure in the middle of the output.
  bool m_textThrows = false;

 private:
  int m_code;
  qixString m_text;
  qixString m_message;
};

// Takes expected texts from the table itself, so that a changed wording does not break the tests
// of the form.
qixString English(int code)
{
  return LookupErrorText(code, "english", true);
}

TEST(ExceptionForm, XmlDocument)
{
  // The message holds the characters that XML has to escape, to show that they survive printing
  // and parsing.
  const qixException e(8, "a <b> & \"c\" 'd'", false);
  const auto document = e.ToXml("english");
  ASSERT_TRUE(document);
  const qixXmlNode* declaration = document->first_node();
  ASSERT_NE(declaration, nullptr);
  EXPECT_EQ(declaration->type(), rapidxml::node_declaration);
  // An empty name matches the first element of any name, passing over the declaration that
  // precedes it.
  const qixXmlNode* root = FindXmlElement(document.get(), "");
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name(), "qixerror");
  EXPECT_EQ(root->next_sibling(), nullptr);

  // The texts are stored as they are; printing escapes them and parsing
  // gives them back.
  qixXmlDocument parsed;
  ASSERT_TRUE(parsed.Parse(PrintXmlNode(document.get()), false));
  // The same checks run on the tree as built and on the tree parsed from its printed text, so a
  // difference in escaping would show up in one of them.
  const qixXmlNode* roots[] = {root, FindXmlElement(&parsed, "qixerror")};
  for (const qixXmlNode* r : roots) {
    ASSERT_NE(r, nullptr);
    const qixXmlNode* code = r->first_node();
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code->name(), "code");
    EXPECT_STREQ(code->value(), "8");
    EXPECT_EQ(GetXmlElementValue(r, "text").GetString(), English(8));
    EXPECT_EQ(GetXmlElementValue(r, "info").GetString(), "a <b> & \"c\" 'd'");
    EXPECT_STREQ(r->last_node()->name(), "info");
    EXPECT_EQ(code->first_attribute(), nullptr);
  }
}

TEST(ExceptionForm, XmlValues)
{
  struct Case {
    int code;
    qixString message;
    const char* codeText;
    const char* info;
  };
  const Case cases[] = {
      {0, "", "0", ""},
      {-1, "m", "-1", "m"},
      {INT_MIN, qixString("cut\0here", 8), "-2147483648", "cut"},
  };
  for (const Case& c : cases) {
    const ScriptedException e(c.code, "T", c.message);
    const auto document = e.ToXml("english");
    const qixXmlNode* root = FindXmlElement(document.get(), "qixerror");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(FindXmlElement(root, "code")->value(), c.codeText);
    const qixXmlNode* info = FindXmlElement(root, "info");
    ASSERT_NE(info, nullptr) << c.codeText;  // present even when empty
    EXPECT_STREQ(info->value(), c.info);
  }
}

TEST(ExceptionForm, XmlFieldsFollowExistingChildren)
{
  qixXmlDocument document("reply");
  qixXmlNode* root = FindXmlElement(&document, "reply");
  AppendXmlElement(root, "first", qixVariant(1));
  // The fields are added after the existing child, which lets a caller put the error into a reply
  // that already has content.
  qixException(2, "m", false).WriteXmlFields(root, document, "japanese");
  qixString names;
  for (const qixXmlNode* n = root->first_node(); n; n = n->next_sibling())
    names += qixString(n->name()) + " ";
  EXPECT_EQ(names, "first code text info ");
  EXPECT_EQ(GetXmlElementValue(root, "text").GetString(), LookupErrorText(2, "japanese", true));
}

TEST(ExceptionForm, JsonTexts)
{
  struct Case {
    int code;
    qixString text;
    qixString info;
    bool status;
    std::string json;
  };
  const Case cases[] = {
      {0, "", "", false, R"({"code":0,"text":"","info":""})"},
      {0, "", "", true, R"({"status":"error","error":{"code":0,"text":"","info":""}})"},
      {-1, "t", "i", false, R"({"code":-1,"text":"t","info":"i"})"},
      {INT_MAX, "", "", false, R"({"code":2147483647,"text":"","info":""})"},
      {INT_MIN, "", "", false, R"({"code":-2147483648,"text":"","info":""})"},
      {1, "a/b", "q\"b\\\n\r\t\x0B\x1F\x7F", false,
       "{\"code\":1,\"text\":\"a/b\",\"info\":\"q\\\"b\\\\\\n\\r\\t\\u000B\\u001F\x7F\"}"},
      {1, "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC", qixString("x\0y\xFF", 4), false,
       "{\"code\":1,\"text\":\"\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\",\"info\":\"x\\u0000y\xFF\"}"},
  };
  for (const Case& c : cases) {
    // The info comes from the argument of ToJson; this message would appear in the output if the
    // method read GetMessage instead.
    const ScriptedException e(c.code, c.text, "the message is not read");
    EXPECT_EQ(e.ToJson("english", c.status, c.info), c.json) << c.code;
  }
}

TEST(ExceptionForm, JsonParsesBackWithTheErrorTable)
{
  const qixException e(3077, "line 1\n\"quoted\" \xE2\x82\xAC", false);
  // The last name is not a known language and must fall back to the English text.
  for (const char* language : {"english", "japanese", "klingon"}) {
    const qixString json = e.ToJson(language, true, e.GetMessage());
    rapidjson::Document d;
    // Later lines index into the document, so the test has to stop here if parsing failed.
    ASSERT_FALSE(d.Parse(json.c_str()).HasParseError()) << json;
    EXPECT_STREQ(d["status"].GetString(), "error");
    const rapidjson::Value& error = d["error"];
    EXPECT_EQ(error["code"].GetInt(), 3077);
    EXPECT_EQ(error["text"].GetString(), e.GetErrorText(language));
    EXPECT_EQ(error["info"].GetString(), e.GetMessage());
  }
  EXPECT_EQ(e.GetErrorText("klingon"), English(3077));
}

TEST(ExceptionForm, JsonMemberOfTheCallersDocument)
{
  const ScriptedException first(0, "T", "");
  const ScriptedException second(-5, "U", "m\"");
  {
    // Each call adds one named member to an object that the caller has opened and must close.
    // Names are escaped like values, and an empty name is allowed.
    qixJsonWriter w;
    w.StartObject();
    EXPECT_TRUE(first.WriteJson(w, "NAME", "english"));
    EXPECT_TRUE(second.WriteJson(w, "a\"b", "english"));
    EXPECT_TRUE(second.WriteJson(w, "", "english"));
    w.EndObject();
    EXPECT_STREQ(w.GetBuffer().GetString(),
                 R"({"NAME":{"code":0,"text":"T","info":""},)"
                 R"("a\"b":{"code":-5,"text":"U","info":"m\""},)"
                 R"("":{"code":-5,"text":"U","info":"m\""}})");
  }
  {
    // The same calls must work with the indenting writer, whose type differs.
    qixJsonPrettyWriter w;
    w.StartObject();
    EXPECT_TRUE(first.WriteJson(w, "e1", "english"));
    EXPECT_TRUE(second.WriteJson(w, "e2", "english"));
    w.EndObject();
    EXPECT_STREQ(w.GetBuffer().GetString(),
                 "{\n"
                 "    \"e1\": {\n"
                 "        \"code\": 0,\n"
                 "        \"text\": \"T\",\n"
                 "        \"info\": \"\"\n"
                 "    },\n"
                 "    \"e2\": {\n"
                 "        \"code\": -5,\n"
                 "        \"text\": \"U\",\n"
                 "        \"info\": \"m\\\"\"\n"
                 "    }\n"
                 "}");
  }
}

TEST(ExceptionForm, FailingGetterLeavesTheCompleteMembers)
{
  ScriptedException e(7, "T", "M");
  e.m_textThrows = true;
  qixJsonWriter w;
  w.StartObject();
  EXPECT_THROW(e.WriteJson(w, "n", "english"), std::runtime_error);
  // The text getter throws before its key is written, so the output ends after a complete code
  // member and not after a key without a value.
  EXPECT_STREQ(w.GetBuffer().GetString(), R"({"n":{"code":7)");
  // The outer object and "n" are both still open; the exception does not close them, so the caller
  // holds unfinished JSON.
  EXPECT_EQ(w.GetLevelCount(), 2u);
  EXPECT_THROW(e.ToJson("english", true, "i"), std::runtime_error);
  EXPECT_THROW(e.ToJsonLimited("english", false, 10), std::runtime_error);
}

TEST(ExceptionForm, JsonLimitedCutsTheInfoOnly)
{
  const qixString twoByte = "\xC3\xA9";  // one character of two bytes
  // Each row sets its maximum relative to a measured length, so the table does not depend on how
  // long the fixed part of the JSON is.
  struct Case {
    const char* name;
    qixString message;
    int delta;          // the maximum relative to L (the full text's length)
    bool fromEmpty;     // delta relative to L - n instead
    std::optional<qixString> info;  // the info kept; nothing: the empty text
    bool status = false;
  };
  // The number of bytes over the limit is taken off the raw message, and the cut then moves back
  // to the start of a character. For "a" plus a two-byte character, one byte over leaves 2 of 3
  // bytes, which would split the character, so "a" remains. A dropped quote saves two bytes,
  // because it was written with a backslash.
  const Case cases[] = {
      {"fits exactly", "abcdef", 0, false, "abcdef"},
      {"fits with room", "abcdef", 5, false, "abcdef"},
      {"one letter too long", "abcdef", -1, false, "abcde"},
      {"one letter too long, wrapped", "abcdef", -1, false, "abcde", true},
      {"room for an empty info", "abcdef", 0, true, ""},
      {"not even that", "abcdef", -1, true, std::nullopt},
      {"empty message fits", "", 0, false, ""},
      {"empty message too long", "", -1, false, std::nullopt},
      {"closing quote dropped", "ab\"", -1, false, "ab"},
      {"cut moves back to the character", "a" + twoByte, -1, false, "a"},
      {"first character dropped whole", twoByte + "b", -2, false, ""},
      {"invalid UTF-8 counts as continuation", "ab\x80\x80", -1, false, "a"},
  };
  // Builds the expected JSON from the shortened info; its own message is empty and plays no part.
  const ScriptedException probe(12, "T", "");
  for (const Case& c : cases) {
    const ScriptedException e(12, "T", c.message);
    const qixString full = e.ToJson("english", c.status, c.message);
    // With fromEmpty the base is the length of the JSON with an empty info, since the message
    // "abcdef" needs no escaping.
    const int base = static_cast<int>(full.size()) -
                     (c.fromEmpty ? static_cast<int>(c.message.size()) : 0);
    const int maximum = base + c.delta;
    const qixString result = e.ToJsonLimited("english", c.status, maximum);
    if (c.info) {
      EXPECT_EQ(result, probe.ToJson("english", c.status, *c.info)) << c.name;
      EXPECT_LE(static_cast<int>(result.size()), maximum) << c.name;
    } else {
      EXPECT_EQ(result, "") << c.name;
    }
  }

  // Each of these two characters takes six bytes once escaped. The full text is therefore 12 bytes
  // over the limit, more than the 2 bytes the message has to give, and the result is empty.
  const ScriptedException escaped(12, "T", "\x01\x02");
  const int emptyLength = static_cast<int>(escaped.ToJson("english", false, "").size());
  EXPECT_EQ(escaped.ToJsonLimited("english", false, emptyLength), "");
  for (int maximum : {0, -1, INT_MIN})
    EXPECT_EQ(escaped.ToJsonLimited("english", false, maximum), "") << maximum;
  const ScriptedException ascii(12, "T", "abcdef");
  const int length = static_cast<int>(ascii.ToJson("english", false, "abcdef").size());
  // With plain ASCII one byte removed saves exactly one byte, so the result must fill the limit
  // and not fall short of it.
  EXPECT_EQ(ascii.ToJsonLimited("english", false, length - 1).size(),
            static_cast<std::size_t>(length - 1));
}

TEST(ExceptionForm, LeftUtf8)
{
  // The literal is split before "b" because a hex escape would otherwise take that letter as
  // another digit.
  const qixString text = "a\xC3\xA9" "b\xE2\x82\xAC";  // a é b €: 1 + 2 + 1 + 3 bytes
  struct Case {
    int count;
    const char* left;
  };
  // Counts are in bytes and act as an upper limit: 5 and 6 end inside the euro sign and so fall
  // back to the 4 bytes before it. Negative counts act as 0, and counts beyond the end give the
  // whole text.
  const Case cases[] = {
      {-5, ""}, {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xC3\xA9"}, {4, "a\xC3\xA9" "b"},
      {5, "a\xC3\xA9" "b"}, {6, "a\xC3\xA9" "b"}, {7, "a\xC3\xA9" "b\xE2\x82\xAC"},
      {100, "a\xC3\xA9" "b\xE2\x82\xAC"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text.LeftUtf8(c.count), c.left) << c.count;
  // With continuation bytes alone there is no character start to stop at, so the cut moves back to
  // the beginning.
  EXPECT_EQ(qixString("\x80\x80\x80").LeftUtf8(2), "");
  EXPECT_EQ(qixString("x\0y", 3).LeftUtf8(2), qixString("x\0", 2));
  // The earlier calls must not have changed the string they were made on.
  EXPECT_EQ(text, "a\xC3\xA9" "b\xE2\x82\xAC");
}

}  // namespace
