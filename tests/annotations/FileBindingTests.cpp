// What a file image records about its file, and slide link files.
#include "annotations/qixFileBinding.h"
#include "foundation/qixException.h"
#include "tests/annotations/AnnotationTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(FileBinding, TitlesOfTheFileName)
{
  const struct {
    const char* path;
    const char* title;
    const char* base;
  } cases[] = {
      {"D:\\s\\case.qixi", "case", "case.qixi"},
      {"/slides/no extension", "no extension", "no extension"},
      {"/slides/tumour.ome.tiff", "tumour", "tumour.ome.tiff"},
      {"/slides/a.b.svs", "a.b", "a.b.svs"},
  };
  for (const auto& c : cases) {
    // Folders are cut at either slash, so a Windows path works too. Normally just the last
    // extension goes, as a.b.svs gives a.b, but the double extension .ome.tiff is removed whole.
    const qixFileTitles titles = GetFileTitles(qixFilename(c.path));
    EXPECT_EQ(titles.title, c.title) << c.path;
    EXPECT_EQ(titles.baseFilename, c.base) << c.path;
  }
  // The extension is compared without regard to case, and only the last one counts.
  EXPECT_TRUE(IsSlideLinkFile(qixFilename("/x/slide.QIXH")));
  EXPECT_FALSE(IsSlideLinkFile(qixFilename("/x/slide.qixh.svs")));
}

// For rows with an error the last three fields are not compared, because the exception skips those
// checks.
struct LinkCase {
  const char* name;
  const char* text;
  int error;  // 0: read
  const char* url;
  const char* displayName;
  std::int64_t size;
};

TEST(SlideLinkFile, KeysAndRefusals)
{
  // Keys are found under any section or none, and blanks around the equals sign and a carriage
  // return are trimmed. A negative size reads as 0, the same as a missing one. The display name
  // loses its folders, while the address is kept as written, including an upper-case scheme.
  const LinkCase cases[] = {
      {"any-section", "[Slide]\nURL=https://host.example/s/slide.svs\nFilename=slide.svs\n[Size]\nFileSize=1234\n", 0,
       "https://host.example/s/slide.svs", "slide.svs", 1234},
      {"no-section-no-size", "URL = http://host:8080/a?b=c\r\nFilename=x.qixi\r\n", 0, "http://host:8080/a?b=c",
       "x.qixi", 0},
      {"upper-case-scheme", "URL=HTTPS://Host/a\nFileSize=-5\n", 0, "HTTPS://Host/a", "", 0},
      {"folders-stripped", "URL=http://h/a\nFilename=../../etc/passwd\n", 0, "http://h/a", "passwd", 0},
      {"windows-folders-stripped", "URL=http://h/a\nFilename=C:\\Users\\x\\slide.svs\n", 0, "http://h/a",
       "slide.svs", 0},
      {"dot-dot-names-nothing", "URL=http://h/a\nFilename=..\n", 0, "http://h/a", "", 0},
      {"no-url", "Filename=slide.svs\n", 1037, "", "", 0},
      {"empty-url", "URL=\nFilename=slide.svs\n", 1037, "", "", 0},
      {"file-url", "URL=file:///etc/passwd\n", 1037, "", "", 0},
      {"ftp-url", "URL=ftp://host/slide.svs\n", 1037, "", "", 0},
      {"no-host", "URL=http:///slide.svs\n", 1037, "", "", 0},
      {"credentials-only", "URL=http://user@/slide.svs\n", 1037, "", "", 0},
      {"blank-inside", "URL=http://host/a b\n", 1037, "", "", 0},
  };
  const fs::path folder = qixtest::TempDir("annotation-links");
  for (const LinkCase& c : cases) {
    // The row's name becomes the file name, so it has to be unique and valid as one.
    const fs::path path = folder / (std::string(c.name) + ".qixh");
    qixtest::WriteFileBytes(path, c.text);
    qixLocalFile file(qixFilename(path.string()));
    try {
      const qixSlideLink link = ReadSlideLinkFile(file);
      // Also catches a link that should have been refused: the expected 1037 then differs from 0.
      EXPECT_EQ(c.error, 0) << c.name;
      EXPECT_EQ(link.url, c.url) << c.name;
      EXPECT_EQ(link.displayName, c.displayName) << c.name;
      EXPECT_EQ(link.fileSize, c.size) << c.name;
    } catch (const qixException& e) {
      // An unexpected refusal of a good row ends up here too and fails, since its code is compared
      // with 0.
      EXPECT_EQ(e.GetErrorCode(), c.error) << c.name << ": " << e.GetMessage();
    }
  }
}

TEST(SlideLinkFile, UnreadableFilesReportTheFileError)
{
  qixLocalFile missing(qixFilename("/nonexistent/folder/slide.qixh"));
  // A file that cannot be opened must throw and not look like a link without an address.
  EXPECT_THROW(ReadSlideLinkFile(missing), qixException);
}

}  // namespace
