// The registrar script language: replacements and parsing.
#include "shellex/qixRegistrar.h"

#include <gtest/gtest.h>

namespace {

using Item = qixRegistrarItem;

TEST(RegistrarScript, ParsesKeysValuesMarkersAndQuotes)
{
  // The literals join into one script. Its keywords are written in mixed case on purpose (hkcr,
  // noremove, S, FORCEREMOVE), and the doubled quote in 'it''s' stands for a single one.
  const std::string text =
      "hkcr\n{\n\tnoremove 'Key One' = s 'it''s'\n\t{\n\t\tval Name = S 'v a l'\n"
      "\t\tFORCEREMOVE {A-B} { 'val' }\n\t}\n\tPlain\n}\n";
  qixRegistrarScript script;
  std::string error;
  ASSERT_TRUE(ParseRegistrarScript(text, script, error)) << error;
  // The root is reported in capitals although the script spells it in lower case.
  EXPECT_EQ(script.root, "HKCR");
  ASSERT_EQ(script.keys.size(), 2u);
  const Item& one = script.keys[0];
  EXPECT_EQ(one.marker, Item::Marker::NoRemove);
  EXPECT_EQ(one.name, "Key One");
  EXPECT_TRUE(one.hasText);
  EXPECT_EQ(one.text, "it's");
  ASSERT_EQ(one.children.size(), 2u);
  EXPECT_EQ(one.children[0].kind, Item::Kind::Value);
  EXPECT_EQ(one.children[0].name, "Name");
  EXPECT_EQ(one.children[0].text, "v a l");
  EXPECT_EQ(one.children[1].marker, Item::Marker::ForceRemove);
  // In "{A-B} {" the first brace begins a word and the second stands alone, so just the second
  // opens a block. Class ids can thus be key names without quotes.
  EXPECT_EQ(one.children[1].name, "{A-B}") << "a brace inside a word is part of the name";
  ASSERT_EQ(one.children[1].children.size(), 1u);
  EXPECT_EQ(one.children[1].children[0].kind, Item::Kind::Key) << "a quoted keyword is a name";
  EXPECT_EQ(one.children[1].children[0].name, "val");
  EXPECT_EQ(script.keys[1].name, "Plain");
  // hasText tells a key that was given no text from one that was, which the text alone could not
  // do if it were empty.
  EXPECT_FALSE(script.keys[1].hasText);
}

struct BadScript {
  // Becomes the suffix of the generated test's name, so it must be unique and hold just letters,
  // digits and underscores.
  const char* name;
  const char* text;
  // A fragment that the message must contain, not the whole message.
  const char* error;
};

class RegistrarScriptErrors : public testing::TestWithParam<BadScript> {};

TEST_P(RegistrarScriptErrors, AreRefusedWithWhatFailed)
{
  qixRegistrarScript script;
  // A marker value that a refused script must leave in place. This matters most when the failure
  // comes late, as in text_after_root, where a complete block has been read before the error.
  script.root = "unchanged";
  std::string error;
  EXPECT_FALSE(ParseRegistrarScript(GetParam().text, script, error));
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_EQ(script.root, "unchanged");
}

// In value_type_missing the word after '=' is taken as the type whatever it is, so the message
// names the closing brace. In name_missing the marker is accepted and the brace after it is what
// fails. The quoted root is refused even though its letters are right.
INSTANTIATE_TEST_SUITE_P(
    Registrar, RegistrarScriptErrors,
    testing::Values(BadScript{"empty", "  \n", "empty"},
                    BadScript{"other_root", "HKLM { }", "unsupported root key 'HKLM'"},
                    BadScript{"quoted_root", "'HKCR' { }", "unsupported root key"},
                    BadScript{"no_block", "HKCR", "'{' expected"},
                    BadScript{"unclosed_block", "HKCR { a { b }", "'}' missing"},
                    BadScript{"unclosed_quote", "HKCR { a = s 'x }", "quoted text not closed"},
                    BadScript{"dword_value", "HKCR { a = d '5' }", "unsupported value type 'd'"},
                    BadScript{"value_type_missing", "HKCR { a = }", "unsupported value type '}'"},
                    BadScript{"text_missing", "HKCR { a = s", "text missing"},
                    BadScript{"value_under_root", "HKCR { val a = s 'x' }", "directly under the root"},
                    BadScript{"value_without_equals", "HKCR { a { val b s 'x' } }", "'=' expected"},
                    BadScript{"text_after_root", "HKCR { } HKCR { }", "text after the root block"},
                    BadScript{"name_missing", "HKCR { NoRemove }", "name expected"},
                    BadScript{"backslash_in_name", "HKCR { a\\b }", "backslash"},
                    BadScript{"empty_name", "HKCR { '' }", "empty name"}),
    [](const testing::TestParamInfo<BadScript>& info) { return std::string(info.param.name); });

TEST(RegistrarScript, ReplacementsIgnoreCaseAndAreNotRescanned)
{
  std::string out;
  std::string error;
  // Both spellings find the one entry. The %MODULE% inside the inserted text stays as it is;
  // scanning it again would expand it without end.
  ASSERT_TRUE(ExpandRegistrarScript("a %MODULE% b %module%", {{"MODULE", "/x/%MODULE%/y"}}, out, error));
  EXPECT_EQ(out, "a /x/%MODULE%/y b /x/%MODULE%/y");
  // An unknown name is an error rather than being left in the text, and the message quotes it with
  // its percent signs.
  EXPECT_FALSE(ExpandRegistrarScript("a %OTHER% b", {{"MODULE", "m"}}, out, error));
  EXPECT_NE(error.find("%OTHER%"), std::string::npos);
  // MODULE is in the table here, so the refusal comes from the missing closing percent sign alone.
  EXPECT_FALSE(ExpandRegistrarScript("a %MODULE", {{"MODULE", "m"}}, out, error));
  EXPECT_NE(error.find("not closed"), std::string::npos);
}

}  // namespace
