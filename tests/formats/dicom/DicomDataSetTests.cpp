// qixDicomDataSet: loading, the value reader, date-times and the geometry
// readers, on the real samples and on pydicom-edited copies.
#include "formats/dicom/qixDicomDcmtk.h"
#include "foundation/qixDateTime.h"
#include "foundation/qixException.h"
#include "image/qixColorProfile.h"
#include "tests/formats/dicom/DicomTestSupport.h"

#include <gtest/gtest.h>

using dicomtest::Edited;
using dicomtest::Sample;
using dicomtest::Text;
using tifftest::Thrown;

namespace {

qixString Name(const std::filesystem::path& p)
{
  return p.string();
}

}  // namespace

TEST(DicomDataSet, PartialLoadReadsEveryRealFileWithoutPixelData)
{
  const auto files = dicomtest::AllSamples();
  if (files.empty())
    GTEST_SKIP() << "sample files absent";
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    // The second argument chooses between a whole load and one that stops short of the pixel data.
    // The checks below rely on the partial one: no pixel element, no colour profile, yet the
    // header values are there.
    qixDicomDataSet set(Name(file), false);
    EXPECT_FALSE(set.IsFullyLoaded());
    EXPECT_EQ(set.FindElement({0x7FE0, 0x0010}, false, false), nullptr);
    // The series UID is asked for as a required value, so a file without it throws here instead of
    // returning null.
    EXPECT_FALSE(set.ReadValue({0x0020, 0x000E}, false, true, true).IsNull());
    const qixSize frame = set.GetFrameSize();
    EXPECT_GT(frame.width, 0);
    EXPECT_GT(frame.height, 0);
    EXPECT_GE(set.GetNumberOfFrames(), 1);
    EXPECT_EQ(set.GetColorProfile(), nullptr);
  }
}

TEST(DicomDataSet, WholeLoadAndUpgradeReadTheProfile)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  qixDicomDataSet whole(Name(testdata_path), true);
  EXPECT_TRUE(whole.IsFullyLoaded());
  ASSERT_NE(whole.GetColorProfile(), nullptr);
  EXPECT_EQ(whole.GetColorProfile()->GetBytes().GetSize(), 63928u);
  // The pixel items are the data set's to read, not DCMTK's.
  EXPECT_GT(whole.ReadFrameBytes(1).GetSize(), 0u);

  // A partial load has no profile until the upgrade. The same object is then expected to give what
  // the whole load gave, down to the byte count.
  qixDicomDataSet partial(Name(testdata_path), false);
  EXPECT_EQ(partial.GetColorProfile(), nullptr);
  partial.EnsureFullyLoaded();
  EXPECT_TRUE(partial.IsFullyLoaded());
  ASSERT_NE(partial.GetColorProfile(), nullptr);
  EXPECT_EQ(partial.GetColorProfile()->GetBytes().GetSize(), 63928u);
}

TEST(DicomDataSet, RefusesFilesThatAreNotWholeSlideImages)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  const auto ct = dicomtest::Derived() / "ct.dcm";
  // The CT file is valid DICOM, so it is the kind of image that is refused, with a message naming
  // the file.
  EXPECT_EQ(Thrown([&] { qixDicomDataSet(Name(ct), false); }),
            dicomtest::Error(1028, Name(ct) + " is not a whole slide image"));

  const auto dir = qixtest::TempDir("dicom-refusals");
  tifftest::WriteFile(dir / "text.dcm", tifftest::Bytes(300, 'x'));
  // Three ways to fail before there is any data set: no such file, 300 letters x in place of
  // DICOM, and a folder in place of a file.
  for (const auto& bad : {dir / "missing.dcm", dir / "text.dcm", dir}) {
    SCOPED_TRACE(bad.string());
    const auto [code, message] = Thrown([&] { qixDicomDataSet(Name(bad), true); });
    // Which of the two codes comes depends on how far the load gets, so either is accepted; what
    // matters is that a qixException with one of them is thrown.
    EXPECT_TRUE(code == 1037 || code == 1028) << code << " " << message;
  }
}

TEST(DicomValueReader, ReadsByValueRepresentation)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  qixDicomDataSet set(Name(testdata_path), true);
  struct Case {
    qixDicomTag tag;
    // Whether the search goes down into sequences. The pixel spacing shows the difference: with
    // true it is found as a string, with false the same tag gives null.
    bool nested;
    qixVariant::Type type;
    // Null means that the type alone is compared, as for the double, whose text form is not pinned
    // here, and for values that are null.
    const char* text;
  };
  const Case cases[] = {
      {{0x0008, 0x0016}, false, qixVariant::TypeString, kDicomWholeSlideSopClass},
      {{0x0008, 0x0008}, false, qixVariant::TypeString, "ORIGINAL\\PRIMARY\\VOLUME\\NONE"},
      {{0x0028, 0x0010}, false, qixVariant::TypeInteger, "256"},
      {{0x0048, 0x0006}, false, qixVariant::TypeInteger, "957"},
      {{0x0028, 0x0008}, false, qixVariant::TypeString, "12"},
      {{0x0048, 0x0002}, false, qixVariant::TypeDouble, nullptr},
      {{0x0028, 0x0030}, true, qixVariant::TypeString, "0.016783\\0.016783"},
      {{0x0028, 0x0030}, false, qixVariant::TypeNull, nullptr},
      {{0x0008, 0x0070}, true, qixVariant::TypeNull, nullptr},
      {{0x0020, 0x9221}, false, qixVariant::TypeNull, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatString("(%04x,%04x)", c.tag.group, c.tag.element));
    // The third argument is the required flag. With false, an absent tag such as the manufacturer
    // and a sequence such as (0020,9221) both come back as null; further down the same two tags
    // are read with true and throw.
    const qixVariant value = set.ReadValue(c.tag, c.nested, false, true);
    EXPECT_EQ(value.GetType(), c.type);
    if (c.text != nullptr) {
      EXPECT_EQ(Text(value), c.text);
    }
  }
  EXPECT_DOUBLE_EQ(set.ReadValue({0x0048, 0x0002}, false, true, true).GetDouble(), 12.0);

  const qixString file = Name(testdata_path);
  // The number in the message is DCMTK's enumerator for a sequence, so it is built from EVR_SQ
  // instead of being written out and follows the library if its numbering changes.
  EXPECT_EQ(Thrown([&] { set.ReadValue({0x0020, 0x9221}, false, true, true); }),
            dicomtest::Error(1028, "Unsupported value representation (" + std::to_string(EVR_SQ) +
                                     ") when reading DimensionOrganizationSequence (0020,9221) from " + file));
  const auto missing = Thrown([&] { set.ReadValue({0x0008, 0x0070}, false, true, true); });
  EXPECT_EQ(missing.first, 1028);
  // A search that must match at position 0 is a test of the message's start; the text after the
  // file name is left open and shown on failure.
  EXPECT_EQ(missing.second.rfind("Failed to read Manufacturer (0008,0070) from " + file, 0), 0u) << missing.second;
  // A null element is no crash: when the value is required it throws with code 1 and the tag's
  // name, otherwise, as in the next check, the result is null.
  EXPECT_EQ(Thrown([&] { set.ReadStringArray(nullptr, {0x0008, 0x0070}, true); }),
            dicomtest::Error(1, std::string("Null element for Manufacturer (0008,0070)")));
  EXPECT_TRUE(set.ReadStringArray(nullptr, {0x0008, 0x0070}, false).IsNull());
}

TEST(DicomValueReader, EditedValues)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  struct Case {
    const char* name;
    const char* edits;
    qixDicomTag tag;
    bool required;
    int code;            // -1: no error
    const char* result;  // the value's text, or the message's start
  };
  // The pairs with and without "-req" use the same edit and differ in the required flag. An empty
  // name or the malformed number 1.5.5 reads as null when optional and throws code 1028 when
  // required. Several values are joined with a backslash, and one double is printed with six
  // decimals.
  const Case cases[] = {
      {"patient2", R"([["set","0010,0010","PN",["Doe^John","Roe^Jane"]]])", {0x0010, 0x0010}, true, -1,
       "Doe^John\\Roe^Jane"},
      {"emptyname", R"([["set","0010,0010","PN",""]])", {0x0010, 0x0010}, false, -1, "<null>"},
      {"emptyname-req", R"([["set","0010,0010","PN",""]])", {0x0010, 0x0010}, true, 1028,
       "Failed to read PatientName (0010,0010) from "},
      {"badds", R"([["raw","0018,0088","DS","1.5.5"]])", {0x0018, 0x0088}, false, -1, "<null>"},
      {"badds-req", R"([["raw","0018,0088","DS","1.5.5"]])", {0x0018, 0x0088}, true, 1028,
       "Failed to read SpacingBetweenSlices (0018,0088) from "},
      {"fd2", R"([["set","0018,9073","FD",[1.5,2.5]]])", {0x0018, 0x9073}, true, -1, "1.5\\2.5"},
      {"fd1", R"([["set","0018,9073","FD",355.0]])", {0x0018, 0x9073}, true, -1, "355.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is named after its case, so two cases must not share a name.
    const auto file = Edited(dicomtest::kJpeg, std::string(c.name) + ".dcm", c.edits);
    qixDicomDataSet set(file.string(), false);
    if (c.code < 0) {
      EXPECT_EQ(Text(set.ReadValue(c.tag, false, c.required, true)), c.result);
    } else {
      const auto [code, message] = Thrown([&] { set.ReadValue(c.tag, false, c.required, true); });
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(message.rfind(c.result, 0), 0u) << message;
    }
  }
}

TEST(DicomValueReader, DateTimes)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  // The expected text is made by formatting the same moment, so the test does not depend on how
  // Format shows the time zone. The cases hold pointers into this string, so it must outlive them
  // unchanged.
  const qixString full = qixDateTime::ParseDateTime("2012-03-27T16:54:54+02:00").Format(0, 2);
  ASSERT_FALSE(full.empty());
  struct Case {
    const char* name;
    const char* value;  // null: attribute absent
    const char* expected;
  };
  // A value needs its date, time and offset to be read. A fraction of a second is dropped, which
  // is why .123456 gives the same text as the full value; a bare date, a time with one digit of
  // the seconds missing and an absent attribute all give null.
  const Case cases[] = {
      {"dt-full", "20120327165454+0200", full.c_str()},
      {"dt-fraction", "20120327165454.123456+0200", full.c_str()},
      {"dt-date", "20120327", "<null>"},
      {"dt-short", "2012032716545", "<null>"},
      {"dt-none", nullptr, "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds the JSON edit list by joining a raw string, the value and the closing brackets. The
    // value goes in unescaped, so it must hold no quotes or backslashes.
    const std::string edits = c.value != nullptr ? std::string(R"([["set","0008,002A","DT",")") + c.value + "\"]]"
                                                 : std::string(R"([["del","0008,002A"]])");
    qixDicomDataSet set(Edited(dicomtest::kJpeg, std::string(c.name) + ".dcm", edits).string(), false);
    EXPECT_EQ(Text(set.ReadDateTime({0x0008, 0x002A})), c.expected);
  }
}

TEST(DicomGeometry, RealFiles)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kBpaec);
  qixDicomDataSet gcp(Sample(dicomtest::kJpeg).string(), false);
  // The file stores 0.016783 in millimetres, and the reader gives it times a million, so lengths
  // here are in nanometres.
  EXPECT_DOUBLE_EQ(gcp.GetPixelSpacing().x, 16783.0);
  EXPECT_DOUBLE_EQ(gcp.GetPixelSpacing().y, 16783.0);
  EXPECT_EQ(gcp.GetFrameSize(), (qixSize{256, 256}));
  EXPECT_EQ(gcp.GetTotalPixelMatrixSize(), (qixSize{957, 715}));
  // The same factor applies to the imaged volume: the height stored as 12.0 becomes 12000000.
  EXPECT_EQ(gcp.GetImagedVolumeSize(), (qixSize{16061538, 12000000}));
  EXPECT_TRUE(gcp.IsTiledFull());
  EXPECT_EQ(gcp.GetOrientation(), (qixDicomOrientation{true, true, true, 0, false}));

  qixDicomDataSet bpaec(Sample(dicomtest::kBpaec).string(), false);
  EXPECT_EQ(bpaec.GetOrientation().viewingAngle, 90);
  EXPECT_TRUE(bpaec.GetOrientation().mirrored);
  EXPECT_EQ(bpaec.GetXOffset(), 18410880);
  EXPECT_EQ(bpaec.GetYOffset(), 34757760);
  // 27 frames are three optical paths of nine tiles each, which is how the placement test splits
  // this file.
  EXPECT_EQ(bpaec.GetNumberOfFrames(), 27);
  EXPECT_EQ(bpaec.GetTotalPixelMatrixSize(), (qixSize{3072, 2304}));
}

TEST(DicomGeometry, PixelSpacingNeedsTwoValues)
{
  QIX_REQUIRE_TESTDATA(dicomtest::kJpeg);
  QIX_REQUIRE_PYDICOM();
  // Pixel spacing is a pair, one value for each direction; a single value must be refused, not
  // used for both.
  const auto file = Edited(dicomtest::kJpeg, "onespacing.dcm", R"([["spacing","0.00025"]])");
  qixDicomDataSet set(file.string(), false);
  EXPECT_EQ(Thrown([&] { set.GetPixelSpacing(); }),
            dicomtest::Error(1037, "Invalid PixelSpacing (0028,0030) in " + file.string()));
}

TEST(DicomOrientation, Table)
{
  struct Case {
    const char* text;
    qixDicomOrientation expected;
  };
  // The first four rows are the unmirrored orientations at 0, 90, 180 and 270 degrees, the next
  // four the mirrored ones at the same angles. The last row repeats the first with decimals:
  // values are compared as numbers, so -1.0 counts as -1.
  const Case cases[] = {
      {"0\\-1\\0\\-1\\0\\0", {true, true, true, 0, false}},
      {"-1\\0\\0\\0\\1\\0", {false, true, false, 90, false}},
      {"0\\1\\0\\1\\0\\0", {true, false, false, 180, false}},
      {"1\\0\\0\\0\\-1\\0", {false, false, true, 270, false}},
      {"0\\1\\0\\-1\\0\\0", {true, true, false, 0, true}},
      {"-1\\0\\0\\0\\-1\\0", {false, true, true, 90, true}},
      {"0\\-1\\0\\1\\0\\0", {true, false, true, 180, true}},
      {"1\\0\\0\\0\\1\\0", {false, false, false, 270, true}},
      {"0.0\\-1.0\\0.0\\-1.0\\0.0\\0.0", {true, true, true, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseImageOrientationSlide(c.text), c.expected);
  }
  // Refused in turn: a component that is neither 0 nor a whole unit, five values, two directions
  // along the same axis, empty text, letters, and seven values.
  for (const char* bad : {"0.5\\-1\\0\\-1\\0\\0", "0\\-1\\0\\-1\\0", "1\\0\\0\\1\\0\\0", "", "a\\b\\c\\d\\e\\f",
                          "0\\-1\\0\\-1\\0\\0\\0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Thrown([&] { ParseImageOrientationSlide(bad); }),
              dicomtest::Error(1028, FormatString("Unsupported ImageOrientationSlide (0048,0102) (%s)", bad)));
  }
}

TEST(DicomImageType, Kinds)
{
  // The third value decides, compared whole and with its case. REGIONLOCALIZER is therefore not
  // taken for LOCALIZER, lower-case volume gives 0, and so does a text with fewer than three
  // values. The fourth value may be absent, as in the LOCALIZER row.
  const std::pair<const char*, int> cases[] = {
      {"ORIGINAL\\PRIMARY\\VOLUME\\NONE", 1}, {"DERIVED\\PRIMARY\\LABEL\\NONE", 2},
      {"ORIGINAL\\PRIMARY\\LOCALIZER", 3},    {"ORIGINAL\\PRIMARY\\OVERVIEW\\NONE", 4},
      {"DERIVED\\PRIMARY\\REGIONLOCALIZER", 0}, {"ORIGINAL\\PRIMARY", 0},
      {"ORIGINAL\\PRIMARY\\volume", 0},       {"", 0},
  };
  for (const auto& [text, kind] : cases)
    EXPECT_EQ(GetDicomImageTypeKind(text), kind) << text;
}
