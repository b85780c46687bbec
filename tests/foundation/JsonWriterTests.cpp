/*
 * Checks the compact and the pretty JSON writer by the exact text that sequences of calls produce.
 * A Start call opens a level and an End call closes it, and the number of items already in a level
 * decides whether a comma, a colon or a line break goes before the next one. The writers do not
 * enforce JSON grammar, so several cases pin down the text of sequences that are not valid JSON.
 * The last test sends both layouts through the rapidjson parser and compares the documents.
 */
#include "foundation/qixJsonWriter.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using Calls = std::function<void(qixJsonWriterBase&)>;

std::string Text(qixJsonWriterBase& writer)
{
  const rapidjson::StringBuffer& buffer = writer.GetOutputStream();
  // Copies by size and not up to a terminator, so a stray NUL in the text would make a comparison
  // fail.
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string Compact(const Calls& calls)
{
  qixJsonWriter writer;
  calls(writer);
  return Text(writer);
}

std::string Pretty(const Calls& calls)
{
  qixJsonPrettyWriter writer;
  calls(writer);
  return Text(writer);
}

// The worked example: an object holding an array of two numbers and an
// empty object.
void ValuesAndEmpty(qixJsonWriterBase& w)
{
  w.StartObject();
  w.Key("values");
  w.StartArray();
  w.Int(1);
  w.Int(2);
  w.EndArray();
  w.Key("empty");
  w.StartObject();
  w.EndObject();
  w.EndObject();
}

TEST(JsonWriter, CallSequencesInBothLayouts)
{
  struct Case {
    const char* name;
    Calls calls;
    const char* compact;
    const char* pretty;
  };
  // The closing bracket follows the call and not the open level, so StartArray with EndObject
  // gives "[}". At the root there is no separator, so 1 and 2 run together as 12. An empty
  // container closes on the same line in the pretty layout too.
  const Case cases[] = {
      {"worked example", ValuesAndEmpty, R"({"values":[1,2],"empty":{}})",
       "{\n    \"values\": [\n        1,\n        2\n    ],\n    \"empty\": {}\n}"},
      {"empty object", [](qixJsonWriterBase& w) { w.StartObject(); w.EndObject(); }, "{}", "{}"},
      {"empty array", [](qixJsonWriterBase& w) { w.StartArray(); w.EndArray(); }, "[]", "[]"},
      {"empty containers in an array",
       [](qixJsonWriterBase& w) {
         w.StartArray();
         w.StartArray();
         w.EndArray();
         w.StartObject();
         w.EndObject();
         w.EndArray();
       },
       "[[],{}]", "[\n    [],\n    {}\n]"},
      {"number in an array",
       [](qixJsonWriterBase& w) { w.StartArray(); w.Int(1); w.EndArray(); }, "[1]", "[\n    1\n]"},
      {"nested objects",
       [](qixJsonWriterBase& w) {
         w.StartObject();
         w.Key("a");
         w.StartObject();
         w.Key("b");
         w.Null();
         w.EndObject();
         w.Key("c");
         w.Bool(false);
         w.EndObject();
       },
       R"({"a":{"b":null},"c":false})",
       "{\n    \"a\": {\n        \"b\": null\n    },\n    \"c\": false\n}"},
      {"root scalar", [](qixJsonWriterBase& w) { w.Int(5); }, "5", "5"},
      {"root string", [](qixJsonWriterBase& w) { w.String("x"); }, "\"x\"", "\"x\""},
      {"two root values", [](qixJsonWriterBase& w) { w.Int(1); w.Int(2); }, "12", "12"},
      {"bracket from the call", [](qixJsonWriterBase& w) { w.StartArray(); w.EndObject(); },
       "[}", "[}"},
      {"name without value",
       [](qixJsonWriterBase& w) { w.StartObject(); w.Key("a"); w.EndObject(); },
       R"({"a"})", "{\n    \"a\"\n}"},
      {"value where a name is due",
       [](qixJsonWriterBase& w) {
         // In an object, items alternate between name and value by position. "a" is the first, 1
         // the second and gets a colon before it; 2 is the third, a name's place, so it gets a
         // comma and, in the pretty layout, a new line.
         w.StartObject();
         w.Key("a");
         w.Int(1);
         w.Int(2);
         w.EndObject();
       },
       R"({"a":1,2})", "{\n    \"a\": 1,\n    2\n}"},
      // Mended: a NaN or an infinity no longer leaves "[1,,2]".
      {"non-finite doubles",
       [](qixJsonWriterBase& w) {
         w.StartArray();
         w.Int(1);
         // False tells the caller that the number could not be written, but null still goes out
         // and counts as an element, so the commas around it stay correct.
         EXPECT_FALSE(w.Double(std::nan("")));
         EXPECT_FALSE(w.Double(-std::numeric_limits<double>::infinity()));
         w.Int(2);
         w.EndArray();
       },
       "[1,null,null,2]", "[\n    1,\n    null,\n    null,\n    2\n]"},
      // Mended: no container open, nothing popped and nothing written.
      {"end without container",
       [](qixJsonWriterBase& w) {
         EXPECT_FALSE(w.EndObject());
         EXPECT_FALSE(w.EndArray());
         // The refused calls leave the writer usable: this array opens and closes normally, and
         // the next EndArray is refused again.
         w.StartArray();
         EXPECT_TRUE(w.EndArray());
         EXPECT_FALSE(w.EndArray());
         EXPECT_EQ(w.GetLevelCount(), 0u);
       },
       "[]", "[]"},
  };
  for (const Case& c : cases) {
    // The checks inside the functions run here too, once for each layout.
    EXPECT_EQ(Compact(c.calls), c.compact) << c.name;
    EXPECT_EQ(Pretty(c.calls), c.pretty) << c.name;
  }
}

TEST(JsonWriter, PrettyLayoutStepByStep)
{
  qixJsonPrettyWriter w;
  std::string previous;
  // Returns what was appended since the last call. It cuts at the old length, so it relies on the
  // text growing at its end without changes to what is already there. The step must be cut before
  // the text is moved into previous.
  auto added = [&] {
    std::string text = Text(w);
    std::string step = text.substr(previous.size());
    previous = std::move(text);
    return step;
  };
  w.StartObject();
  EXPECT_EQ(added(), "{");
  w.Key("values");
  // The line break and indentation come with the item that needs them, not with the bracket before
  // it. That is how an empty container can still close as "{}".
  EXPECT_EQ(added(), "\n    \"values\"");
  w.StartArray();
  // The colon and its blank come with the value, not with the key.
  EXPECT_EQ(added(), ": [");
  w.Int(1);
  EXPECT_EQ(added(), "\n        1");
  w.Int(2);
  EXPECT_EQ(added(), ",\n        2");
  w.EndArray();
  EXPECT_EQ(added(), "\n    ]");
  w.Key("empty");
  EXPECT_EQ(added(), ",\n    \"empty\"");
  w.StartObject();
  EXPECT_EQ(added(), ": {");
  w.EndObject();
  // Nothing was written in this level, so the brace follows directly, without a line break.
  EXPECT_EQ(added(), "}");
  w.EndObject();
  EXPECT_EQ(added(), "\n}");
  // The sum of the steps above: 1 + 13 + 3 + 10 + 11 + 6 + 13 + 3 + 1 + 2 = 63.
  EXPECT_EQ(previous.size(), 63u);
}

TEST(JsonWriter, StringEscapes)
{
  // Both members are std::string, so that an input can hold a NUL byte and carry its true length.
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {std::string("\x09\x22\x5C\x01", 4), R"("\t\"\\\u0001")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\x0B\x1F\x7F/", "\"\\u000B\\u001F\x7F/\""},
      {"\xE3\x81\x82 \xFF\x80", "\"\xE3\x81\x82 \xFF\x80\""},  // bytes from 0x80 pass as they are
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    qixJsonWriter w;
    EXPECT_TRUE(w.String(c.in.data(), static_cast<rapidjson::SizeType>(c.in.size())));
    EXPECT_EQ(Text(w), c.out) << c.in;
  }
  // A null pointer is written as an empty string, not as null.
  EXPECT_EQ(Compact([](qixJsonWriterBase& w) { w.String(static_cast<const char*>(nullptr)); }),
            "\"\"");
}

TEST(JsonWriter, NumberTexts)
{
  struct Case {
    Calls call;
    const char* text;
  };
  // A double keeps a mark of its type: 42 is written as 42.0, and very large or small values get
  // an exponent. On the small side 0.000001 is still written out, while 1e-7 is not; on the large
  // side 1e21 has the exponent.
  const Case cases[] = {
      {[](qixJsonWriterBase& w) { w.Int(0); }, "0"},
      {[](qixJsonWriterBase& w) { w.Int(-2147483647 - 1); }, "-2147483648"},
      {[](qixJsonWriterBase& w) { w.Int(2147483647); }, "2147483647"},
      {[](qixJsonWriterBase& w) { w.Int64(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775808"},
      {[](qixJsonWriterBase& w) { w.Int64(std::numeric_limits<std::int64_t>::max()); },
       "9223372036854775807"},
      {[](qixJsonWriterBase& w) { w.Double(0.0); }, "0.0"},
      {[](qixJsonWriterBase& w) { w.Double(-0.0); }, "-0.0"},
      {[](qixJsonWriterBase& w) { w.Double(42); }, "42.0"},
      {[](qixJsonWriterBase& w) { w.Double(100); }, "100.0"},
      {[](qixJsonWriterBase& w) { w.Double(123.456); }, "123.456"},
      {[](qixJsonWriterBase& w) { w.Double(-0.5); }, "-0.5"},
      {[](qixJsonWriterBase& w) { w.Double(0.001234); }, "0.001234"},
      {[](qixJsonWriterBase& w) { w.Double(0.000001); }, "0.000001"},
      {[](qixJsonWriterBase& w) { w.Double(1e21); }, "1e21"},
      {[](qixJsonWriterBase& w) { w.Double(1.5e30); }, "1.5e30"},
      {[](qixJsonWriterBase& w) { w.Double(1e-7); }, "1e-7"},
      {[](qixJsonWriterBase& w) { w.Double(0.1); }, "0.1"},
      {[](qixJsonWriterBase& w) { w.Double(std::numeric_limits<double>::infinity()); }, "null"},
      {[](qixJsonWriterBase& w) { w.Bool(true); }, "true"},
      {[](qixJsonWriterBase& w) { w.Null(); }, "null"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compact(c.call), c.text);
}

TEST(JsonWriter, TextTakenAtAnyTime)
{
  qixJsonWriter w;
  // Even before the first write there is a terminated, empty text and not a null pointer.
  const char* empty = w.GetBuffer().GetString();
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(w.GetBuffer().GetSize(), 0u);

  w.StartObject();
  w.Key("a");
  w.StartArray();
  w.Int(1);
  // Read twice in the middle of a document: the terminator added for reading must not become part
  // of the text, or the brackets written later would follow a NUL.
  EXPECT_STREQ(w.GetBuffer().GetString(), R"({"a":[1)");
  EXPECT_STREQ(w.GetBuffer().GetString(), R"({"a":[1)");
  EXPECT_EQ(w.GetBuffer().GetSize(), 7u);
  // Both accessors return the same buffer object, not copies.
  EXPECT_EQ(&w.GetBuffer(), &w.GetOutputStream());
  w.EndArray();
  w.EndObject();
  EXPECT_STREQ(w.GetBuffer().GetString(), R"({"a":[1]})");
}

TEST(JsonWriter, CallerBufferAndWritersKeepTheirTexts)
{
  rapidjson::StringBuffer shared;
  // The writer refers to the caller's buffer, so the buffer must outlive it. Declaring the buffer
  // first ensures that, as locals are destroyed in reverse order.
  qixJsonWriter into(shared);
  qixJsonWriter own;
  into.Int(1);
  own.Int(2);
  EXPECT_STREQ(shared.GetString(), "1");
  EXPECT_EQ(&into.GetBuffer(), &shared);
  EXPECT_STREQ(own.GetBuffer().GetString(), "2");
}

TEST(JsonWriter, DestroyedThroughTheInterfaceWithOpenContainers)
{
  // AddressSanitizer reports a leak if a buffer or the level stack stays.
  std::unique_ptr<qixJsonWriterBase> pretty = std::make_unique<qixJsonPrettyWriter>();
  // No End call follows, so the destructor has to release 40 levels that are still open.
  for (int i = 0; i < 40; ++i)  // beyond the first level storage
    pretty->StartArray();
  pretty->String(std::string(1000, 'x').c_str());
  EXPECT_EQ(pretty->GetLevelCount(), 40u);
  // Deleting through the interface runs the full destructor only if it is virtual. The same is
  // checked below through the pretty writer's own base class.
  pretty.reset();
  std::unique_ptr<qixJsonPrettyWriterBase> base = std::make_unique<qixJsonPrettyWriter>();
  base->StartObject();
  base.reset();
}

TEST(JsonWriter, BothLayoutsParseToTheSameDocument)
{
  auto calls = [](qixJsonWriterBase& w) {
    w.StartObject();
    w.Key("list");
    w.StartArray();
    for (int i = 0; i < 3; ++i) {
      w.StartObject();
      w.Key("n");
      w.Int(i);
      w.Key("d");
      w.Double(i / 3.0);
      w.Key("s");
      // The quote, the line feed and the control byte all need escaping, or the parser would
      // refuse the text.
      w.String("a\"b\n\x01");
      w.EndObject();
    }
    w.StartArray();
    w.EndArray();
    w.EndArray();
    w.Key("big");
    // Too large for 32 bits, so it has to go through Int64.
    w.Int64(-1234567890123LL);
    w.EndObject();
  };
  rapidjson::Document compact;
  rapidjson::Document pretty;
  // Parse copies the strings it keeps, so the temporary text may go away after this statement. A
  // parse error ends the test here, because the lookups below need a complete document.
  ASSERT_FALSE(compact.Parse(Compact(calls).c_str()).HasParseError());
  ASSERT_FALSE(pretty.Parse(Pretty(calls).c_str()).HasParseError());
  EXPECT_TRUE(compact == pretty);
  // The comparison is exact: the writer must put out enough digits for 1/3 to read back as the
  // same double.
  EXPECT_EQ(compact["list"][1]["d"].GetDouble(), 1 / 3.0);
  EXPECT_STREQ(compact["list"][2]["s"].GetString(), "a\"b\n\x01");
  EXPECT_EQ(compact["big"].GetInt64(), -1234567890123LL);
}

}  // namespace
