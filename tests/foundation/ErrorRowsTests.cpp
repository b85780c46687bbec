/*
 * Guards the tables of English and Japanese error texts against gaps, duplicate codes, broken
 * encoding and placeholders that differ between the languages. Both tables are first turned into
 * maps keyed by code, so that they can be compared in each direction. Sample texts are then looked
 * up by code and language, which also covers the lookup function.
 */
#include "foundation/qixErrorRows.h"
#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A repeated code is reported as a failure, and the map keeps the text of the first row.
std::map<int, qixString> RowsByCode(const qixErrorRow* rows, std::size_t count)
{
  std::map<int, qixString> map;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(map.emplace(rows[i].code, rows[i].text).second) << "code listed twice: " << rows[i].code;
  }
  return map;
}

// The printf conversions of a text, in order ("%%" included): flags, width,
// precision, length modifier and conversion letter.
std::vector<std::string> Placeholders(const std::string& text)
{
  std::vector<std::string> found;
  for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i)) {
    // Skips flags, width, precision and length to reach the conversion letter: "%5.2f" ends at
    // "f". A percent sign is not in the skipped set, so "%%" is taken as one piece.
    std::size_t end = text.find_first_not_of("-+ #0123456789.*hlLzjtI", i + 1);
    // A conversion cut off by the end of the text still counts, so a single "%" at the end is
    // found as "%".
    if (end == std::string::npos)
      end = text.size() - 1;
    found.push_back(text.substr(i, end - i + 1));
    i = end + 1;
  }
  return found;
}

TEST(ErrorRows, EnglishCoversEveryCodeAndJapaneseAllButTheListedOnes)
{
  const auto english = RowsByCode(kEnglishErrorRows, kEnglishErrorRowCount);
  const auto japanese = RowsByCode(kJapaneseErrorRows, kJapaneseErrorRowCount);
  // The 36 codes between the two counts are the ones in englishOnly: 7 listed singly, 14 from the
  // first loop and 15 from the second. Adding a row means updating the counts, and the set too if
  // the row has no Japanese text.
  EXPECT_EQ(english.size(), 377u);
  EXPECT_EQ(japanese.size(), 341u);

  std::set<int> englishOnly = {22, 23, 24, 3072, 21518, 22577, 22578};
  for (int code = 17408; code <= 17421; ++code)
    englishOnly.insert(code);
  for (int code = 23343; code <= 23357; ++code)
    englishOnly.insert(code);
  for (const auto& [code, text] : english) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(text.empty());
    // Comparing the two conditions catches both a missing translation that is not listed and a
    // listed code that has since been translated.
    EXPECT_EQ(japanese.count(code) == 0, englishOnly.count(code) == 1);
  }
  for (const auto& [code, text] : japanese)
    EXPECT_EQ(english.count(code), 1u) << "Japanese row without English: " << code;
}

TEST(ErrorRows, JapaneseTextsAreJapaneseWithTheEnglishPlaceholders)
{
  const auto english = RowsByCode(kEnglishErrorRows, kEnglishErrorRowCount);
  for (std::size_t i = 0; i < kJapaneseErrorRowCount; ++i) {
    const qixErrorRow& row = kJapaneseErrorRows[i];
    const std::string text = row.text;
    SCOPED_TRACE(testing::Message() << row.code << " " << text);
    // Order matters because printf arguments are matched by position. The call to at() throws if
    // the code has no English row, which ends the test as a failure.
    EXPECT_EQ(Placeholders(text), Placeholders(english.at(row.code)));
    // Bytes that are not valid UTF-8 would not come back unchanged from the trip through UTF-16.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text) << "not valid UTF-8";
    // Every text holds Japanese script (three-byte UTF-8 sequences) and,
    // like the rest of the table, no closing full stop.
    EXPECT_NE(text.find_first_of("\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEF"), std::string::npos);
    EXPECT_FALSE(text.ends_with("\xE3\x80\x82")) << "ends with a full stop";
  }
}

TEST(ErrorRows, SampleTextsOfEachFamily)
{
  // The comparison is exact, so these strings must follow the table letter for letter, including
  // its spelling and punctuation.
  const std::pair<int, const char*> englishSamples[] = {
      {24, "Invalid job"},
      {1046, "An error occured while processing a PNG image"},
      {2055, "No conference"},
      {3080, "No handler could be found because the message type was not specified. Check URL syntax"},
      {4608, "Caller not trusted"},
      {5259, "Only QIXi and QIXis images are permitted to be downloaded"},
      {5266, "repository already exists with that name"},
      {11274, "A deadlock occured"},
      {15364, "LDAP attribute does not exist"},
      {16384, "A parameter value could not ve resolved"},
      {17413, "This account has been disabled, please try a different account..."},
      {21518, "Storage commitment failed"},
      {22578, "The profile chosen was not the correct size for this slide"},
      {23312, "The filename is too long (maximum of 254 characters)"},
      {23571, "Chcek slide failed"},
      {24578, "File skipped"},
      {-15, "Metadata not present"},
  };
  for (const auto& [code, text] : englishSamples)
    EXPECT_EQ(LookupErrorText(code, "english", false), text) << code;

  const std::pair<int, const char*> japaneseSamples[] = {
      {1, "予期しないエラーが発生しました"},
      {2, "メモリの割り当てに失敗しました"},
      {1028, "このファイルはサポートされていません"},
      {1031, "画像形式が正しくありません"},
      {11266, "SQLエラーが発生しました"},
      {14341, "サーバに接続できませんでした"},
      {19456, "PDF操作に失敗しました"},
      {19457, "PDF操作に失敗しました。フォントが読み込まれていません"},
      {23298, "スキャナーがビジー状態です"},
  };
  for (const auto& [code, text] : japaneseSamples)
    EXPECT_EQ(LookupErrorText(code, "japanese", false), text) << code;
}

}  // namespace
