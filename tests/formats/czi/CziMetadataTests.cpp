// The CZI metadata readers over small XML documents: scaling, gamma, bit
// count, the channel lists and their merge, the metadata values, the XML
// path helpers and the length-unit table.
#include "formats/common/qixLengthUnits.h"
#include "formats/czi/qixCziMetadata.h"
#include "foundation/qixException.h"
#include "foundation/qixGeometry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Small XML fragments are turned into parsed documents and handed to the CZI metadata readers,
// whose results are compared with literal values. The string builders below compose the sections,
// Document() wraps them in the root elements, and the tests pass the raw pointer on. That document
// is usually a temporary which lives only to the end of the statement, so a test may keep values a
// reader returned but no pointer to a node. The last three tests need no metadata section: they
// cover path lookup, the unit table and point rounding.
std::unique_ptr<qixXmlDocument> Document(const std::string& metadata)
{
  auto document = std::make_unique<qixXmlDocument>();
  document->Parse("<ImageDocument><Metadata>" + metadata + "</Metadata></ImageDocument>", true);
  return document;
}

std::string Distances(const std::string& items)
{
  return "<Scaling><Items>" + items + "</Items></Scaling>";
}

// A null value leaves the Value element out altogether, which is a different case from a Value
// holding 0; ScalingTable has a row for each.
std::string Distance(const char* id, const char* value)
{
  return std::string("<Distance Id=\"") + id + "\">" + (value ? std::string("<Value>") + value + "</Value>" : "") +
         "</Distance>";
}

TEST(CziMetadata, ScalingTable)
{
  struct Case {
    const char* name;
    std::string xml;
    // Expected metres per pixel. A result of 1e-5 on both axes means the default was kept. The row
    // with a Y Distance that lacks its Value expects that default for X too, although X held a
    // good 2E-07, so one incomplete entry discards the whole scaling.
    double x, y;
  } cases[] = {
      {"both axes", Distances(Distance("X", "2.2E-07") + Distance("Y", "2.3E-07")), 2.2e-7, 2.3e-7},
      {"one axis sets both", Distances(Distance("X", "5E-07")), 5e-7, 5e-7},
      {"Y first, then X", Distances(Distance("Y", "3E-07") + Distance("X", "4E-07")), 4e-7, 3e-7},
      {"Distance without Value", Distances(Distance("X", "2E-07") + Distance("Y", nullptr)), 1e-5, 1e-5},
      {"Value 0 ignored", Distances(Distance("X", "0")), 1e-5, 1e-5},
      {"later replaces", Distances(Distance("X", "1E-07") + Distance("Y", "2E-07") + Distance("X", "6E-07")), 6e-7, 2e-7},
      {"missing path", "<Information/>", 1e-5, 1e-5},
  };
  for (const Case& c : cases) {
    const CziScaling s = ReadCziScaling(Document(c.xml).get());
    EXPECT_DOUBLE_EQ(s.x, c.x) << c.name;
    EXPECT_DOUBLE_EQ(s.y, c.y) << c.name;
  }
}

TEST(CziMetadata, GammaAndBitCount)
{
  // The first Channel has no Gamma, so the reader has to go on to the second one to find 0.45.
  EXPECT_DOUBLE_EQ(
      ReadCziDisplayGamma(Document("<DisplaySetting><Channels><Channel/><Channel><Gamma>0.45</Gamma></Channel>"
                                   "</Channels></DisplaySetting>")
                              .get()),
      0.45);
  EXPECT_DOUBLE_EQ(ReadCziDisplayGamma(Document("").get()), 1.0);
  const char* bits = "<Information><Image><Dimensions><Channels><Channel><ComponentBitCount>12</ComponentBitCount>"
                     "</Channel></Channels></Dimensions></Image></Information>";
  EXPECT_EQ(ReadCziComponentBitCount(Document(bits).get()), 12);
  // A missing bit count reads as -1, the same marker ChannelMerge expects in the records of
  // channels without one.
  EXPECT_EQ(ReadCziComponentBitCount(Document("").get()), -1);
}

// The Name attribute is written even when it is empty, while a null method, emission or bits drops
// that element. An emission of "0" is therefore present but unusable, which is how the tests ask
// for the display wavelength instead.
std::string InfoChannel(const char* name, const char* method, const char* emission, const char* bits = nullptr)
{
  std::string s = std::string("<Channel Name=\"") + name + "\">";
  if (method)
    s += std::string("<ContrastMethod>") + method + "</ContrastMethod>";
  if (emission)
    s += std::string("<EmissionWavelength>") + emission + "</EmissionWavelength>";
  if (bits)
    s += std::string("<ComponentBitCount>") + bits + "</ComponentBitCount>";
  return s + "</Channel>";
}

std::string DisplayChannel(const char* shortName, const char* dye)
{
  return std::string("<Channel><ShortName>") + shortName + "</ShortName><DyeMaxEmission>" + dye +
         "</DyeMaxEmission></Channel>";
}

// An empty list leaves out its whole section, not just the Channel elements, so the tests can
// describe a file that has only one of the two lists.
std::string Channels(const std::string& info, const std::string& display)
{
  std::string s;
  if (!info.empty())
    s += "<Information><Image><Dimensions><Channels>" + info + "</Channels></Dimensions></Image></Information>";
  if (!display.empty())
    s += "<DisplaySetting><Channels>" + display + "</Channels></DisplaySetting>";
  return s;
}

TEST(CziMetadata, ChannelMerge)
{
  // The two lists are paired by position, not by name: DAPI goes with D, the unnamed channel with
  // TL, Cy5 with C. The display name is used only where the Information name is empty, as in TL.
  // Emission 0 gives way to 520 and 379.9 to 600, but 380 is just high enough to stay, so 700 is
  // not taken.
  const auto merged = ReadCziChannels(
      Document(Channels(InfoChannel("DAPI", "Fluorescence", "0", "14") + InfoChannel("", "Brightfield", "379.9") +
                            InfoChannel("Cy5", nullptr, "380"),
                        DisplayChannel("D", "520") + DisplayChannel("TL", "600") + DisplayChannel("C", "700")))
          .get());
  // The size is asserted, not just expected, because the lines below index the vector.
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0], (CziChannelInfo{"DAPI", 14, 1, 520.0f, -1.0f}));
  EXPECT_EQ(merged[1], (CziChannelInfo{"TL", -1, 0, 600.0f, -1.0f}));  // a wavelength below 380 nm is replaced
  EXPECT_EQ(merged[2], (CziChannelInfo{"Cy5", -1, 1, 380.0f, -1.0f}));  // no method: fluorescence
}

TEST(CziMetadata, ChannelListErrors)
{
  try {
    // Both lists are present here but differ in length, three against two, so pairing by position
    // is impossible. When one list is absent, as in the cases further down, the other is used
    // alone.
    ReadCziChannels(Document(Channels(InfoChannel("a", nullptr, "0") + InfoChannel("b", nullptr, "0") +
                                          InfoChannel("c", nullptr, "0"),
                                      DisplayChannel("a", "1") + DisplayChannel("b", "1")))
                        .get());
    ADD_FAILURE() << "no error";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 1037);
    EXPECT_NE(e.GetMessage().find("Information channels: 3; Display setting channels: 2"), std::string::npos);
  }
  // The two list readers on their own refuse an empty list.
  try {
    ReadCziInformationChannels(Document("").get());
    ADD_FAILURE() << "no error";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 11);
    EXPECT_EQ(e.GetMessage(), "No channels info");
  }
  // Files written without channel descriptions open: no records, and an
  // unknown contrast method reads as transmitted light.
  EXPECT_TRUE(ReadCziChannels(Document("").get()).empty());
  const auto other = ReadCziChannels(Document(Channels(InfoChannel("x", "Other", "0"), "")).get());
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].fluorescence, 0);
  const auto displayOnly = ReadCziChannels(Document(Channels("", DisplayChannel("G", "510"))).get());
  ASSERT_EQ(displayOnly.size(), 1u);
  // A channel known only from the display settings gets fluorescence 0, whereas an Information
  // channel without a contrast method gets 1, as Cy5 does in ChannelMerge.
  EXPECT_EQ(displayOnly[0], (CziChannelInfo{"G", -1, 0, 510.0f, -1.0f}));
}

TEST(CziMetadata, MetadataValues)
{
  struct Case {
    const char* duration;
    bool set;
    // The XML holds milliseconds and the image gets seconds: 45000 becomes 45.0. The two large
    // values sit on either side of the limit: 99999999 is still stored, as 99999.999, while
    // 100000000 leaves ScanTime unset.
    double seconds;
  } durations[] = {{"45000", true, 45.0}, {"100000000", false, 0.0}, {"99999999", true, 99999.999}};
  for (const Case& c : durations) {
    // Each duration gets a new image; with a shared one the ScanTime of an earlier case could hide
    // that the refused value was not stored.
    qixRawBufferImage image(1, 1, qixPixelFormatDefault);
    ReadCziMetadataValues(
        Document(std::string("<Information><Image><AcquisitionDuration>") + c.duration +
                 "</AcquisitionDuration></Image><Application><Name>ZEN</Name></Application></Information>"
                 "<HardwareSetting><Microscope><Manufacturer>Zeiss</Manufacturer></Microscope></HardwareSetting>"
                 "<DisplaySetting><Channels><Channel><Gamma>0.5</Gamma></Channel></Channels></DisplaySetting>")
            .get(),
        image);
    const qixVariant scanTime = image.GetMetadata(qixImageKeys::ScanTime);
    EXPECT_EQ(!scanTime.IsNull(), c.set) << c.duration;
    if (c.set) {
      EXPECT_DOUBLE_EQ(scanTime.GetDouble(), c.seconds);
    }
    // The stored default is the reciprocal of the display gamma: 1 / 0.5 = 2.0.
    EXPECT_DOUBLE_EQ(image.GetMetadata(qixImageKeys::DefaultGamma).GetDouble(), 2.0);
    EXPECT_EQ(image.GetMetadata(qixImageKeys::Creator).GetString(), "ZEN");
    EXPECT_EQ(image.GetMetadata(qixImageKeys::HardwareMake).GetString(), "Zeiss");
    EXPECT_TRUE(image.GetMetadata(qixImageKeys::HardwareSerial).IsNull());  // missing child: null
  }
}

TEST(CziMetadata, XmlPathHelpers)
{
  // The text has two top-level elements, A and E, so lookups from the document must also find a
  // root that is not the first. The node pointers below belong to this document.
  qixXmlDocument document;
  document.Parse("<A><B><C>1</C><C>2</C></B><B><D>x</D></B></A><E/>", true);
  const qixXmlNode* a = FindXmlDocumentPath(&document, {"A"});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetXmlChildValue(FindXmlNodeByPath(a, {"B"}), "C").GetString(), "1");
  // Only the first match of a step is followed: the second B is never reached.
  EXPECT_EQ(FindXmlNodeByPath(a, {"B", "D"}), nullptr);
  EXPECT_EQ(FindXmlDocumentPath(&document, {"A", "X"}), nullptr);
  EXPECT_NE(FindXmlDocumentPath(&document, {"E"}), nullptr);
  EXPECT_TRUE(GetXmlChildValue(a, "Missing").IsNull());
  // An element that exists without text gives an empty string, while a missing one gives null, so
  // callers can tell the two apart. The document itself serves as the parent node here.
  EXPECT_EQ(GetXmlChildValue(&document, "E").GetString(), "");
}

TEST(CziMetadata, LengthUnitKeys)
{
  const auto& units = LengthUnitFactors();
  // The two bytes are the micro sign in UTF-8, which must give the same factor as the plain letter
  // u. Factors lead to nanometres, so a micrometre is 1000 and the empty prefix, a metre, is 1e9.
  EXPECT_EQ(units.Get("\xC2\xB5"), 1000.0f);
  EXPECT_EQ(units.Get("u"), 1000.0f);
  EXPECT_EQ(units.Get("P"), 0.001f);
  EXPECT_EQ(units.Get(""), 1e9f);
  EXPECT_EQ(units.Get("Reference Frame"), 1.0f);
  // An unknown key reads as 0 and raises no error, so a caller has to check for 0 before it
  // multiplies by the factor.
  EXPECT_EQ(units.Get("km"), 0.0f);
}

TEST(CziMetadata, ScalePointRounded)
{
  // Halves round away from zero on both sides: 1.5 becomes 2 and -1.5 becomes -2.
  EXPECT_EQ(ScalePointRounded({1, -1}, 1.5), (qixPoint{2, -2}));
  EXPECT_EQ(ScalePointRounded({250, 125}, 4.0), (qixPoint{1000, 500}));
  // The product 4000000000 does not fit in 32 bits and is held at the largest int, 2147483647,
  // instead of wrapping to a negative coordinate.
  EXPECT_EQ(ScalePointRounded({2000000000, 0}, 2.0).x, 2147483647);
}

}  // namespace
