// DICOM file names: parsing, companions and the candidates of a folder.
#include "formats/dicom/qixDicomFilename.h"
#include "tests/common/TestData.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>


TEST(DicomFilename, Parse)
{
  struct Case {
    const char* name;
    const char* main;
    // -1 stands for a part the name does not have, so 0 stays free as a real number.
    int z, part, channel;
    const char* suffix;
    // True when the part number is all that follows the main name, as in scan.5; scan.z1.5 also
    // has a part but a z as well, so it is false.
    bool partOnly;
  };
  // The markers are accepted in the order z, part, channel. In scan.c2.z1 the c2 stands before the
  // z and so stays in the main name. A leading zero, as in 05, or three digits, as in 123, is no
  // part number, and .5 keeps its text because the main name would be empty. Suffixes come back in
  // lower case.
  const Case cases[] = {
      {"/d/scan_label.dcm", "scan", -1, -1, -1, "_label", false},
      {"/d/scan_THUMBNAIL.dcm", "scan", -1, -1, -1, "_thumbnail", false},
      {"/d/scan.5.dcm", "scan", -1, 5, -1, "", true},
      {"/d/scan.z1.5.dcm", "scan", 1, 5, -1, "", false},
      {"/d/scan.05.dcm", "scan.05", -1, -1, -1, "", false},
      {"/d/scan.z1.c2.dcm", "scan", 1, -1, 2, "", false},
      {"/d/scan.c2.z1.dcm", "scan.c2", 1, -1, -1, "", false},
      {"/d/slide.z2.1.c3.dcm", "slide", 2, 1, 3, "", false},
      {"/d/scan.123.dcm", "scan.123", -1, -1, -1, "", false},
      {"/d/.5.dcm", ".5", -1, -1, -1, "", false},
      {"/d/plain.dcm", "plain", -1, -1, -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qixDicomFilenameParts p = qixDicomFilename(c.name).Parse();
    EXPECT_EQ(p.mainName, c.main);
    EXPECT_EQ(p.z, c.z);
    EXPECT_EQ(p.part, c.part);
    EXPECT_EQ(p.channel, c.channel);
    EXPECT_EQ(p.suffix, c.suffix);
    EXPECT_EQ(p.partOnly, c.partOnly);
  }
}

TEST(DicomFilename, IsCompanionOf)
{
  // Companions need the same main name, regardless of case, followed by known markers in the right
  // order and the same extension. So slide.c2.1 fails on the order, slide.z1.svs on the extension
  // and slides on the name, while an empty marker, as in "slide..dcm", is let through.
  const std::pair<const char*, bool> cases[] = {
      {"/d/slide_label.dcm", true},  {"/d/slide.z1.dcm", true},      {"/d/slide.1.c2.dcm", true},
      {"/d/slide.dcm", true},        {"/d/SLIDE.12.DCM", true},      {"/d/slide_labelx.dcm", false},
      {"/d/slide.c2.1.dcm", false},  {"/d/slide.z1.svs", false},     {"/d/slides.dcm", false},
      {"/d/slide..dcm", true},       {"/d/other.dcm", false},        {"/d/slide.x.dcm", false},
  };
  for (const auto& [name, companion] : cases)
    EXPECT_EQ(qixDicomFilename(name).IsCompanionOf(qixFilename("/d/slide.dcm")), companion) << name;
}

TEST(DicomFilename, CompanionsAndCandidatesOfAFolder)
{
  const auto dir = qixtest::TempDir("dicom-names");
  for (const char* name : {"slide.dcm", "slide_label.dcm", "slide.2.dcm", "slide.svs", "slider.dcm"})
    tifftest::WriteFile(dir / name, {});
  const qixFilename main((dir / "slide.dcm").string());
  std::vector<qixString> names;
  for (const qixFilename& f : GetDicomCompanionFiles(main))
    names.push_back(f.GetName());
  // Compared without sorting, so the order is part of the contract. The main file is in its own
  // list.
  EXPECT_EQ(names, (std::vector<qixString>{"slide.2.dcm", "slide.dcm", "slide_label.dcm"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(GetDicomCompanionFiles(qixFilename((dir / "missing" / "x.dcm").string())).empty());

  // 120 files, 60 starting with a and 60 with b: the candidates of b7.dcm
  // narrow to the b files, then to those starting with b7.
  const auto many = qixtest::TempDir("dicom-candidates");
  for (int i = 0; i < 60; ++i) {
    tifftest::WriteFile(many / ("a" + std::to_string(i) + ".dcm"), {});
    tifftest::WriteFile(many / ("b" + std::to_string(i) + ".dcm"), {});
  }
  // Has the right prefix but the wrong extension, so it would show up in both results below if the
  // extension were not checked.
  tifftest::WriteFile(many / "b7.svs", {});
  const auto candidates = GetDicomSeriesCandidates(qixFilename((many / "b7.dcm").string()), "dcm");
  ASSERT_EQ(candidates.size(), 1u);  // b0 .. b59: only b7 itself starts with b7
  EXPECT_EQ(candidates[0].GetName(), "b7.dcm");
  std::vector<qixFilename> list = qixFilename(many.string()).GetFolderContents();
  // Prefix and extension are given in capitals to show that case is ignored. The 60 b files with
  // the dcm extension stay; b7.svs would make it 61.
  FilterDicomCandidates(list, "B", "DCM");
  EXPECT_EQ(list.size(), 60u);
}
