/*
 * Checks the helpers that write a key with its value, or a complete array, in one call on a JSON
 * writer. Most tests put their calls in a function that takes the writer's base class, run it on a
 * fresh compact or pretty writer and compare the exact text. The Start helpers leave their
 * container open for the caller to end, whereas the Write helpers close what they open.
 * GetJsonText reads the text at any point without ending the document.
 */
#include "foundation/qixJsonHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using Calls = std::function<void(qixJsonWriterBase&)>;

std::string Compact(const Calls& calls)
{
  qixJsonWriter writer;
  calls(writer);
  return GetJsonText(writer);
}

std::string Pretty(const Calls& calls)
{
  qixJsonPrettyWriter writer;
  calls(writer);
  return GetJsonText(writer);
}

TEST(JsonHelpers, MembersInBothLayouts)
{
  auto calls = [](qixJsonWriterBase& w) {
    w.StartObject();
    EXPECT_TRUE(WriteJsonStringArray(w, "list", {"a", "b"}));
    EXPECT_TRUE(WriteJsonInt(w, "count", -2));
    EXPECT_TRUE(StartJsonArray(w, "empty"));
    // Two levels are open, the object and the array just started, so the caller owes an EndArray.
    EXPECT_EQ(w.GetLevelCount(), 2u);
    w.EndArray();
    // An integer and a double of equal value stay distinguishable: 42LL gives 42 and 42.0 gives
    // 42.0.
    EXPECT_TRUE(WriteJsonVariantArray(
        w, "value",
        {qixVariant(true), qixVariant(42LL), qixVariant(42.0), qixVariant(0.0), qixVariant("x"),
         qixVariant()}));
    // Back to one level: the array helper has closed its own array.
    EXPECT_EQ(w.GetLevelCount(), 1u);
    w.EndObject();
  };
  const std::string compact = Compact(calls);
  EXPECT_EQ(compact,
            R"({"list":["a","b"],"count":-2,"empty":[],"value":[true,42,42.0,0.0,"x",null]})");
  EXPECT_EQ(compact.size(), 76u);
  const std::string pretty = Pretty(calls);
  EXPECT_EQ(pretty,
            "{\n"
            "    \"list\": [\n"
            "        \"a\",\n"
            "        \"b\"\n"
            "    ],\n"
            "    \"count\": -2,\n"
            "    \"empty\": [],\n"
            "    \"value\": [\n"
            "        true,\n"
            "        42,\n"
            "        42.0,\n"
            "        0.0,\n"
            "        \"x\",\n"
            "        null\n"
            "    ]\n"
            "}");
  // The pretty text differs from the compact one by 107 characters of white space, and no newline
  // follows the last brace.
  EXPECT_EQ(pretty.size(), 183u);
}

TEST(JsonHelpers, SingleCalls)
{
  // The explicit length is needed, since a plain C string would end at the NUL. The table's
  // functions capture these strings by reference, so they must be declared before it.
  const qixString nulKey("k\0y", 3);
  const qixString nulValue("v\0w", 3);
  struct Case {
    const char* name;
    Calls calls;
    const char* compact;
    const char* pretty;
  };
  // The helpers do not check that an object is open. At the root the key becomes a plain value and
  // no colon follows it, which gives "k"[] and "k""v".
  const Case cases[] = {
      {"empty string list", [](qixJsonWriterBase& w) { WriteJsonStringArray(w, "k", {}); },
       R"("k"[])", R"("k"[])"},
      {"empty lists in an object",
       [](qixJsonWriterBase& w) {
         w.StartObject();
         WriteJsonStringArray(w, "k", {});
         WriteJsonVariantArray(w, "v", {});
         w.EndObject();
       },
       R"({"k":[],"v":[]})", "{\n    \"k\": [],\n    \"v\": []\n}"},
      {"arrays without a key",
       [](qixJsonWriterBase& w) {
         w.StartArray();
         WriteJsonStringArray(w, {"a"});
         WriteJsonStringArray(w, {});
         w.EndArray();
       },
       R"([["a"],[]])", "[\n    [\n        \"a\"\n    ],\n    []\n]"},
      {"NUL bytes kept",
       [&](qixJsonWriterBase& w) {
         w.StartObject();
         WriteJsonString(w, nulKey, nulValue);
         WriteJsonStringArray(w, "l", {nulValue});
         w.EndObject();
       },
       R"({"k\u0000y":"v\u0000w","l":["v\u0000w"]})",
       "{\n    \"k\\u0000y\": \"v\\u0000w\",\n    \"l\": [\n        \"v\\u0000w\"\n    ]\n}"},
      {"NUL-terminated key",
       [](qixJsonWriterBase& w) {
         w.StartObject();
         // A key passed as a C string is read up to its first NUL, so "ab" is written, and a null
         // pointer gives an empty key. The qixString key in the case above keeps its NUL.
         EXPECT_TRUE(WriteJsonString(w, "ab\0cd", qixString("v")));
         EXPECT_TRUE(WriteJsonString(w, static_cast<const char*>(nullptr), qixString()));
         w.EndObject();
       },
       R"({"ab":"v","":""})", "{\n    \"ab\": \"v\",\n    \"\": \"\"\n}"},
      {"integers",
       [](qixJsonWriterBase& w) {
         w.StartObject();
         // Written as a difference because 2147483648 does not fit an int.
         WriteJsonInt(w, "min", -2147483647 - 1);
         WriteJsonInt(w, "zero", 0);
         w.EndObject();
       },
       R"({"min":-2147483648,"zero":0})", "{\n    \"min\": -2147483648,\n    \"zero\": 0\n}"},
      {"object left open",
       [](qixJsonWriterBase& w) {
         w.StartObject();
         // StartJsonObject opens a second level, so two EndObject calls have to follow.
         StartJsonObject(w, "o");
         WriteJsonInt(w, "i", 1);
         w.EndObject();
         w.EndObject();
       },
       R"({"o":{"i":1}})", "{\n    \"o\": {\n        \"i\": 1\n    }\n}"},
      {"key at root", [](qixJsonWriterBase& w) { WriteJsonString(w, "k", qixString("v")); },
       R"("k""v")", R"("k""v")"},
  };
  for (const Case& c : cases) {
    // Each function runs twice, once per layout, so it must not carry state from one run to the
    // next.
    EXPECT_EQ(Compact(c.calls), c.compact) << c.name;
    EXPECT_EQ(Pretty(c.calls), c.pretty) << c.name;
  }
}

TEST(JsonHelpers, VariantKinds)
{
  const qixBuffer block(4, "block");
  // JSON has no form for the memory block, so it is written as null, just like the empty variant.
  // Negative zero keeps its sign.
  const std::vector<qixVariant> values = {
      qixVariant(true), qixVariant(false), qixVariant(42LL),  qixVariant(-7LL),
      qixVariant(42.0), qixVariant(0.0),   qixVariant(-0.0),  qixVariant(0.5),
      qixVariant("x"),  qixVariant(),      qixVariant(block),
  };
  EXPECT_EQ(Compact([&](qixJsonWriterBase& w) {
              w.StartObject();
              WriteJsonVariantArray(w, "v", values);
              w.EndObject();
            }),
            R"({"v":[true,false,42,-7,42.0,0.0,-0.0,0.5,"x",null,null]})");
  // Non-finite doubles are written as null, not as a missing value.
  EXPECT_EQ(Compact([](qixJsonWriterBase& w) {
              w.StartObject();
              // The nulls keep their places, so 2 is still the fourth element for a reader that
              // goes by index.
              WriteJsonVariantArray(w, "v", {qixVariant(1LL), qixVariant(std::nan("")),
                                             qixVariant(HUGE_VAL), qixVariant(2LL)});
              w.EndObject();
            }),
            R"({"v":[1,null,null,2]})");
  qixJsonWriter w;
  // The call reports success although null stands in for the block. At the root nothing separates
  // it from the next value.
  EXPECT_TRUE(WriteJsonVariant(w, qixVariant(block)));
  EXPECT_TRUE(WriteJsonVariant(w, qixVariant("s")));
  EXPECT_STREQ(GetJsonText(w), "null\"s\"");
}

TEST(JsonHelpers, OpenArrayMatchesTheWholeArray)
{
  // An array opened by hand, filled through the writer's own String and then ended must give the
  // same text as the one-call helper.
  const std::string opened = Compact([](qixJsonWriterBase& w) {
    w.StartObject();
    StartJsonArray(w, "k");
    w.String("a");
    w.String("b");
    w.EndArray();
    w.EndObject();
  });
  const std::string whole = Compact([](qixJsonWriterBase& w) {
    w.StartObject();
    WriteJsonStringArray(w, "k", {"a", "b"});
    w.EndObject();
  });
  EXPECT_EQ(opened, whole);
}

TEST(JsonHelpers, TextReadInPlace)
{
  qixJsonPrettyWriter w;
  const char* first = GetJsonText(w);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "");
  w.StartArray();
  w.Int(1);
  // Copied, because later writes may move the buffer and leave an earlier pointer dangling.
  const std::string once = GetJsonText(w);
  EXPECT_EQ(GetJsonText(w), once);
  // The size does not count the terminating NUL. At this point the text is "[", a newline, four
  // blanks and "1", which makes 7.
  EXPECT_EQ(w.GetBuffer().GetSize(), once.size());
  // Writing goes on after the reads, and the comma and line break must still come out right.
  w.Int(2);
  w.EndArray();
  EXPECT_STREQ(GetJsonText(w), "[\n    1,\n    2\n]");
}

}  // namespace
