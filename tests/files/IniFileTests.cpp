/*
 * Pins down how ini text is normalised, parsed, looked up and rewritten. The parsing table works
 * on strings in memory, while the other tests write exact bytes to disk so that byte order marks,
 * line ends and encodings reach the loader unchanged. The SetValue tests compare the whole file
 * afterwards and look the value up both in the changed object and in a newly loaded one, so memory
 * and disk must agree.
 */
#include "files/qixFileRegion.h"
#include "files/qixIniFile.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

qixFilename MakeIni(const char* name, const std::string& bytes)
{
  const fs::path dir = qixtest::TempDir("ini");
  qixtest::WriteBytes(dir / name, bytes);
  return qixFilename((dir / name).string());
}

// Gives -1 if the action ends without a qixException.
int ErrorCodeOf(const std::function<void()>& action)
{
  try {
    action();
  } catch (const qixException& e) {
    return e.GetErrorCode();
  }
  return -1;
}

TEST(IniFile, ParsingFollowsTheLooseSyntax)
{
  struct Case {
    const char* label;
    const char* text;
    bool trimValueStart;
    const char* section;
    const char* key;
    const char* value;  // null: the key is missing
  };
  // A line is a key when an equals sign follows at least one character; otherwise it names a
  // section, so "; comment" and "=value" open sections. The split is at the first equals sign:
  // url=a=b yields "a=b". A bar lists several keys only behind a dot, so Level.Width|Height=512
  // sets Level.Width and Level.Height, while A|B stays one key. A section that is opened again, in
  // any case, is merged, and the later value wins.
  const Case cases[] = {
      {"trimmed", "[General]\nName = Slide 1 \n", true, "General", "Name", "Slide 1"},
      {"value-start-kept", "[General]\nName = Slide 1 \n", false, "General", "Name", " Slide 1"},
      {"case-less", "[General]\nName=x", true, "general", "NAME", "x"},
      {"comment-is-section", "[A]\n; comment\nk=1", true, "; comment", "k", "1"},
      {"hash-key", "#x=1", true, "", "#x", "1"},
      {"equals-first-is-section", "=value\nk=2", true, "=value", "k", "2"},
      {"blank-section-name", "k=0\n  [Sec]  \nk=3", true, "  Sec  ", "k", "3"},
      {"before-any-section", "top=1\n[S]\nk=2", true, "", "top", "1"},
      {"multi-key", "[L]\nLevel.Width|Height=512", true, "L", "Level.Height", "512"},
      {"multi-key-first", "[L]\nLevel.Width|Height=512", true, "L", "Level.Width", "512"},
      {"multi-key-empty-part", "[L]\nLevel.A||B=7", true, "L", "Level.B", "7"},
      {"bar-without-dot", "[L]\nA|B=1", true, "L", "A|B", "1"},
      {"later-overwrites", "[S]\nk=1\n[T]\n[s]\nk=2", true, "S", "k", "2"},
      {"value-with-equals", "[S]\nurl=a=b", true, "S", "url", "a=b"},
      {"missing-key", "[S]\nk=1", true, "S", "j", nullptr},
      {"missing-section", "[S]\nk=1", true, "T", "k", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The text is normalised first, which reduces all line ends to single line feeds before it is
    // split into lines.
    const qixIniFile::Sections sections =
        qixIniFile::Parse(qixIniFile::NormaliseText(c.text), c.trimValueStart);
    const auto s = sections.find(c.section);
    if (!c.value) {
      // A missing section and a missing key both satisfy a null expectation.
      EXPECT_TRUE(s == sections.end() || s->second.count(c.key) == 0);
      continue;
    }
    // The assertions end the test before a missing section or key is dereferenced.
    ASSERT_NE(s, sections.end());
    ASSERT_EQ(s->second.count(c.key), 1u);
    EXPECT_EQ(s->second.at(c.key), c.value);
  }
  EXPECT_EQ(qixIniFile::NormaliseText("  a\r\nb\rc\n\n  "), "a\nb\nc");
}

TEST(IniFile, LoadingLookupsAndEncodings)
{
  // The file starts with a UTF-8 byte order mark, which must be dropped for the first line to be
  // recognised as [General].
  const qixFilename name = MakeIni("a.ini", "\xEF\xBB\xBF[General]\r\nName = Slide 1 \r\nEmpty=\r\n"
                                            "[b]\r\nx=1\r\n[A]\r\nx=2\r\n");
  const qixIniFile ini(true, name);
  EXPECT_EQ(ini.GetFilename(), name);
  EXPECT_EQ(ini.GetValue("general", "NAME", "d"), qixVariant("Slide 1"));
  // A key with an empty value is present, so the result is null and not the default. The default
  // is for missing keys and sections.
  EXPECT_TRUE(ini.GetValue("General", "Empty", "d").IsNull());
  EXPECT_EQ(ini.GetValue("General", "Missing", "d"), qixVariant("d"));
  EXPECT_EQ(ini.GetValue("Nowhere", "Name", 5), qixVariant(5));
  EXPECT_EQ(ini.FindValue("x"), qixVariant("2"));  // section "A" sorts before "b"
  EXPECT_TRUE(ini.FindValue("none").IsNull());
  ASSERT_NE(ini.GetSection("GENERAL"), nullptr);
  EXPECT_EQ(ini.GetSection("General")->size(), 2u);
  EXPECT_EQ(ini.GetSection("missing"), nullptr);

  // With false, the single byte E9 is read in an ANSI code page and comes back as the two UTF-8
  // bytes C3 A9.
  const qixIniFile ansi(false, MakeIni("ansi.ini", "[S]\nk=caf\xE9\n"));
  EXPECT_EQ(ansi.GetValue("S", "k"), qixVariant("caf\xC3\xA9"));
  const qixIniFile tiny(true, MakeIni("tiny.ini", "a="));
  EXPECT_TRUE(tiny.GetSection("")->count("a"));
  const qixIniFile empty(true, MakeIni("empty.ini", ""));
  EXPECT_TRUE(empty.GetSections().empty());
  // An empty filename gives an empty object without an error, whereas a named file that is missing
  // throws.
  const qixIniFile none(true, qixFilename());
  EXPECT_TRUE(none.GetSections().empty());

  EXPECT_EQ(ErrorCodeOf([&] { qixIniFile(true, name.GetSibling("missing.ini")); }), 3);
}

TEST(IniFile, SizeLimitAndLoadingThroughRegions)
{
  std::string exact(qixIniFile::kMaxFileBytes, 'x');
  // Four characters replace four, so the text stays exactly at the limit, which is still accepted.
  // One more byte is refused.
  exact.replace(0, 4, "k=v\n");
  EXPECT_NO_THROW(qixIniFile(true, MakeIni("exact.ini", exact)));
  try {
    qixIniFile(true, MakeIni("over.ini", exact + "x"));
    ADD_FAILURE() << "no exception";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 6);
    EXPECT_TRUE(EndsWithNoCase(e.GetMessage(), "over.ini (too large)"));
  }

  const qixFilename container = MakeIni("container.bin", "JUNK[S]\nk=inside\nJUNK");
  qixLocalFile file(container);
  // Starting at offset 4 makes [S] the beginning of the text. Read from offset 0, the first line
  // would be JUNK[S].
  qixFileRegion region(&file, 4, 14);
  const qixIniFile ini(true, region, true);
  EXPECT_EQ(ini.GetValue("S", "k"), qixVariant("inside"));
  // An object loaded through a region reports the name of the container file.
  EXPECT_EQ(ini.GetFilename(), container);
}

TEST(IniFile, SetValueRewritesTheLineThatFindValueReads)
{
  struct Case {
    const char* label;
    const char* before;
    const char* key;
    const char* after;  // the file's bytes afterwards
  };
  // A rewrite turns all line ends into CRLF and drops the final one. Where a key is repeated in a
  // section, the last line changes, because that one wins when parsing. A line shared by several
  // keys is left alone, since editing it would also change Other; a new line after it overrides
  // the value. An absent key goes to the end of the file.
  const Case cases[] = {
      {"first-line", "Key=1\n[S]\nKey=2", "Key", "Key=5\r\n[S]\r\nKey=2"},
      {"other-section-untouched", "[A]\nKey=1\n[B]\nKey=2", "Key", "[A]\r\nKey=5\r\n[B]\r\nKey=2"},
      {"middle-line", "[S]\na=1\nKey = 1\nb=2", "Key", "[S]\r\na=1\r\nKey=5\r\nb=2"},
      {"case-less-key", "[S]\nkey=1", "KEY", "[S]\r\nKEY=5"},
      {"last-duplicate", "[S]\nKey=1\nKey=2\n[T]", "Key", "[S]\r\nKey=1\r\nKey=5\r\n[T]"},
      {"absent-appended", "[S]\na=1\r\n", "Key", "[S]\r\na=1\r\nKey=5"},
      {"value-text-is-not-a-key", "[S]\nx=Key=1", "Key", "[S]\r\nx=Key=1\r\nKey=5"},
      {"shared-line", "[L]\nLevel.Key|Other=1", "Level.Key", "[L]\r\nLevel.Key|Other=1\r\nLevel.Key=5"},
      {"empty-file", "", "Key", "Key=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same file name serves every case, because MakeIni overwrites the previous content.
    const qixFilename name = MakeIni("set.ini", c.before);
    qixIniFile ini(true, name);
    // No section is given, so the line to change is the one FindValue would pick: with Key in both
    // [A] and [B], that is the one in [A].
    ini.SetValue(c.key, 5);
    EXPECT_EQ(qixtest::ReadBytes(name.c_str()), c.after);
    EXPECT_EQ(ini.FindValue(c.key), qixVariant("5"));
    EXPECT_EQ(qixIniFile(true, name).FindValue(c.key), qixVariant("5"));
  }

  const qixFilename name = MakeIni("ansi.ini", "[S]\nk=1\n");
  qixIniFile ansi(false, name);
  ansi.SetValue("k", "caf\xC3\xA9");
  ansi.SetValue("d", 1.5);
  // The UTF-8 text is written back as the single byte E9, and the number 1.5 gets six decimals.
  EXPECT_EQ(qixtest::ReadBytes(name.c_str()), "[S]\r\nk=caf\xE9\r\nd=1.500000");
  EXPECT_EQ(qixIniFile(false, name).GetValue("S", "k"), qixVariant("caf\xC3\xA9"));
}

}  // namespace
