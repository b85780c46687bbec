// DICOM file sets (listing and renaming a series) and the slides of a
// folder, on folders of pydicom-edited copies and links to the samples.
#include "formats/dicom/qixDicomFileSet.h"
#include "foundation/qixException.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

using dicomtest::Sample;

namespace {

// A copy of jpeg.dcm in the series uid with its own SOP Instance UID.
void Member(const std::filesystem::path& target, const std::string& series, const std::string& sop)
{
  // The edits replace the Series Instance UID, which groups files, and the SOP Instance UID, which
  // tells them apart. Both go into the name of the edited file so that two members never claim the
  // same one.
  const auto file = dicomtest::Edited(dicomtest::kJpeg, "member-" + series + "-" + sop + ".dcm",
                                      R"([["set","0020,000E","UI",")" + series + R"("],["set","0008,0018","UI",")" +
                                          sop + "\"]]");
  // Throws if the target exists, so each member needs a name that is new in its folder.
  std::filesystem::copy_file(file, target);
}

std::vector<std::string> Names(const std::filesystem::path& dir)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order; sorting lets the callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(DicomFolderSlides, GroupsSeriesAndLeavesOthersAlone)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const auto dir = qixtest::TempDir("dicom-folder");
  Member(dir / "a.dcm", "1.2.3.1", "1.2.3.1.1");
  Member(dir / "a_label.dcm", "1.2.3.1", "1.2.3.1.2");
  Member(dir / "a_thumbnail.dcm", "1.2.3.1", "1.2.3.1.3");
  Member(dir / "b.dcm", "1.2.3.2", "1.2.3.2.1");
  Member(dir / "b.1.dcm", "1.2.3.2", "1.2.3.2.2");
  Member(dir / "b.2.dcm", "1.2.3.2", "1.2.3.2.3");
  // Has no slide series to join, so it is expected as a slide of its own, with its file name as
  // key.
  std::filesystem::copy_file(dicomtest::Derived() / "ct.dcm", dir / "ct.dcm");
  const auto svs = qixtest::TestDataDir() / "svs";
  std::filesystem::path svsFile;
  // The SVS sample is optional. Without it the path stays empty, and the counts below drop by one
  // instead of the test being skipped.
  if (std::filesystem::is_directory(svs)) {
    for (const auto& entry : std::filesystem::directory_iterator(svs)) {
      if (entry.path().extension() == ".svs") {
        svsFile = entry.path();
        break;
      }
    }
  }
  if (!svsFile.empty())
    std::filesystem::create_symlink(svsFile, dir / "slide.svs");
  // An annotation file beside the series must neither add a slide nor join one: the counts below
  // leave no room for it.
  tifftest::WriteFile(dir / "a.dcm.qixa", {});

  const std::vector<qixFolderSlide> slides = FindFolderSlides(qixFilename(dir.string()), {"dcm", "svs"});
  // The indexing below needs this to stop the test when the count is wrong. The order expected is
  // by name: a, b, ct, then the SVS file.
  ASSERT_EQ(slides.size(), svsFile.empty() ? 3u : 4u);
  EXPECT_EQ(slides[0].name, "a");
  EXPECT_EQ(slides[0].key, "1.2.3.1");
  // A series has its members in files and leaves file empty, with the series UID as key; a single
  // image such as ct.dcm fills file instead.
  EXPECT_TRUE(slides[0].file.empty());
  EXPECT_EQ(slides[0].files.size(), 3u);
  EXPECT_TRUE(slides[0].isAnnotationFile == false);
  EXPECT_EQ(slides[1].name, "b");
  EXPECT_EQ(slides[1].files.size(), 3u);
  EXPECT_EQ(slides[2].name, "ct");
  EXPECT_EQ(slides[2].file.GetName(), "ct.dcm");
  EXPECT_EQ(slides[2].key, "ct.dcm");
  if (!svsFile.empty()) {
    EXPECT_EQ(slides[3].key, "slide.svs");
  }

  // With dcm left out of the extensions, both series and the CT file disappear and at most the SVS
  // link is left.
  const std::vector<qixFolderSlide> noDicom = FindFolderSlides(qixFilename(dir.string()), {"svs"});
  EXPECT_EQ(noDicom.size(), svsFile.empty() ? 0u : 1u);
}

TEST(DicomFileSet, ListsAndRenamesCompanions)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const auto dir = qixtest::TempDir("dicom-rename");
  Member(dir / "slide.dcm", "1.2.3.1", "1.2.3.1.1");
  Member(dir / "slide_label.dcm", "1.2.3.1", "1.2.3.1.2");
  Member(dir / "slide_thumbnail.dcm", "1.2.3.1", "1.2.3.1.3");
  const std::vector<std::string> before = Names(dir);

  // Opened on the label file on purpose: the set must still find all three members and take its
  // name from the main name, slide, without the suffix.
  qixDicomFileSet set(qixFilename((dir / "slide_label.dcm").string()), true);
  EXPECT_EQ(set.GetName(), "slide");
  EXPECT_EQ(set.GetKey(), "1.2.3.1");
  EXPECT_EQ(set.GetFiles().size(), 3u);

  // A taken target: nothing moves.
  tifftest::WriteFile(dir / "renamed_thumbnail.dcm", {});
  // The target renamed.dcm itself is free, but the thumbnail would become renamed_thumbnail.dcm,
  // which exists. One taken name refuses the whole move.
  EXPECT_FALSE(set.MoveTo(qixFilename((dir / "renamed.dcm").string()), 1, 0));
  // The blocking file has to go before the comparison, as Names lists everything in the folder.
  std::filesystem::remove(dir / "renamed_thumbnail.dcm");
  EXPECT_EQ(Names(dir), before);

  EXPECT_TRUE(set.MoveTo(qixFilename((dir / "renamed.dcm").string()), 1, 0));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"renamed.dcm", "renamed_label.dcm", "renamed_thumbnail.dcm"}));
  // Just the start of the name is checked, so the test does not fix which of the three counts as
  // the main file.
  EXPECT_EQ(set.GetMainFile().GetName().rfind("renamed", 0), 0u);
}

TEST(DicomFileSet, UidNamedSeriesRenamesWithoutCollisions)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const auto dir = qixtest::TempDir("dicom-rename-uids");
  // Instance Number 1 is below the trailing numbers, so each name is its own
  // main name and only the main file is a companion of it.
  Member(dir / "1.2.826.0.5.dcm", "1.2.826.0", "1.2.826.0.5");
  Member(dir / "1.2.826.0.6.dcm", "1.2.826.0", "1.2.826.0.6");
  Member(dir / "1.2.826.0.7.dcm", "1.2.826.0", "1.2.826.0.7");
  qixDicomFileSet set(qixFilename((dir / "1.2.826.0.5.dcm").string()), true);
  EXPECT_EQ(set.GetFiles().size(), 3u);
  // All three files belong to the series, but one alone is renamed. Giving the others the new name
  // as well would send three files to x.dcm.
  EXPECT_TRUE(set.MoveTo(qixFilename((dir / "x.dcm").string()), 1, 0));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"1.2.826.0.6.dcm", "1.2.826.0.7.dcm", "x.dcm"}));
}
