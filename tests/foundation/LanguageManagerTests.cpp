/*
 * Checks the manager that loads term tables from a "languages" folder and turns keys into text in
 * the selected language. Most tests write a small English and a Japanese table to a temporary
 * folder and construct a manager on it. SelectLanguage, SetTerm and SetKeySuffix then change what
 * later lookups return. A key may carry arguments after "|", which replace #1#, #2# in the term,
 * and TranslateText does the same for keys in square brackets within a longer text. The installed
 * file reader and an environment variable are shared by the whole process, so tests that change
 * them put them back.
 */
#include "files/qixFileSystem.h"
#include "files/qixIniFile.h"
#include "foundation/qixException.h"
#include "foundation/qixLanguageManager.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text)
{
  // Binary mode keeps the line ends as given. The temporary stream is closed at the end of the
  // statement, so the file is complete before a manager reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// A folder holding "languages" with an English and a Japanese table.
fs::path MakeLanguages(const char* name)
{
  const fs::path root = qixtest::TempDir(name);
  fs::create_directory(root / "languages");
  // The keys ending in ".RUO" are variants that come into play once that suffix is set.
  WriteFile(root / "languages" / "English.lan",
            "[General]\r\nLanguageName=English\r\nLanguageName.RUO=English (RUO)\r\n"
            "[Terms]\r\nGreeting=Hello #1# and #2#\r\nTitle=Title\r\nTitle.RUO=Research title\r\n"
            "OnlyEnglish=Only in English: #1#\r\nShared=English shared\r\nEmpty=\r\n");
  // This table starts with a UTF-8 byte-order mark, uses bare line feeds and has an upper-case
  // extension, and it must load all the same. It has no Title and no OnlyEnglish, which leaves
  // those keys to the fallback.
  WriteFile(root / "languages" / "japanese.LAN",
            "\xEF\xBB\xBF[General]\nLanguageName=日本語\n[Terms]\nGreeting=#1#さんと#2#さん、こんにちは\n"
            "Shared=共有\nEmpty=\n");
  WriteFile(root / "languages" / "notes.txt", "Greeting=not a language\n");
  return root;
}

TEST(LanguageManager, LoadsSortsAndSelects)
{
  const fs::path root = MakeLanguages("lang-load");
  // A language is named after its file, in lower case and without the extension, and is matched
  // without case. The text file in the folder does not count, hence two languages.
  qixLanguageManager manager("ENGLISH", qixFilename(root.string()));
  ASSERT_EQ(manager.GetLanguageCount(), 2);
  EXPECT_EQ(manager.GetLanguageNameAt(0), "english");
  EXPECT_EQ(manager.GetLanguageNameAt(1), "japanese");
  // An index past the end gives an empty name and no error.
  EXPECT_EQ(manager.GetLanguageNameAt(2), "");
  EXPECT_EQ(manager.GetLanguageName(), "english");
  // The display name comes from the table's LanguageName entry, not from the file name.
  EXPECT_EQ(manager.GetLanguageDisplayName(1), "日本語");
  EXPECT_EQ(manager.GetLanguageDisplayName(5), "");

  manager.SelectLanguage("Japanese");
  EXPECT_EQ(manager.GetLanguageName(), "japanese");
  manager.SelectLanguage("klingon");  // logged, back to the fallback
  EXPECT_EQ(manager.GetLanguageName(), "english");

  qixLanguageManager other("klingon", qixFilename(root.string()));
  EXPECT_EQ(other.GetLanguageName(), "english");  // the first by name

  // A missing folder is no error: the manager has no languages, calls itself "none" and returns
  // each key text unchanged, arguments included.
  qixLanguageManager none("english", qixFilename((root / "missing").string()));
  EXPECT_EQ(none.GetLanguageCount(), 0);
  EXPECT_EQ(none.GetLanguageName(), "none");
  EXPECT_EQ(none.GetTerm("Greeting|a"), "Greeting|a");
}

TEST(LanguageManager, TermsWithArgumentsAndFallback)
{
  const fs::path root = MakeLanguages("lang-terms");
  qixLanguageManager manager("english", qixFilename(root.string()));
  manager.SelectLanguage("japanese");
  manager.SetTerm("AppName", "QIX.view");
  // The same key exists in the Japanese table, so this entry shows which of the two wins.
  manager.SetTerm("Shared", "extra");

  const struct {
    const char* keyText;
    const char* term;
    bool found;
  } cases[] = {
      {"Greeting|Ann|Bob", "AnnさんとBobさん、こんにちは", true},
      {"OnlyEnglish|x", "Only in English: x", true},  // the fallback language
      {"Shared", "共有", true},                        // the language beats the extra term
      {"AppName", "QIX.view", true},
      {"Empty", "Empty", false},  // an empty term counts as missing
      {"NoSuchKey|a", "NoSuchKey|a", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyText);
    qixString term;
    // The term is filled in even when nothing is found: it then holds the key text as passed,
    // arguments included.
    EXPECT_EQ(manager.FindTerm(c.keyText, term), c.found);
    EXPECT_EQ(term, c.term);
  }

  manager.SelectLanguage("english");
  EXPECT_EQ(manager.GetTerm("Greeting|Ann|Bob"), "Hello Ann and Bob");
  EXPECT_EQ(manager.GetTerm("Greeting||Bob"), "Hello #1# and #2#");  // stops at the empty one
  // Arguments are put in one after the other. The first turns the term into "Hello #2# and #2#",
  // and the second then replaces both places.
  EXPECT_EQ(manager.GetTerm("Greeting|#2#|Bob"), "Hello Bob and Bob");
  // A placeholder without an argument stays in the text.
  EXPECT_EQ(manager.GetTerm("Greeting|Ann"), "Hello Ann and #2#");

  EXPECT_EQ(manager.GetTerm("Title"), "Title");
  // From now on "Title.RUO" is tried before "Title". A key without such a variant still gives its
  // plain term, and the suffix applies to display names too.
  manager.SetKeySuffix("RUO");
  EXPECT_EQ(manager.GetTerm("Title"), "Research title");
  EXPECT_EQ(manager.GetTerm("Greeting|a|b"), "Hello a and b");  // no suffixed variant
  EXPECT_EQ(manager.GetLanguageDisplayName(0), "English (RUO)");
}

TEST(LanguageManager, TranslateTextTokens)
{
  const fs::path root = MakeLanguages("lang-translate");
  qixLanguageManager manager("english", qixFilename(root.string()));
  // These two keys lie on either side of the length limit: 49 characters are still taken as a key,
  // 50 are not.
  const qixString key49(49, 'K');
  const qixString key50(50, 'K');
  manager.SetTerm(key49, "forty-nine");

  // An unknown key loses its brackets and gets the prefix and suffix instead. A "[" that starts no
  // key is replaced by the prefix alone, and the rest is copied, which is why "Price [ 5 ]" and
  // the 50-character key keep their "]". The count covers resolved keys only, so "[NoSuchKey]"
  // adds nothing.
  const struct {
    qixString text;
    const char* prefix;
    const char* suffix;
    qixString expected;
    int count;
  } cases[] = {
      {"[Greeting|Ann|Bob]!", "", "", "Hello Ann and Bob!", 1},
      {"a [Title] b [Title]", "", "", "a Title b Title", 2},
      {"[NoSuchKey]", "", "", "NoSuchKey", 0},
      {"[NoSuchKey|x]", "[", "]", "[NoSuchKey|x]", 0},
      {"Price [ 5 ]", "", "", "Price  5 ]", 0},
      {"Price [ 5 ]", "[", "]", "Price [ 5 ]", 0},
      {"[" + key49 + "]", "", "", "forty-nine", 1},
      {"[" + key50 + "]", "", "", key50 + "]", 0},
      {"[Greeting|Ann", "", "", "Greeting|Ann", 0},  // no "]" anywhere after
      {"[Greeting|Ann", "<", ">", "<Greeting|Ann", 0},
      {"[Title", "", "", "Title", 0},
      {"no tokens", "", "", "no tokens", 0},
      {"[]", "(", ")", "()", 0},
      {"日本 [Title]", "", "", "日本 Title", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at -1 so that a call that failed to set the count would show up, even where 0 is
    // expected.
    int count = -1;
    EXPECT_EQ(manager.TranslateText(c.text, count, c.prefix, c.suffix), c.expected);
    EXPECT_EQ(count, c.count);
  }
}

TEST(LanguageManager, RefusedFileFailsTheConstruction)
{
  const fs::path root = qixtest::TempDir("lang-large");
  fs::create_directory(root / "languages");
  // One byte over the limit. Unlike a missing folder, a file that is refused makes the constructor
  // throw.
  WriteFile(root / "languages" / "huge.lan", std::string(qixIniFile::kMaxFileBytes + 1, 'x'));
  try {
    qixLanguageManager manager("english", qixFilename(root.string()));
    FAIL() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 6);
  }
}

// The file layer installs the reader of language files before main; the
// manager asks whichever reader is installed, and without one skips the files.
TEST(LanguageManager, ReadsLanguageFilesThroughTheInstalledReader)
{
  // Kept so that it can be put back; tests that run later in this process need the real reader.
  const qixLanguageFileReader installed = GetLanguageFileReader();
  ASSERT_NE(installed, nullptr);
  const fs::path root = MakeLanguages("lang-reader");

  SetLanguageFileReader([](const qixFilename& name) -> qixTermLookup {
    const qixString language = name.GetNameWithoutExtension();
    // The lookup holds its own copy of the language name, because it is called after the reader
    // has returned and must not depend on the reader's argument.
    return [language](const qixString& key) { return key == "LanguageName" ? language : qixString(); };
  });
  qixLanguageManager stub("english", qixFilename(root.string()));
  SetLanguageFileReader(nullptr);
  qixLanguageManager none("english", qixFilename(root.string()));
  // Put back before the first ASSERT: a failed ASSERT leaves the test at once, and the process
  // would then go on without a reader.
  SetLanguageFileReader(installed);

  ASSERT_EQ(stub.GetLanguageCount(), 2);
  EXPECT_EQ(stub.GetLanguageDisplayName(1), "japanese");  // the file's own name
  // The stub lookup answers LanguageName alone, so any other key comes back as itself.
  EXPECT_EQ(stub.GetTerm("Greeting"), "Greeting");
  EXPECT_EQ(none.GetLanguageCount(), 0);
  EXPECT_EQ(none.GetLanguageName(), "none");
}

// The tables shipped beside the program.
TEST(LanguageManager, ShippedTablesResolveWithArgumentsAndFallBackToEnglish)
{
  // With an empty folder name the manager uses the program's resource folder, which the message
  // below prints if too few tables are found.
  qixLanguageManager manager("english", qixFilename());
  ASSERT_GE(manager.GetLanguageCount(), 2) << GetResourceFolder("languages");
  EXPECT_EQ(manager.GetLanguageName(), "english");
  EXPECT_EQ(manager.TranslateText("[ErrorLoadingTile|disk full]"), "Error loading tile: disk full");
  manager.SelectLanguage("japanese");
  EXPECT_EQ(manager.GetTerm("ErrorLoadingTile|disk full"),
            "タイルの読み込み中にエラーが発生しました: disk full");
  EXPECT_EQ(manager.GetTerm("LanguageName"), "日本語");
  EXPECT_EQ(manager.GetTerm("CountUncategorised"), "未分類");
  EXPECT_EQ(manager.GetTerm("ExportReportCountNameRed"), "赤");

  // Every Japanese key has an English original.
  const qixIniFile english(true, GetResourceFolder("languages").Join("english.lan"));
  const qixIniFile japanese(true, GetResourceFolder("languages").Join("japanese.lan"));
  // The English lookup is not given a section, so a key may sit in different sections of the two
  // files.
  for (const auto& [section, keys] : japanese.GetSections())
    for (const auto& [key, text] : keys)
      EXPECT_FALSE(english.FindValue(key).IsNull()) << key;
}

TEST(LanguageManager, ResourceFolderFollowsTheEnvironment)
{
  const char* saved = std::getenv("QIX_RESOURCE_DIR");
  // Copied right away, since setenv and unsetenv may invalidate the pointer from getenv. After
  // this, saved is used only to tell whether the variable existed.
  const std::string savedValue = saved ? saved : "";
  ::setenv("QIX_RESOURCE_DIR", "/opt/qix/resources", 1);
  // The variable is read at each call and not remembered: the same call gives another folder once
  // it is unset.
  EXPECT_EQ(GetResourceFolder("languages"), "/opt/qix/resources/languages");
  ::unsetenv("QIX_RESOURCE_DIR");
  EXPECT_EQ(GetResourceFolder("languages"), GetProgramFile("languages"));
  if (saved)
    ::setenv("QIX_RESOURCE_DIR", savedValue.c_str(), 1);
}

// A program of a moved prefix finds the prefix's share/qix from bin/ and
// from a folder of its own under lib/ (the thumbnailer's lib/qix).
TEST(LanguageManager, InstalledResourcesFollowTheProgramsPrefix)
{
  const std::vector<qixFilename> fromBin = InstalledResourceFolders(qixFilename("/moved/prefix/bin"), "languages");
  const std::vector<qixFilename> fromLib = InstalledResourceFolders(qixFilename("/moved/prefix/lib/qix"), "icc");
  ASSERT_EQ(fromBin.size(), 3u);
  ASSERT_EQ(fromLib.size(), 3u);
  // The first candidate goes one folder up from the program, which fits bin. The second goes two
  // up, which fits lib/qix.
  EXPECT_EQ(fromBin[0], "/moved/prefix/share/qix/languages");
  EXPECT_EQ(fromLib[1], "/moved/prefix/share/qix/icc");
}

TEST(LanguageManager, LocalesAndCodes)
{
  // Encoding and "@" modifier are ignored. The territory matters for English, where US and PH give
  // "usenglish" and GB gives "english". An unsupported language, "C", "POSIX" and an empty locale
  // all end at "english".
  const struct {
    const char* locale;
    const char* language;
  } locales[] = {
      {"en_US.UTF-8", "usenglish"}, {"en_PH", "usenglish"},  {"en_GB.UTF-8", "english"},
      {"ja_JP.UTF-8", "japanese"},  {"zh_TW.UTF-8", "chinese"}, {"de_DE@euro", "german"},
      {"pt_BR", "portuguese"},      {"eu_ES", "basque"},     {"sv_SE.UTF-8", "english"},
      {"C", "english"},             {"POSIX", "english"},    {"", "english"},
  };
  for (const auto& l : locales)
    EXPECT_EQ(LanguageNameForLocale(l.locale), l.language) << l.locale;
  EXPECT_EQ(GetLanguageCode("Japanese"), "ja");
  // Swedish has a code although its locale maps to "english" above, so the code table and the
  // locale table do not mirror each other.
  EXPECT_EQ(GetLanguageCode("swedish"), "sv");
  // The American variant has no code of its own and gives an empty text, as an unknown code does
  // in the other direction.
  EXPECT_EQ(GetLanguageCode("usenglish"), "");
  EXPECT_EQ(GetLanguageNameForCode("EU"), "basque");
  EXPECT_EQ(GetLanguageNameForCode("xx"), "");
}

}  // namespace
