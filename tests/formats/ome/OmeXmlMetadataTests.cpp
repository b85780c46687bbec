// The OME-XML reader's tables: units, colours, channel counts, names,
// vendors and ranges as one table of documents and expected answers, and
// one case per failure.
#include "formats/ome/qixOmeXmlMetadata.h"
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using tifftest::Thrown;

namespace {

// Root start tag, left open: Doc and the failure rows append the closing tag themselves, and the
// MalformedXml row gets its error by leaving it out. The default namespace applies to the elements
// inside it.
const char* const kOpen = "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">";

// A document of one Image whose Pixels carry the attributes and children.
std::string Doc(const std::string& pixelsAttributes, const std::string& pixelsChildren,
                const std::string& imageChildren = "", const std::string& head = "", const std::string& tail = "")
{
  // The order matters to the callers: head lands before the Image (instruments), imageChildren
  // before the Pixels (references to them), tail behind the Image (structured annotations).
  return std::string(kOpen) + head + "<Image ID=\"Image:0\">" + imageChildren + "<Pixels " + pixelsAttributes +
         ">" + pixelsChildren + "</Pixels></Image>" + tail + "</OME>";
}

std::string Channel(const std::string& attributes = "")
{
  // Without attributes this gives an element with no name, ID, colour or wavelength, which is what
  // the fallback rows need.
  return "<Channel " + attributes + "/>";
}

// The document parsed, the image and the first channel selected.
struct Reader {
  qixOmeXmlMetadata xml;
  // Passing false for selectChannel leaves the reader in front of the first channel, for tests
  // that walk the channels themselves.
  explicit Reader(const std::string& text, bool selectChannel = true)
  {
    // The three calls depend on each other: NextImage looks in the parsed document and NextChannel
    // in the selected image. A missing element throws, so a broken document ends the test here and
    // not in a later getter.
    xml.Parse(text);
    xml.NextImage();
    if (selectChannel)
      xml.NextChannel();
  }
};

// One row of the value table. All answers go through double so that integer and floating-point
// getters share one comparison; a 32-bit integer fits a double exactly.
struct ValueCase {
  // Becomes the suffix of the test name, so it has to be unique in the table and made of letters
  // and digits.
  const char* name;
  std::string document;
  // Called after Reader has selected the first image and its first channel, so a row needs no
  // navigation of its own.
  std::function<double(qixOmeXmlMetadata&)> ask;
  double expected;
};

std::string PixelsX(const std::string& value, const std::string& unit)
{
  // An empty unit leaves the unit attribute out altogether, because the default unit applies to an
  // absent attribute; an empty unit string is an error of its own in the failure table.
  return Doc("SizeC=\"1\" SizeZ=\"1\" PhysicalSizeX=\"" + value + "\"" +
                 (unit.empty() ? std::string() : " PhysicalSizeXUnit=\"" + unit + "\""),
             Channel());
}

double PhysicalX(qixOmeXmlMetadata& xml)
{
  // The getter fills both axes in nanometres, but the rows set PhysicalSizeX alone, so y is only
  // there to satisfy the signature.
  std::int32_t x = 0, y = 0;
  xml.GetPhysicalPixelSize(x, y);
  return x;
}

double Wavelength(qixOmeXmlMetadata& xml)
{
  return xml.GetChannelWavelength();
}

double Exposure(qixOmeXmlMetadata& xml)
{
  // The answer is in microseconds: 0.02 s is expected as 20000 and 5 ms as 5000.
  return xml.GetChannelExposureTime();
}

double ChannelCount(qixOmeXmlMetadata& xml)
{
  return xml.GetChannelCount();
}

double RedWavelength()
{
  // The expectation comes from the library's own colour conversion, so the row checks how the
  // Color attribute is unpacked, not the conversion. It is rounded because the reader is expected
  // to answer in whole nanometres.
  return std::round(WavelengthFromColor(1.0f, 0.0f, 0.0f));
}

class OmeXmlValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OmeXmlValues, AnswersAsTheTablesSay)
{
  const ValueCase& c = GetParam();
  // A fresh reader for each row, so no selected image or channel carries over from one row to the
  // next.
  Reader r(c.document);
  EXPECT_DOUBLE_EQ(c.ask(r.xml), c.expected);
}

// Lengths are expected in whole nanometres: 0.5 um gives 500, and 0.5 nm is rounded up to 1. The
// micro sign and the letter u are both prefixes, but the Greek letter mu is a different character
// and gives 0, as the unit pixel does. Color is a signed 32-bit number holding red, green, blue
// and alpha from the top byte down: -16776961 is 0xFF0000FF, opaque red, and -1 is white, which
// has no wavelength. SizeC counts samples, so three samples in one Channel element still make one
// channel.
INSTANTIATE_TEST_SUITE_P(
    Tables, OmeXmlValues,
    ::testing::Values(
        // Units: lengths default to micrometres.
        ValueCase{"MicroSign", PixelsX("0.5", "\xC2\xB5m"), PhysicalX, 500},
        ValueCase{"MicroLetterU", PixelsX("0.5", "um"), PhysicalX, 500},
        ValueCase{"Nanometre", PixelsX("0.5", "nm"), PhysicalX, 1},
        ValueCase{"Millimetre", PixelsX("0.5", "mm"), PhysicalX, 500000},
        ValueCase{"Metre", PixelsX("0.5", "m"), PhysicalX, 500000000},
        ValueCase{"ReferenceFrame", PixelsX("0.5", "reference frame"), PhysicalX, 1},
        ValueCase{"Pixel", PixelsX("0.5", "pixel"), PhysicalX, 0},
        ValueCase{"GreekMu", PixelsX("0.5", "\xCE\xBCm"), PhysicalX, 0},
        ValueCase{"NoUnit", PixelsX("0.25", ""), PhysicalX, 250},
        ValueCase{"Absent", Doc("SizeC=\"1\"", Channel()), PhysicalX, 0},
        // Times default to seconds.
        ValueCase{"ExposureSeconds",
                  Doc("SizeC=\"1\"", Channel() + "<Plane TheC=\"0\" ExposureTime=\"0.02\"/>"), Exposure, 20000},
        ValueCase{"ExposureMilliseconds",
                  Doc("SizeC=\"1\"", Channel() + "<Plane TheC=\"0\" ExposureTime=\"5\" ExposureTimeUnit=\"ms\"/>"),
                  Exposure, 5000},
        ValueCase{"ExposureOfAnotherChannel",
                  Doc("SizeC=\"1\"", Channel() + "<Plane TheC=\"1\" ExposureTime=\"5\"/>"), Exposure, 0},
        // Wavelengths: the emission wavelength, else the colour.
        ValueCase{"EmissionWithoutUnitIsNanometres", Doc("SizeC=\"1\"", Channel("EmissionWavelength=\"520\"")),
                  Wavelength, 520},
        ValueCase{"EmissionInMicrometres",
                  Doc("SizeC=\"1\"", Channel("EmissionWavelength=\"0.52\" EmissionWavelengthUnit=\"um\"")),
                  Wavelength, 520},
        ValueCase{"EmissionInNanometres",
                  Doc("SizeC=\"1\"", Channel("EmissionWavelength=\"610\" EmissionWavelengthUnit=\"nm\"")),
                  Wavelength, 610},
        ValueCase{"OpaqueRed", Doc("SizeC=\"1\"", Channel("Color=\"-16776961\"")), Wavelength, RedWavelength()},
        ValueCase{"White", Doc("SizeC=\"1\"", Channel("Color=\"-1\"")), Wavelength, 0},
        ValueCase{"NoColour", Doc("SizeC=\"1\"", Channel()), Wavelength, 0},
        // Channel counts: one Channel element is one (RGB) channel.
        ValueCase{"OneRgbChannel", Doc("SizeC=\"3\"", Channel("SamplesPerPixel=\"3\"")), ChannelCount, 1},
        ValueCase{"TwoChannels", Doc("SizeC=\"2\"", Channel() + Channel()), ChannelCount, 2}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(OmeXmlMetadata, TimePointsStandForLayersOnlyWithOnePlane)
{
  // With one Z plane and five time points the layers are the time points, so FirstT=4 is the
  // layer. FirstZ=9 would be out of range for SizeZ=1 and must be ignored.
  Reader fiveT(Doc("SizeC=\"1\" SizeZ=\"1\" SizeT=\"5\"",
                   Channel() + "<TiffData FirstT=\"4\" FirstZ=\"9\"/>"));
  EXPECT_EQ(fiveT.xml.GetLayerCount(), 5);
  // The layer can only be asked for once a TiffData element is selected, hence the assertion
  // before the getter.
  ASSERT_TRUE(fiveT.xml.NextTiffData());
  EXPECT_EQ(fiveT.xml.GetTiffDataLayer(), 4);

  // With a single time point Z counts again: the layer is FirstZ=0, and FirstT=3 plays no part.
  Reader oneT(Doc("SizeC=\"1\" SizeZ=\"1\" SizeT=\"1\"", Channel() + "<TiffData FirstT=\"3\" FirstZ=\"0\"/>"));
  EXPECT_EQ(oneT.xml.GetLayerCount(), 1);
  ASSERT_TRUE(oneT.xml.NextTiffData());
  EXPECT_EQ(oneT.xml.GetTiffDataLayer(), 0);
  // Running off the end after at least one element answers false; only an image with no TiffData
  // at all throws, as the NoTiffData row shows.
  EXPECT_FALSE(oneT.xml.NextTiffData());
}

TEST(OmeXmlMetadata, ChannelNamesFallBackToIdThenNumber)
{
  // The channels carry name and ID, ID only, and twice nothing. Channel selection is switched off,
  // since otherwise the loop below would begin at the second channel.
  Reader r(Doc("SizeC=\"4\"", Channel("Name=\"DAPI\" ID=\"Channel:0:0\"") + Channel("ID=\"Channel:0:1\"") +
                                  Channel() + Channel()),
           false);
  std::vector<std::string> names;
  while (r.xml.NextChannel())
    names.push_back(r.xml.GetChannelName());
  // The number is the one-based position among all channels, so the first unnamed one is Channel 3
  // and not Channel 1.
  EXPECT_EQ(names, (std::vector<std::string>{"DAPI", "Channel:0:1", "Channel 3", "Channel 4"}));
}

TEST(OmeXmlMetadata, FluorescenceFromIlluminationOrColour)
{
  // The illumination type is matched without regard to case. With no type given the colour
  // decides: 65535 is 0x0000FFFF, opaque blue, and counts as fluorescence, while 0 and a missing
  // colour do not.
  const std::pair<std::string, bool> cases[] = {
      {"IlluminationType=\"Epifluorescence\"", true},
      {"IlluminationType=\"FLUORESCENCE\"", true},
      {"IlluminationType=\"Transmitted\"", false},
      {"Color=\"65535\"", true},
      {"Color=\"0\"", false},
      {"", false},
  };
  for (const auto& [attributes, fluorescent] : cases) {
    Reader r(Doc("SizeC=\"1\"", Channel(attributes)));
    EXPECT_EQ(r.xml.IsFluorescenceChannel(), fluorescent) << attributes;
  }
}

TEST(OmeXmlMetadata, MagnificationByInstrumentAndObjective)
{
  // Both instruments use the objective ID O:1 on purpose, so that only the InstrumentRef can tell
  // 10 from 40.
  const std::string two =
      "<Instrument ID=\"I:0\"><Objective ID=\"O:1\" NominalMagnification=\"10\"/></Instrument>"
      "<Instrument ID=\"I:1\"><Objective ID=\"O:1\" NominalMagnification=\"40\"/></Instrument>";
  const std::string one = "<Instrument ID=\"I:0\"><Objective ID=\"O:1\" NominalMagnification=\"63\"/></Instrument>";
  const std::string both = "<InstrumentRef ID=\"I:1\"/><ObjectiveSettings ID=\"O:1\"/>";
  const std::string objectiveOnly = "<ObjectiveSettings ID=\"O:1\"/>";
  // A missing InstrumentRef is tolerated only when there is a single instrument: the same settings
  // give 0 with two instruments and 63 with one. An unknown objective ID, or no objective settings
  // at all, also gives 0 and no exception.
  const struct {
    std::string head, imageChildren;
    float expected;
  } cases[] = {
      {two, both, 40.0f},
      {two, objectiveOnly, 0.0f},
      {one, objectiveOnly, 63.0f},
      {one, "<InstrumentRef ID=\"I:0\"/><ObjectiveSettings ID=\"O:2\"/>", 0.0f},
      {one, "", 0.0f},
  };
  for (const auto& c : cases) {
    Reader r(Doc("SizeC=\"1\"", Channel(), c.imageChildren, c.head));
    EXPECT_FLOAT_EQ(r.xml.GetMagnification(), c.expected) << c.head << c.imageChildren;
  }
}

TEST(OmeXmlMetadata, ScannerVendorFromStoredOriginalMetadata)
{
  // The key is the same in each annotation, so the text of the value alone decides the vendor.
  const auto annotation = [](const std::string& text) {
    return "<XMLAnnotation><Value><OriginalMetadata><Key>k</Key><Value>" + text +
           "</Value></OriginalMetadata></Value></XMLAnnotation>";
  };
  // The first row puts an annotation without original metadata in front, so the search must go on
  // past it. Its upper-case text must be recognised too. An unlisted vendor and a document without
  // annotations both answer 0.
  const struct {
    std::string tail;
    int vendor;
  } cases[] = {
      {"<StructuredAnnotations><XMLAnnotation><Value/></XMLAnnotation>" + annotation("PERKINELMER Vectra") +
           "</StructuredAnnotations>",
       3},
      {"<StructuredAnnotations>" + annotation("Leica SCN400") + "</StructuredAnnotations>", 2},
      {"<StructuredAnnotations>" + annotation("Zeiss") + "</StructuredAnnotations>", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    Reader r(Doc("SizeC=\"1\"", Channel(), "", "", c.tail));
    EXPECT_EQ(r.xml.GetScannerVendor(), c.vendor) << c.tail;
  }
}

TEST(OmeXmlMetadata, FirstPlanePositionInNanometres)
{
  // X has no unit and defaults to micrometres, so 1.5 becomes 1500 nm; Y is -2 mm, which becomes
  // -2000000 nm. This shows that each axis uses its own unit and that the sign survives.
  Reader with(Doc("SizeC=\"1\"", Channel() + "<Plane PositionX=\"1.5\" PositionY=\"-2\" PositionYUnit=\"mm\"/>"));
  EXPECT_TRUE(with.xml.HasPlanePositions());
  std::int32_t x = 0, y = 0;
  with.xml.GetPlanePosition(x, y);
  EXPECT_EQ(x, 1500);
  EXPECT_EQ(y, -2000000);
  // A position counts only when both coordinates are present; X alone is treated like none.
  Reader half(Doc("SizeC=\"1\"", Channel() + "<Plane PositionX=\"1.5\"/>"));
  EXPECT_FALSE(half.xml.HasPlanePositions());
  Reader none(Doc("SizeC=\"1\"", Channel()));
  EXPECT_FALSE(none.xml.HasPlanePositions());
}

struct FailureCase {
  const char* name;
  std::string document;
  // Runs after Parse has succeeded. It is empty in rows where Parse itself must throw.
  std::function<void(qixOmeXmlMetadata&)> act;
  int code;
  // A fragment to be found in the message. An empty string is found in any message, so the
  // MalformedXml row checks the code alone.
  const char* text;
};

class OmeXmlFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OmeXmlFailures, RefuseWithCodeAndText)
{
  const FailureCase& c = GetParam();
  // Parse and act run inside the same guarded call, so a row can fail in either. Reader is not
  // used, because its constructor already selects an image and a channel and would throw before
  // act is reached.
  const auto [code, message] = Thrown([&] {
    qixOmeXmlMetadata xml;
    xml.Parse(c.document);
    c.act(xml);
  });
  EXPECT_EQ(code, c.code);
  EXPECT_NE(message.find(c.text), std::string::npos) << message;
}

void FirstImage(qixOmeXmlMetadata& xml)
{
  // Fails for a missing Image as well as for an Image without Pixels, which is why two rows share
  // it.
  xml.NextImage();
}

// Missing elements and unrepresentable lengths report 1037, empty dimensions 1028, a missing
// selection or empty unit 8, and indices outside the image 14. Indices are zero-based, so FirstC=2
// is already too large for SizeC=2. SizeC=0 fails even with two Channel elements present. In the
// unit rows the document only has to parse. The length row asks for 5 m, or 5000000000 nm, which
// exceeds the 32-bit maximum of 2147483647; the 0.5 m of the value table still fits.
INSTANTIATE_TEST_SUITE_P(
    Table, OmeXmlFailures,
    ::testing::Values(
        FailureCase{"NoOme", "<Other/>", [](qixOmeXmlMetadata&) {}, 1037, "OME tag not found"},
        FailureCase{"NoImage", std::string(kOpen) + "</OME>", FirstImage, 1037, "OME Image tag not found"},
        FailureCase{"NoPixels", std::string(kOpen) + "<Image/></OME>", FirstImage, 1037, "OME Pixels tag not found"},
        FailureCase{"NoChannel", Doc("SizeC=\"1\"", ""),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.NextChannel(); }, 1037, "OME Channel tag not found"},
        FailureCase{"NoTiffData", Doc("SizeC=\"1\"", Channel()),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.NextTiffData(); }, 1037,
                    "OME Tiff Data tag not found"},
        FailureCase{"ChannelCountWithoutChannel", Doc("SizeC=\"1\"", ""),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.GetChannelCount(); }, 1028,
                    "image does not contain any channels"},
        FailureCase{"ChannelCountZero", Doc("SizeC=\"0\"", Channel() + Channel()),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.GetChannelCount(); }, 1028,
                    "image does not contain any channels"},
        FailureCase{"LayerCountZero", Doc("SizeC=\"1\" SizeZ=\"0\"", Channel()),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.GetLayerCount(); }, 1028,
                    "image does not contain any Z-layers"},
        FailureCase{"TiffDataNotSet", Doc("SizeC=\"1\" SizeZ=\"1\"", Channel()),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.GetTiffDataChannel(); }, 8, "TIFF data not set"},
        FailureCase{"ChannelOutOfRange",
                    Doc("SizeC=\"2\" SizeZ=\"1\"", Channel() + Channel() + "<TiffData FirstC=\"2\"/>"),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.NextTiffData(); x.GetTiffDataChannel(); }, 14,
                    "channel out of range"},
        FailureCase{"LayerOutOfRange", Doc("SizeC=\"1\" SizeZ=\"3\"", Channel() + "<TiffData FirstZ=\"-1\"/>"),
                    [](qixOmeXmlMetadata& x) { x.NextImage(); x.NextTiffData(); x.GetTiffDataLayer(); }, 14,
                    "z-layer out of range"},
        FailureCase{"EmptyUnit", Doc("SizeC=\"1\"", Channel()),
                    [](qixOmeXmlMetadata&) { GetOmeUnitFactor("", ""); }, 8, "empty unit string"},
        FailureCase{"StripEmpty", Doc("SizeC=\"1\"", Channel()), [](qixOmeXmlMetadata&) { StripUnitSymbol(""); }, 8,
                    "empty unit string"},
        FailureCase{"LengthBeyond32Bits", Doc("SizeC=\"1\" PhysicalSizeX=\"5\" PhysicalSizeXUnit=\"m\"", Channel()),
                    [](qixOmeXmlMetadata& x) {
                      std::int32_t a = 0, b = 0;
                      x.NextImage();
                      x.GetPhysicalPixelSize(a, b);
                    },
                    1037, "OME length out of range: PhysicalSizeX"},
        FailureCase{"MalformedXml", std::string(kOpen) + "<Image>", [](qixOmeXmlMetadata&) {}, kXmlErrorCode, ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(OmeXmlMetadata, UnitFactorsPrefixThenWholeText)
{
  // Factors lead to billionths of the base unit, so a second gives 1e9 and a microsecond 1000. The
  // second argument is the unit that applies when the first is empty.
  EXPECT_FLOAT_EQ(GetOmeUnitFactor("s", ""), 1e9f);
  EXPECT_FLOAT_EQ(GetOmeUnitFactor("us", ""), 1000.0f);
  EXPECT_FLOAT_EQ(GetOmeUnitFactor("", "ms"), 1e6f);
  EXPECT_FLOAT_EQ(GetOmeUnitFactor("pm", ""), 0.001f);
  // An unknown unit has the factor 0 and does not throw.
  EXPECT_FLOAT_EQ(GetOmeUnitFactor("in", ""), 0.0f);
  // Only the final symbol m is cut off; both bytes of the micro sign must remain.
  EXPECT_EQ(StripUnitSymbol("\xC2\xB5m"), "\xC2\xB5");
}

}  // namespace
