/*
 * Pins down the behaviour that single, map and array settings values share through one base
 * pointer: which accessors a kind answers, which it refuses by raising, and how null marks,
 * secrets, comparison, type conversion and JSON output work. Pairs builds the name-to-value input,
 * Json serialises a value, and Refusal turns a raised qixException into its message so a refusal
 * can be compared as text. Most tests are tables of independent rows whose name is printed on
 * failure, so one bad row does not hide the others.
 */
#include "foundation/qixSettingsValue.h"

#include "foundation/qixException.h"
#include "foundation/qixSecretText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Variants = std::vector<qixVariant>;
using VariantMap = qixObjectMap<qixVariant>;

// Fills the map by assignment, so a name given twice keeps its last value; an empty list gives an
// empty map, which differs from a map marked null.
VariantMap Pairs(std::initializer_list<std::pair<const qixString, qixVariant>> pairs)
{
  VariantMap map;
  for (const auto& [name, value] : pairs)
    map[name] = value;
  return map;
}

// Expects the write to succeed, so it suits only values that JSON can represent; the NaN check at
// the end of WriteJson needs its own writer for that reason.
std::string Json(const qixSettingsValue& value)
{
  rapidjson::StringBuffer text;
  qixJsonWriter writer(text);
  EXPECT_TRUE(value.WriteJson(writer));
  // The returned std::string copies the characters before the local buffer is destroyed.
  return text.GetString();
}

// The message of the qixException that `call` raises, or "" when none.
qixString Refusal(const std::function<void()>& call)
{
  // Only qixException is turned into text; another exception type passes through and fails the
  // calling test.
  try {
    call();
  } catch (const qixException& e) {
    // Each refusal must also carry code 8, so a matching message with another code still fails.
    EXPECT_EQ(e.GetErrorCode(), 8);
    return e.GetMessage();
  }
  // An empty result means that nothing was raised, which is why the expected messages are never
  // empty.
  return {};
}

TEST(SettingsValue, GetSingleByKindAndNullMark)
{
  // A recognisable text, so that getting the fallback back can be told from getting a null
  // variant.
  const qixVariant fallback("fallback");
  struct Case {
    const char* name;
    qixSettingsValuePtr value;
    qixVariant expected;
  };
  // The null mark works in opposite directions here: a null single yields the fallback, while a
  // null map or array yields a null variant and ignores the fallback. Maps and arrays that are set
  // have no single value and yield the fallback.
  const Case cases[] = {
      {"null single", qixSingleSettingsValue::Create(), fallback},
      {"set single", qixSingleSettingsValue::Create(qixVariant(7)), qixVariant(7)},
      {"null map", qixMapSettingsValue::Create(), qixVariant()},
      {"set map", qixMapSettingsValue::Create(Pairs({{"a", 1}}), false), fallback},
      {"null array", qixArraySettingsValue::Create("item", 1, 0, true), qixVariant()},
      {"set array", qixArraySettingsValue::Create("item", Variants{1}, false), fallback},
  };
  for (const Case& c : cases) {
    const qixVariant got = c.value->GetSingle(fallback);
    // The type is compared as well as the text, because the integer 7 and the text "7" would look
    // alike through GetString alone.
    EXPECT_EQ(got.GetType(), c.expected.GetType()) << c.name;
    EXPECT_EQ(got.GetString(), c.expected.GetString()) << c.name;
  }
}

TEST(SettingsValue, MapsArraysAndTheirRefusals)
{
  // An array of one entry can be read as a map whose only key is the entry name, here "item". With
  // two entries both would need that same key, so the map views of `two` raise instead of dropping
  // one.
  auto one = qixArraySettingsValue::Create("item", Variants{"x"}, false);
  auto two = qixArraySettingsValue::Create("item", Variants{"x", "y"}, false);
  EXPECT_EQ(one->GetMap().size(), 1u);
  EXPECT_EQ(one->GetMap().Get("ITEM").GetString(), "x");
  EXPECT_EQ(Refusal([&] { two->GetMap(); }), "qixArraytSettingsValue::GetMap");
  EXPECT_EQ(Refusal([&] { two->GetRawMapResolvingAmbiguity(); }),
            "qixArraySettingsValue::GetRawMapResolvingAmbiguity");
  // Compares the entry pointers rather than their texts: the map view must hand out the array's
  // own entry.
  EXPECT_EQ(one->GetRawMapResolvingAmbiguity().Get("item"), one->GetRawArray().front());
  EXPECT_EQ(two->GetArray()[1].GetString(), "y");

  auto single = qixSingleSettingsValue::Create(qixVariant(1));
  auto map = qixMapSettingsValue::Create(Pairs({{"a", 1}}), false);
  // Asking for a kind the value does not have raises instead of returning something empty. The
  // messages are matched whole, and they differ between get, set and raw access, so changing a
  // wording breaks these lines.
  EXPECT_EQ(Refusal([&] { single->GetMap(); }), "invalid get setting type (Map)");
  EXPECT_EQ(Refusal([&] { map->GetArray(); }), "invalid get setting type (Array)");
  EXPECT_EQ(Refusal([&] { single->GetArrayOfObjects(); }),
            "invalid get setting type (ArrayOfObjects)");
  EXPECT_EQ(Refusal([&] { map->SetSingle(qixVariant(1)); }), "invalid set setting type (Single)");
  EXPECT_EQ(Refusal([&] { map->GetSingleSecret(qixBuffer()); }),
            "invalid get setting type (Single)");
  EXPECT_EQ(Refusal([&] { single->GetSubType(); }), "qixSettingsValue::GetSubType");
  EXPECT_EQ(Refusal([&] { map->GetArrayEntryName(); }), "invalid GetArrayEntryName type");
  EXPECT_EQ(Refusal([&] { single->GetRawMap(); }), "GetRawMap");
  EXPECT_EQ(Refusal([&] { map->GetRawArray(); }), "GetRawArray");
  EXPECT_EQ(Refusal([&] { single->GetRawMapResolvingAmbiguity(); }), "GetRawMapResolvingAmbiguity");
  // A null single gives an empty map here, whereas the set single just above is refused.
  EXPECT_TRUE(qixSingleSettingsValue::Create()->GetRawMapResolvingAmbiguity().empty());

  // The copy shares the entries with the map.
  qixSettingsValueMap copy = map->GetRawMapResolvingAmbiguity();
  // The entry is changed through the copy and then read through the original map, so 2 can only
  // arrive there if both hold the same entry object.
  copy.Get("A")->SetSingle(qixVariant(2));
  EXPECT_EQ(map->GetMap().Get("a").GetInt(), 2);

  // Writable access clears the null mark.
  auto nullMap = qixMapSettingsValue::Create();
  EXPECT_TRUE(nullMap->IsNull());
  // The returned map is not touched: the call alone must drop the mark, even though no entry is
  // added. Code that only wants to look at a null map therefore changes it by calling this.
  nullMap->GetRawMap();
  EXPECT_FALSE(nullMap->IsNull());

  // CreateNull keeps the array's entry name and sub type.
  auto maps = qixArraySettingsValue::Create("row", std::vector<VariantMap>{Pairs({{"a", 1}})}, false);
  qixSettingsValuePtr empty = maps->CreateNull();
  EXPECT_TRUE(empty->IsNull());
  EXPECT_EQ(empty->GetArrayEntryName(), "row");
  EXPECT_EQ(empty->GetSubType(), 2);
  // The source array still has its row, so CreateNull made a new value and did not empty the old
  // one.
  EXPECT_EQ(maps->GetArrayOfObjects()[0].Get("A").GetInt(), 1);
}

TEST(SettingsValue, SecretMarks)
{
  // A map passes the secret mark on to its entries and keeps none itself, so IsSecret on the map
  // stays false while each entry answers true.
  auto map = qixMapSettingsValue::Create(Pairs({{"a", 1}, {"b", 2}}), false);
  map->SetSecret(true);
  EXPECT_FALSE(map->IsSecret());
  for (const auto& [name, entry] : map->GetRawMap())
    EXPECT_TRUE(entry->IsSecret()) << name;

  auto single = qixSingleSettingsValue::Create(qixVariant(1234));
  const qixBuffer key = DeriveCipherKey("Qx7hT2mW9pLk4vZr8sNd", "s", "k");
  // GetSingleSecret returns the form meant for storage, which IsSecretText recognises. Building a
  // single from that form with the same key recovers the value, but as the text "1234", since the
  // integer type is not asked for here.
  const qixVariant stored = single->GetSingleSecret(key);
  EXPECT_TRUE(IsSecretText(stored.GetString()));
  EXPECT_EQ(qixSingleSettingsValue(stored, key).GetSingle(qixVariant()).GetString(), "1234");
  // A null value stays null instead of becoming an encrypted empty text, so null survives being
  // stored.
  EXPECT_TRUE(qixSingleSettingsValue::Create()->GetSingleSecret(key).IsNull());
}

TEST(SettingsValue, Inequality)
{
  struct Case {
    const char* name;
    qixSettingsValuePtr a;
    qixSettingsValuePtr b;
    bool differ;
  };
  // Both helpers pass false for the null mark, so map({}) and list({}) are set but empty.
  auto map = [](VariantMap pairs) { return qixMapSettingsValue::Create(pairs, false); };
  auto list = [](Variants values) { return qixArraySettingsValue::Create("item", values, false); };
  // Values compare across types, so 1 equals "1". A null single differs from one that is set, but
  // a null map equals an empty map and a null array equals an empty array. Names ignore case, and
  // array order counts.
  const Case cases[] = {
      {"equal singles", qixSingleSettingsValue::Create(qixVariant(1)),
       qixSingleSettingsValue::Create(qixVariant("1")), false},
      {"different singles", qixSingleSettingsValue::Create(qixVariant(1)),
       qixSingleSettingsValue::Create(qixVariant(2)), true},
      {"null and set single", qixSingleSettingsValue::Create(),
       qixSingleSettingsValue::Create(qixVariant("0")), true},
      {"single and map", qixSingleSettingsValue::Create(), qixMapSettingsValue::Create(), true},
      {"null map and empty map", qixMapSettingsValue::Create(), map({}), false},
      {"names without case", map(Pairs({{"A", 1}})), map(Pairs({{"a", 1}})), false},
      {"missing name", map(Pairs({{"a", 1}})), map(Pairs({{"b", 1}})), true},
      {"entry value", map(Pairs({{"a", 1}})), map(Pairs({{"a", 2}})), true},
      {"extra entry", map(Pairs({{"a", 1}})), map(Pairs({{"a", 1}, {"b", 1}})), true},
      {"null array and empty array", qixArraySettingsValue::Create("item", 1, 0, true), list({}),
       false},
      {"order", list({1, 2}), list({2, 1}), true},
      {"same list", list({1, 2}), list({1, 2}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*c.a != *c.b, c.differ) << c.name;
    // Each pair is compared in both directions. A comparison that walked only the left side's
    // entries would find {"a"} equal to {"a", "b"} one way round and different the other way.
    EXPECT_EQ(*c.b != *c.a, c.differ) << c.name;
  }
}

TEST(SettingsValue, ConvertTypes)
{
  // Types are looked up by setting name, ignoring case; a name without an entry, such as "other",
  // leaves the value as it was.
  qixSettingsTypeDetailsMap details;
  details["flag"] = qixSettingsTypeBool;
  details["count"] = qixSettingsTypeInteger;
  details["ratio"] = qixSettingsTypeDouble;
  details["one"] = qixSettingsTypeObject;

  auto on = qixSingleSettingsValue::Create(qixVariant("On"));
  EXPECT_EQ(on->ConvertTypes(details, "FLAG")->GetSingle(qixVariant()).GetType(),
            qixVariant::TypeBool);
  EXPECT_TRUE(on->ConvertTypes(details, "flag")->GetSingle(qixVariant()).GetBool());
  EXPECT_EQ(on->ConvertTypes(details, "other")->GetSingle(qixVariant()).GetType(),
            qixVariant::TypeString);

  // Each entry is typed under its own name, so the name passed for the map has no effect. The
  // ratio "0,5" has a decimal comma and must still become 0.5, and "x" has no type and stays text.
  auto map = qixMapSettingsValue::Create(Pairs({{"count", "42"}, {"ratio", "0,5"}, {"x", "7"}}), false);
  qixSettingsValuePtr typed = map->ConvertTypes(details, "ignored");
  EXPECT_EQ(typed->GetMap().Get("count").GetType(), qixVariant::TypeInteger);
  EXPECT_EQ(typed->GetMap().Get("count").GetInt(), 42);
  EXPECT_DOUBLE_EQ(typed->GetMap().Get("ratio").GetDouble(), 0.5);
  EXPECT_EQ(typed->GetMap().Get("x").GetType(), qixVariant::TypeString);
  EXPECT_EQ(map->GetMap().Get("count").GetType(), qixVariant::TypeString);  // source kept

  // An array of at most one entry, typed as an object, becomes a map.
  auto one = qixArraySettingsValue::Create("flag", Variants{"yes"}, false);
  qixSettingsValuePtr object = one->ConvertTypes(details, "one");
  // The kind has to be checked itself: GetMap also works on an array of one entry, so the lookup
  // below would not reveal a missing conversion.
  ASSERT_EQ(object->GetType(), qixSettingsValue::KindMap);
  EXPECT_FALSE(object->IsNull());
  // The entry name "flag" becomes the key and then selects the bool type, so "yes" arrives as
  // true.
  EXPECT_TRUE(object->GetMap().Get("flag").GetBool());
  EXPECT_EQ(qixArraySettingsValue::Create("x", 1, 0, true)->ConvertTypes(details, "one")->GetType(),
            qixSettingsValue::KindMap);
  // Otherwise each entry is typed by the array's own name.
  auto flags = qixArraySettingsValue::Create("item", Variants{"off", "1"}, false);
  // The entry name "item" has no type in `details`; the bool type comes from the name "flag"
  // passed in. The entries "off" and "1" become false and true.
  qixSettingsValuePtr bools = flags->ConvertTypes(details, "flag");
  EXPECT_EQ(bools->GetArray()[0].GetType(), qixVariant::TypeBool);
  EXPECT_FALSE(bools->GetArray()[0].GetBool());
  EXPECT_TRUE(bools->GetArray()[1].GetBool());
}

TEST(SettingsValue, WriteJson)
{
  struct Case {
    const char* name;
    qixSettingsValuePtr value;
    const char* json;
  };
  // Null entries are left out of containers, so the array 1, null, "x" is written as [1,"x"] and
  // "x" moves from index 2 to index 1. A container that is itself null is written as null. Map
  // names come out in order, A before b, although b was added first, and a zero double keeps its
  // decimal point.
  const Case cases[] = {
      {"bool", qixSingleSettingsValue::Create(qixVariant(true)), "true"},
      {"integer", qixSingleSettingsValue::Create(qixVariant(-5)), "-5"},
      {"zero double", qixSingleSettingsValue::Create(qixVariant(0.0)), "0.0"},
      {"double", qixSingleSettingsValue::Create(qixVariant(0.1)), "0.1"},
      {"text", qixSingleSettingsValue::Create(qixVariant("a\"b")), "\"a\\\"b\""},
      {"null", qixSingleSettingsValue::Create(), "null"},
      {"null map", qixMapSettingsValue::Create(), "null"},
      {"map of a null entry", qixMapSettingsValue::Create(Pairs({{"a", qixVariant()}}), false), "{}"},
      {"map", qixMapSettingsValue::Create(Pairs({{"b", 2}, {"A", 1}}), false), "{\"A\":1,\"b\":2}"},
      {"array", qixArraySettingsValue::Create("item", Variants{1, qixVariant(), "x"}, false),
       "[1,\"x\"]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Json(*c.value), c.json) << c.name;

  rapidjson::StringBuffer text;
  qixJsonWriter writer(text);
  // JSON has no NaN, so the write must report false rather than emit invalid text.
  EXPECT_FALSE(qixSingleSettingsValue(qixVariant(std::nan(""))).WriteJson(writer));
}

}  // namespace
