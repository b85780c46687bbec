#include "foundation/qixLegalFileName.h"
#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(LegalFileName, SanitizeTable)
{
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"a<b>:c?.txt", "a(b)-c..txt"},
      {"  x/y  ", "x y"},
      {"CON.txt", "con_.txt"},
      {"Con.txt", "con_.txt"},
      {"con.TXT", "con_.TXT"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"lpt9", "lpt9_"},
      {"con.", "con_"},
      {"say \"hi\"|*", "say 'hi'"},
      {"a\xC2\xA5" "b", "a b"},
      // Nothing may leave the folder or name it.
      {"../x", ".. x"},
      {"..\\..\\x", ".. .. x"},
      {"a/b", "a b"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"   ", "_"},
      {"name. . .", "name"},
      {std::string("a\0b", 3), "a b"},
      {"tab\there\nnew\x7F" "del\x01", "tab here new del"},
      {"\xC2\x85next", "next"},
      {".hidden", ".hidden"},
      {"日本語 slide.svs", "日本語 slide.svs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const qixFilename name = SanitizeFileName(c.text);
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(name.find('/'), qixString::npos);
  }
}

TEST(LegalFileName, LongNamesAreShortenedAtCharacterBoundaries)
{
  qixString longText;
  for (int i = 0; i < 200; ++i)
    longText += "日";  // 3 bytes each
  const qixFilename name = SanitizeFileName(longText + ".tiff");
  EXPECT_LE(name.size(), kMaxSanitizedNameBytes);
  EXPECT_TRUE(EndsWithNoCase(name, "日.tiff")) << name;
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(name)), name);  // no broken character
  EXPECT_LE(SanitizeFileName(qixString(1000, 'a')).size(), kMaxSanitizedNameBytes);
}

TEST(LegalFileName, MakeUniqueFileNameCountsPastCollisions)
{
  const fs::path dir = qixtest::TempDir("unique-names");
  const qixFilename folder(dir.string());
  std::uint32_t counter = 0;
  EXPECT_EQ(MakeUniqueFileName(folder, "slide.jpg", &counter), "slide.jpg");
  EXPECT_EQ(counter, 0u);  // unchanged without a collision

  std::ofstream(dir / "slide.jpg").close();
  std::ofstream(dir / "Slide (2).JPG").close();  // collisions ignore case
  counter = 0;
  EXPECT_EQ(MakeUniqueFileName(folder, "slide.jpg", &counter), "slide (3).jpg");
  EXPECT_EQ(counter, 3u);
  EXPECT_EQ(MakeUniqueFileName(folder, "slide.jpg"), "slide (3).jpg");

  counter = 5;
  EXPECT_EQ(MakeUniqueFileName(folder, "slide.jpg", &counter), "slide (5).jpg");
  EXPECT_EQ(counter, 5u);

  // Folders, hidden entries and dangling links count as taken names too.
  fs::create_directory(dir / "report");
  EXPECT_EQ(MakeUniqueFileName(folder, "report"), "report (2)");
  std::ofstream(dir / ".notes.txt").close();
  EXPECT_EQ(MakeUniqueFileName(folder, ".notes.txt"), ".notes (2).txt");
  fs::create_symlink(dir / "missing-target", dir / "dangling.txt");
  EXPECT_EQ(MakeUniqueFileName(folder, "dangling.txt"), "dangling (2).txt");

  // A temporary name collides with the final name as well.
  std::ofstream(dir / "part.tif").close();
  EXPECT_EQ(MakeUniqueFileName(folder, "part.tif.ktsctmp"), "part (2).tif.ktsctmp");

  // A missing folder counts as empty.
  EXPECT_EQ(MakeUniqueFileName(folder.Join("nowhere"), "slide.jpg"), "slide.jpg");
}

}  // namespace
