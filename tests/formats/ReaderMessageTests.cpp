// Files that cannot be read say what is wrong and which file: a file that is
// not what its extension claims, and slides whose member files are missing.
#include "foundation/qixException.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/formats/TiffTestSupport.h"
#include "tests/formats/mrxs/MrxsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using tifftest::Thrown;

TEST(ReaderMessages, NotTheFormatTheExtensionClaims)
{
  struct Case {
    const char* name;
    tifftest::Bytes bytes;
  };
  const Case cases[] = {
      {"random.vsi", tifftest::Bytes(4096, 0x5A)},
      {"random.tif", tifftest::Bytes(64, 0x00)},
      {"text.tiff", tifftest::Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = qixtest::TempDir("reader-messages") / c.name;
    tifftest::WriteFile(path, c.bytes);
    const auto [code, message] = Thrown([&] { OpenImage(qixString(path.string())); });
    EXPECT_EQ(code, 6) << message;
    EXPECT_NE(message.find(path.string() + " is not a TIFF file"), std::string::npos) << message;
  }
}

TEST(ReaderMessages, MissingMrxsMembersAreNamed)
{
  MRXS_REQUIRE_WRITER();
  struct Case {
    const char* name;
    const char* member;  // in the data folder
    bool folder;         // replaced by a folder instead of removed
    const char* message;
  };
  const Case cases[] = {
      {"mrxs-no-data-file", "Data0000.dat", false, "Mirax data file 0 "},
      {"mrxs-data-file-folder", "Data0000.dat", true, "Mirax data file 0 "},
      {"mrxs-no-index", "Index.dat", false, "Mirax index file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto slide = mrxstest::WriteSlide(c.name);
    ASSERT_FALSE(slide.empty());
    const auto member = mrxstest::DataFolder(slide) / c.member;
    std::filesystem::remove(member);
    if (c.folder)
      std::filesystem::create_directory(member);
    ASSERT_EQ(std::filesystem::file_size(slide), 0u) << "an MRXS slide's named file is empty";
    // Read directly and through the registry: the reader's reason, not that
    // the named file is empty.
    for (const bool registry : {false, true}) {
      const auto [code, message] = Thrown([&] {
        if (registry)
          OpenImage(qixString(slide.string()));
        else
          mrxstest::OpenSlide(slide);
      });
      EXPECT_EQ(code, 3) << message;
      EXPECT_NE(message.find(c.message + member.string()), std::string::npos) << message;
      EXPECT_NE(message.find(c.folder ? "cannot be opened" : "is missing"), std::string::npos) << message;
      EXPECT_EQ(message.find("is empty"), std::string::npos) << message;
    }
  }
}

// The data folder is the slide's own: a link to a folder elsewhere is
// refused (as the VSI reader refuses one), a link within the slide's
// folder opens.
TEST(ReaderMessages, MrxsDataFolderLinkedOutOfTheSlidesFolderIsRefused)
{
  MRXS_REQUIRE_WRITER();
  namespace fs = std::filesystem;
  const auto slide = mrxstest::WriteSlide("mrxs-linked-out");
  ASSERT_FALSE(slide.empty());
  const fs::path data = mrxstest::DataFolder(slide);
  const fs::path elsewhere = qixtest::TempDir("mrxs-linked-out-elsewhere") / "data";
  fs::rename(data, elsewhere);
  fs::create_directory_symlink(elsewhere, data);
  for (const bool registry : {false, true}) {
    const auto [code, message] = Thrown([&] {
      if (registry)
        OpenImage(qixString(slide.string()));
      else
        mrxstest::OpenSlide(slide);
    });
    EXPECT_EQ(code, 1037) << message;
    EXPECT_NE(message.find("Mirax data folder leads outside the slide's folder: " + (data / "Slidedat.ini").string()),
              std::string::npos)
        << message;
  }
  // The same folder kept inside the slide's folder under another name.
  fs::remove(data);
  fs::rename(elsewhere, slide.parent_path() / "store");
  fs::create_directory_symlink("store", data);
  EXPECT_NE(mrxstest::OpenSlide(slide), nullptr);
}

}  // namespace
