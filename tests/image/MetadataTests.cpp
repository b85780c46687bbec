/*
 * Checks how image metadata is named, typed and turned into text, and how scanner codes lead to
 * model names and default gammas. A qixMetadataDisplayItem joins a value with a key and a format;
 * FormatValue gives the text to read and FormatRaw a text that can be compared, so both are
 * checked side by side. The tests share no state and can run in any order.
 */
#include "ImageTestSupport.h"
#include "foundation/qixDateTime.h"
#include "image/qixMetadataFormat.h"
#include "image/qixMetadataKeys.h"
#include "image/qixScannerModel.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(MetadataKeys, CategoriesHoldTheirKeysInOrder)
{
  EXPECT_EQ(qixImageKeys::kAll.size(), 90u);
  EXPECT_EQ(qixImageKeys::kAll.front()->GetFullName(), "qixImage.Lens");
  EXPECT_EQ(qixImageKeys::kAll.back()->GetFullName(), "qixImage.BlobMap");
  EXPECT_EQ(qixDicomImageKeys::kAll.size(), 24u);
  EXPECT_EQ(qixServeImageKeys::Custom.GetFullName(), "qixServeImage.Custom");
  EXPECT_EQ(qixScnImageKeys::OCR.GetFullName(), "qixScnImage.OCR");
  EXPECT_EQ(qixMetadataKey("QIXIMAGE.lens"), qixImageKeys::Lens);
}

TEST(MetadataFormat, NamesMapWithoutCase)
{
  EXPECT_EQ(GetMetadataFormat("DateTime"), qixMetadataFormatDateTime);
  EXPECT_EQ(GetMetadataFormat("multilist"), qixMetadataFormatMultiList);
  EXPECT_EQ(GetMetadataFormat("int"), qixMetadataFormatInt);
  // A name that matches no format falls back to the string format instead of failing.
  EXPECT_EQ(GetMetadataFormat("colour"), qixMetadataFormatString);
  EXPECT_EQ(IlluminationModeText(8), "[IlluminationDarkfield]");
  EXPECT_EQ(IlluminationModeText(18), "[IlluminationFluoBright16]");
  EXPECT_EQ(IlluminationModeText(19), "19");
}

TEST(MetadataFormat, ValueAndRawTexts)
{
  struct Case {
    qixMetadataFormat format;
    qixVariant value;
    const char* display;
    const char* raw;
  };
  // Raw numbers are zero-padded to 16 places before the decimal point, a minus sign taking one of
  // them; time spans and non-numeric text such as "abc" stay unpadded. 1340 / 1024 is 1.308, shown
  // as 1.30 and not 1.31. 90061 s is 86400 + 3600 + 60 + 1, hence one of each unit.
  const Case cases[] = {
      {qixMetadataFormatBool, qixVariant("yes"), "Yes", "1"},
      {qixMetadataFormatBool, qixVariant(0), "No", "0"},
      {qixMetadataFormatInt, qixVariant(42), "42", "0000000000000042"},
      {qixMetadataFormatInt, qixVariant(-5), "-5", "-000000000000005"},
      {qixMetadataFormatDataSize, qixVariant(1340), "1.30 KB", "0000000000001340"},
      {qixMetadataFormatNanoTimeSpan, qixVariant(2500), "2.5 ms", "2500"},
      {qixMetadataFormatLens, qixVariant(40), "40x", "0000000000000040"},
      {qixMetadataFormatLens, qixVariant(0.5), "0.5x", "0000000000000000.500000"},
      {qixMetadataFormatReal, qixVariant("2.5"), "2.5", "0000000000000002.5"},
      {qixMetadataFormatReal, qixVariant("-12.25"), "-12.25", "-000000000000012.25"},
      {qixMetadataFormatReal, qixVariant("abc"), "abc", "abc"},
      {qixMetadataFormatIllum, qixVariant(1), "[IlluminationFluo]", "[IlluminationFluo]"},
      {qixMetadataFormatPhysSize, qixVariant(2500), "2.5 µm", "0000000000002500"},
      {qixMetadataFormatString, qixVariant("K22317"), "K22317", "K22317"},
      {qixMetadataFormatTimeSpan, qixVariant(0), "0 s", "0"},
      {qixMetadataFormatTimeSpan, qixVariant(90061), "1 d 1 h 1 m 1 s", "90061"},
      {qixMetadataFormatHourTimeSpan, qixVariant(25), "1 d 1 h", "25"},
  };
  for (const Case& c : cases) {
    const qixMetadataDisplayItem item(c.value, qixImageKeys::Lens, -2, c.format, "[Metadata Lens]", 0);
    EXPECT_EQ(item.FormatValue(), c.display) << "format " << c.format;
    EXPECT_EQ(item.FormatRaw(), c.raw) << "format " << c.format;
  }
  const qixMetadataDisplayItem item(qixVariant(1), qixImageKeys::Lens, -2, qixMetadataFormatInt, "[Metadata Lens]", 0);
  // The column key is the caption without brackets, with an underscore for the space, followed by
  // the item's -2.
  EXPECT_EQ(item.ColumnKey, "Metadata_Lens-2");
}

TEST(MetadataFormat, DatesFollowTheirFormatIds)
{
  const qixString text = "2021-03-04T05:06:07";
  const qixDateTime date = qixDateTime::ParseDateTime(text);
  const std::pair<qixMetadataFormat, int> cases[] = {
      {qixMetadataFormatDate, 12}, {qixMetadataFormatTime, 14}, {qixMetadataFormatDateTime, 9}};
  for (const auto& [format, id] : cases) {
    const qixMetadataDisplayItem item(qixVariant(text), qixImageKeys::CreationDateTime, 1, format, "", 0);
    EXPECT_EQ(item.FormatValue(), date.Format(id, 2));
    // Without this check the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(item.FormatValue().empty());
    EXPECT_EQ(item.FormatRaw(), text);
  }
}

TEST(MetadataFormat, RawRealTextsSortLikeTheirNumbers)
{
  std::vector<qixString> raws;
  // As plain text "10" and "100.125" would sort before "2.5"; the zero padding makes the integer
  // parts equally wide. Only non-negative values are covered: by text, "-5" padded sorts before
  // "-12.25" padded.
  for (const char* v : {"0.75", "2.5", "10", "100.125"}) {
    raws.push_back(qixMetadataDisplayItem(qixVariant(v), qixImageKeys::Lens, 1, qixMetadataFormatReal, "", 0)
                       .FormatRaw());
  }
  EXPECT_TRUE(std::is_sorted(raws.begin(), raws.end()));
}

TEST(ScannerModel, CodesAndGammas)
{
  EXPECT_EQ(qixScannerModelCode("K22317-01MD").GetModelName(), "Ostrel A4MD");
  EXPECT_EQ(qixScannerModelCode("k22317").GetModelName(), "Ostrel A4");
  EXPECT_FLOAT_EQ(qixScannerModelCode("K22317").GetDefaultGamma(), 1.8f);
  EXPECT_FLOAT_EQ(qixScannerModelCode("K22317-01MD").GetDefaultGamma(), 2.2f);
  // The base code matches in either case, but the suffix does not: "01md" gets the gamma of the
  // bare code, 1.8, not the 2.2 of "01MD".
  EXPECT_FLOAT_EQ(qixScannerModelCode("K22317-01md").GetDefaultGamma(), 1.8f);
  EXPECT_EQ(qixScannerModelCode("K24721-51MDEU").GetModelName(), "Tessmark A7MD");
  EXPECT_EQ(qixScannerModelCode("K24721-51MD").GetModelName(), "Ostrel A7MD");
  // A well-formed but unknown code still gets a gamma of 2.2 with an empty model name, while the
  // malformed "K1234X" gets 0.
  EXPECT_FLOAT_EQ(qixScannerModelCode("K12345").GetDefaultGamma(), 2.2f);
  EXPECT_EQ(qixScannerModelCode("K12345").GetModelName(), "");
  EXPECT_FLOAT_EQ(qixScannerModelCode("K1234X").GetDefaultGamma(), 0.0f);
  EXPECT_FLOAT_EQ(qixScannerModelCode("MockupScanner").GetDefaultGamma(), 1.8f);
  EXPECT_EQ(qixScannerModelCode("K22317-01MD-X").GetCode(true), "K22317-01MD");
}
