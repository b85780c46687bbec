// The metadata table of a DICOM slide: against DCMTK's dcmdump on the real
// samples, and its computed rows (lens, software versions, private block,
// barcode) on pydicom-edited copies.
#include "formats/dicom/qixDicomMetadata.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using dicomtest::Edited;
using dicomtest::Sample;
using dicomtest::Text;

namespace {

struct Row {
  qixDicomTag tag;
  bool nested;
  const qixMetadataKey* key;
};

// The table's attribute rows (the barcode is read from other instances).
const std::vector<Row>& Rows()
{
  namespace k = qixDicomImageKeys;
  static const std::vector<Row> rows = {
      {{0x0040, 0x0512}, true, &qixImageKeys::Reference},
      {{0x0008, 0x0070}, false, &qixImageKeys::HardwareMake},
      {{0x0008, 0x1090}, false, &qixImageKeys::HardwareModel},
      {{0x0018, 0x1000}, false, &qixImageKeys::HardwareSerial},
      {{0x0018, 0x9073}, false, &qixImageKeys::ScanTime},
      {{0x0008, 0x0050}, false, &k::AccessionNumber},
      {{0x0008, 0x1030}, false, &k::StudyDescription},
      {{0x0008, 0x0020}, false, &k::StudyDate},
      {{0x0008, 0x0030}, false, &k::StudyTime},
      {{0x0020, 0x0010}, false, &k::StudyId},
      {{0x0040, 0x0551}, true, &k::SpecimenIdentifier},
      {{0x0040, 0x0600}, true, &k::SpecimenShortDescription},
      {{0x0040, 0x0602}, true, &k::SpecimenDetailedDescription},
      {{0x0040, 0x0512}, false, &k::ContainerIdentifier},
      {{0x0040, 0x051A}, false, &k::ContainerDescription},
      {{0x0008, 0x103E}, false, &k::SeriesDescription},
      {{0x0020, 0x0011}, false, &k::SeriesNumber},
      {{0x0048, 0x0106}, true, &k::OpticalPathIdentifier},
      {{0x0048, 0x0107}, true, &k::OpticalPathDescription},
      {{0x0010, 0x0020}, false, &k::PatientId},
      {{0x0010, 0x0010}, false, &k::PatientName},
      {{0x0010, 0x0030}, false, &k::PatientBirthDate},
      {{0x0010, 0x0040}, false, &k::PatientSex},
      {{0x0008, 0x0090}, false, &k::ReferringPhysicianName},
      {{0x0008, 0x0080}, true, &k::InstitutionName},
      {{0x0008, 0x1040}, false, &k::InstitutionalDepartmentName},
      {{0x0008, 0x0081}, true, &k::InstitutionAddress},
      {{0x0008, 0x1010}, false, &k::StationName},
  };
  return rows;
}

// dcmdump's value of the first element with the tag, in the order DCMTK
// searches (top level only unless nested): the text between the brackets,
// a number, or "<null>" when absent or empty.
std::string DumpValue(const std::string& dump, const qixDicomTag& tag, bool nested)
{
  const std::string key = FormatString("(%04x,%04x)", tag.group, tag.element);
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0 || (!nested && start != 0))
      continue;
    const std::size_t hash = line.rfind(" #");
    std::string value = line.substr(start + key.size() + 4, hash - (start + key.size() + 4));
    if (value.rfind("(no value available)", 0) == 0)
      return "<null>";
    if (!value.empty() && value[0] == '[')
      return value.substr(1, value.rfind(']') - 1);
    return value.substr(0, value.find(' '));
  }
  return "<null>";
}

std::unique_ptr<qixRawBufferImage> Written(const qixDicomMetadataSources& sources)
{
  auto image = std::make_unique<qixRawBufferImage>();
  WriteDicomMetadata(*image, sources);
  return image;
}

}  // namespace

TEST(DicomMetadata, EqualsDcmdumpOnRealFiles)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  if (!tifftest::HaveTool("dcmdump"))
    GTEST_SKIP() << "dcmdump absent";
  for (const char* rel : {dicomtest::kJpeg, "dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm",
                          dicomtest::kBpaec}) {
    SCOPED_TRACE(rel);
    tifftest::Bytes out;
    ASSERT_EQ(tifftest::RunCommand("dcmdump +L " + tifftest::Quote(Sample(rel)), &out), 0);
    const std::string dump(out.begin(), out.end());
    qixDicomDataSet set(Sample(rel).string(), false);
    auto image = Written({&set, nullptr, nullptr, "slide"});
    for (const Row& row : Rows()) {
      SCOPED_TRACE(row.key->GetFullName());
      const qixVariant value = image->GetMetadata(*row.key);
      const std::string want = DumpValue(dump, row.tag, row.nested);
      if (value.GetType() == qixVariant::TypeDouble)
        EXPECT_DOUBLE_EQ(value.GetDouble(), std::stod(want));
      else
        EXPECT_EQ(Text(value), want);
    }
    const std::string versions = DumpValue(dump, {0x0018, 0x1020}, false);
    if (versions == "<null>") {
      EXPECT_TRUE(image->GetMetadata(qixImageKeys::Creator).IsNull());
      EXPECT_TRUE(image->GetMetadata(qixDicomImageKeys::SoftwareVersions).IsNull());
    } else {
      EXPECT_EQ(Text(image->GetMetadata(qixImageKeys::Creator)), versions.substr(versions.rfind('\\') + 1));
    }
    EXPECT_EQ(Text(image->GetMetadata(qixImageKeys::Title)), "slide");
  }
}

TEST(DicomMetadata, BpaecViewAndSoftware)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  qixDicomDataSet set(Sample(dicomtest::kBpaec).string(), false);
  auto image = Written({&set, nullptr, nullptr, "BPAEC"});
  EXPECT_EQ(image->GetMetadata(qixImageKeys::DefaultViewingAngle).GetInt(), 90);
  EXPECT_TRUE(image->GetMetadata(qixImageKeys::DefaultMirror).GetBool());
  EXPECT_EQ(Text(image->GetMetadata(qixImageKeys::Creator)), "DicomObjects.NET v8.40.110.2");
  EXPECT_EQ(Text(image->GetMetadata(qixDicomImageKeys::SoftwareVersions)),
            "1,14,61,0, 2.4.0.44318 & DicomObjects.NET v8.40.110.2");
  EXPECT_EQ(image->GetMetadata(qixImageKeys::CreationDateTime).GetType(), qixVariant::TypeString);
  EXPECT_TRUE(image->GetMetadata(qixImageKeys::MedicalRegulation).IsNull());

  qixDicomDataSet gcp(Sample(dicomtest::kJpeg).string(), false);
  auto other = Written({&gcp, nullptr, nullptr, "gcp"});
  EXPECT_EQ(other->GetMetadata(qixImageKeys::DefaultViewingAngle).GetInt(), 0);
  EXPECT_FALSE(other->GetMetadata(qixImageKeys::DefaultMirror).GetBool());
}

TEST(DicomMetadata, ComputedRowsOnEditedCopies)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  struct Case {
    const char* name;
    const char* edits;
    const qixMetadataKey* key;
    const char* expected;
  };
  const char* const privateOther = R"(["set","4201,0010","LO","Other"],["set","4201,1001","LO","not ours"])";
  const std::string private11 = std::string("[") + privateOther +
                                R"(,["set","4201,0011","LO","Veltrane_WSI_Parameters"],)"
                                R"(["set","4201,1101","LO","CE IVD"],["set","4201,1102","LT","scan 7"]])";
  const std::string privateGap = std::string("[") + privateOther +
                                 R"(,["set","4201,0012","LO","Veltrane_WSI_Parameters"],["set","4201,1201","LO","x"]])";
  const Case cases[] = {
      {"lens250", R"([["spacing","0.00025\\0.00025"]])", &qixImageKeys::Lens, "40.000000"},
      {"lens500", R"([["spacing","0.0005\\0.0005"]])", &qixImageKeys::Lens, "20.000000"},
      {"lens10", R"([["spacing","0.00001\\0.00001"]])", &qixImageKeys::Lens, "0.000000"},
      {"sw3", R"([["set","0018,1020","LO",["1.2","3.4","5.6"]]])", &qixImageKeys::Creator, "5.6"},
      {"sw3", nullptr, &qixDicomImageKeys::SoftwareVersions, "1.2, 3.4 & 5.6"},
      {"sw1", R"([["set","0018,1020","LO","1.0"]])", &qixImageKeys::Creator, "1.0"},
      {"sw1", nullptr, &qixDicomImageKeys::SoftwareVersions, "1.0"},
      {"priv11", private11.c_str(), &qixImageKeys::MedicalRegulation, "CE IVD"},
      {"priv11", nullptr, &qixImageKeys::ScanInfo, "scan 7"},
      {"privgap", privateGap.c_str(), &qixImageKeys::MedicalRegulation, "<null>"},
      {"privcaps", R"([["set","4201,0010","LO","VELTRANE_WSI_PARAMETERS"],["set","4201,1001","LO","MDR"]])",
       &qixImageKeys::MedicalRegulation, "MDR"},
      {"patient2", R"([["set","0010,0010","PN",["Doe^John","Roe^Jane"]]])", &qixDicomImageKeys::PatientName,
       "Doe^John\\Roe^Jane"},
      {"dateonly", R"([["set","0008,002A","DT","20120327"]])", &qixImageKeys::CreationDateTime, "<null>"},
  };
  std::map<std::string, std::filesystem::path> files;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.key->GetFullName());
    if (c.edits != nullptr)
      files[c.name] = Edited(dicomtest::kJpeg, std::string(c.name) + ".dcm", c.edits);
    qixDicomDataSet set(files.at(c.name).string(), false);
    auto image = Written({&set, nullptr, nullptr, "x"});
    EXPECT_EQ(Text(image->GetMetadata(*c.key)), c.expected);
  }
}

TEST(DicomMetadata, BarcodeFromOverviewElseLabel)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  qixDicomDataSet level(Edited(dicomtest::kJpeg, "bc-level.dcm", R"([["set","2200,0005","LO","LEVEL"]])").string(),
                        false);
  qixDicomDataSet label(Edited(dicomtest::kJpeg, "bc-label.dcm", R"([["set","2200,0005","LO","LABEL"]])").string(),
                        false);
  qixDicomDataSet overview(
      Edited(dicomtest::kJpeg, "bc-overview.dcm", R"([["set","2200,0005","LO","OVERVIEW"]])").string(), false);
  qixDicomDataSet bare(Sample(dicomtest::kJpeg).string(), false);
  const qixDicomTag barcode{0x2200, 0x0005};
  EXPECT_EQ(Text(ReadDicomAttribute({&level, nullptr, nullptr, ""}, barcode, false, true)), "<null>");
  EXPECT_EQ(Text(ReadDicomAttribute({&level, nullptr, &label, ""}, barcode, false, true)), "LABEL");
  EXPECT_EQ(Text(ReadDicomAttribute({&level, &overview, &label, ""}, barcode, false, true)), "OVERVIEW");
  EXPECT_EQ(Text(ReadDicomAttribute({&level, &bare, &label, ""}, barcode, false, true)), "LABEL");
  auto image = Written({&level, &overview, &label, "x"});
  EXPECT_EQ(Text(image->GetMetadata(qixImageKeys::Barcode1)), "OVERVIEW");
}

TEST(DicomMetadata, RequiresSpacingAndOrientation)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  qixDicomDataSet noOrientation(
      Edited(dicomtest::kJpeg, "no-orientation.dcm", R"([["del","0048,0102"]])").string(), false);
  EXPECT_EQ(tifftest::Thrown([&] { Written({&noOrientation, nullptr, nullptr, "x"}); }).first, 1028);
  qixDicomDataSet badOrientation(
      Edited(dicomtest::kJpeg, "bad-orientation.dcm", R"([["set","0048,0102","DS",["0","1","0","0","1","0"]]])")
          .string(),
      false);
  EXPECT_EQ(tifftest::Thrown([&] { Written({&badOrientation, nullptr, nullptr, "x"}); }),
            dicomtest::Error(1028, std::string("Unsupported ImageOrientationSlide (0048,0102) (0\\1\\0\\0\\1\\0)")));
}
