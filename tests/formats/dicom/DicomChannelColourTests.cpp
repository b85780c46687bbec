// The colour each optical path of a DICOM series shows in: the names a
// file gives its paths, and the order in which wavelength, palette, name
// and the default colours of the other channels decide.
#include "formats/dicom/qixDicomChannelColours.h"

#include "foundation/qixColor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DicomChannelColour, NamesOfDyesAndColoursGiveTheirWavelength)
{
  const std::vector<std::pair<std::string, float>> cases = {
      {"Green", 510.0f},      {"Blue", 440.0f},     {"Red", 645.0f},         {"DAPI", 461.0f},
      {"dapi", 461.0f},       {"FITC", 519.0f},     {"Rhodamine", 576.0f},   {"TRITC", 576.0f},
      {"Hoechst 33342", 461.0f}, {"EGFP", 509.0f},  {"Cy5", 670.0f},         {"Texas Red", 615.0f},
      {"FITC (green)", 519.0f}, {"channel-red", 645.0f}, {"Yellow", 580.0f}, {"Cyan", 490.0f},
      // A name that only holds a colour word inside another word, or none.
      {"Redshift", 0.0f},     {"Bluegrass", 0.0f},  {"", 0.0f},              {"0", 0.0f},
      {"Brightfield", 0.0f},
  };
  for (const auto& [name, nanometres] : cases) EXPECT_EQ(DicomChannelNameWavelength(name), nanometres) << name;
}

TEST(DicomChannelColour, WavelengthThenPaletteThenNameThenAColourOfItsOwn)
{
  struct Case {
    const char* what;
    std::vector<qixDicomChannelHints> channels;
    std::vector<float> wavelengths;
  };
  const std::vector<Case> cases = {
      {"the file's wavelength wins", {{520.0f, 440.0f, "Blue", "0", false}}, {520.0f}},
      {"then the palette", {{0.0f, 440.0f, "Green", "0", false}}, {440.0f}},
      {"then the description", {{0.0f, 0.0f, "Green", "0", false}}, {510.0f}},
      {"then the identifier", {{0.0f, 0.0f, "", "DAPI", false}}, {461.0f}},
      {"the wg26 sample's names",
       {{0.0f, 0.0f, "Green", "0", false}, {0.0f, 0.0f, "Blue", "1", false}, {0.0f, 0.0f, "Red", "2", false}},
       {510.0f, 440.0f, 645.0f}},
      // Unnamed channels take colours the named ones leave free.
      {"defaults avoid the named colours",
       {{0.0f, 0.0f, "Blue", "0", false}, {0.0f, 0.0f, "", "1", false}, {0.0f, 0.0f, "", "2", false}},
       {440.0f, 510.0f, 645.0f}},
      {"near colours count as taken",
       {{0.0f, 0.0f, "DAPI", "", false}, {0.0f, 0.0f, "", "", false}}, {461.0f, 510.0f}},
      {"colour samples keep their own", {{0.0f, 0.0f, "", "1", true}, {0.0f, 0.0f, "", "2", false}}, {0.0f, 440.0f}},
      {"beyond six they repeat",
       {{}, {}, {}, {}, {}, {}, {}, {}},
       {440.0f, 510.0f, 645.0f, 580.0f, 490.0f, 380.0f, 440.0f, 510.0f}},
  };
  for (const Case& c : cases) EXPECT_EQ(DicomChannelWavelengths(c.channels), c.wavelengths) << c.what;

  // Three unnamed grey channels show three different colours.
  const std::vector<float> three = DicomChannelWavelengths({{}, {}, {}});
  std::set<std::string> colours;
  for (const float w : three) colours.insert(qixColor::FromWavelength(w).GetHexString());
  EXPECT_EQ(colours.size(), 3u);
}

}  // namespace
