// The image adjustments as the documents and the conference exchange them:
// the "imagecontrols" and "customcontrols" elements, resets, comparison and
// the shared values.
#include "foundation/qixException.h"
#include "foundation/qixXmlDocument.h"
#include "viewer/render/qixvImageControlsState.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

qixXmlNode* Root(qixXmlDocument& doc) { return FindXmlElement(&doc, "root"); }

std::string Text(const qixXmlNode* node, const qixStringVector& path)
{
  return std::string(GetXmlValue(node, path, qixVariant("<missing>")).GetString(false));
}

// Parses "<root>...</root>" and reads it into the state.
bool Read(qixvImageControlsState& state, const std::string& inner)
{
  qixXmlDocument doc;
  doc.Parse("<root>" + inner + "</root>", true);
  return state.ReadXml(Root(doc));
}

TEST(ImageDocumentControls, ANewStateWritesItsDefaultsAndNoSubImages)
{
  qixvImageControlsState state;
  qixXmlDocument doc("root");
  state.WriteXml(Root(doc));
  const qixXmlNode* root = Root(doc);
  EXPECT_EQ(Text(root, {"imagecontrols", "gamma"}), "1.000000");
  EXPECT_EQ(Text(root, {"imagecontrols", "brightness"}), "0.000000");
  for (const char* key : {"contrast", "red", "green", "blue"})
    EXPECT_EQ(Text(root, {"imagecontrols", key}), "1.000000") << key;
  EXPECT_EQ(Text(root, {"imagecontrols", "sharpen"}), "0");
  EXPECT_EQ(Text(root, {"imagecontrols", "usecolorprofile"}), "1");
  EXPECT_EQ(FindXmlElement(root, "customcontrols"), nullptr);
}

TEST(ImageDocumentControls, SubImagesRoundTripInListOrder)
{
  qixvImageControlsState state;
  state.parameters.gamma = 1.8f;
  state.parameters.blue = 0.25f;
  state.SetSharpen(true);
  state.useColorProfile = false;
  state.AddSubImage("DAPI", 1.0f, 1.0f, 461.0f, 16, false);
  state.AddSubImage("", 1.0f, 1.0f, -1.0f, 8, false);
  state.AddSubImage("Cy5", 1.0f, 1.0f, 670.0f, 12, false);
  state.subImages[2].enabled = false;
  state.subImages[2].intensity = 0.5f;

  qixXmlDocument doc("root");
  state.WriteXml(Root(doc));
  const qixXmlNode* custom = FindXmlElement(Root(doc), "customcontrols");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(Text(custom, {"subimage0", "name"}), "DAPI");
  EXPECT_EQ(Text(custom, {"subimage1", "name"}), "");
  EXPECT_EQ(Text(custom, {"subimage2", "name"}), "Cy5");
  EXPECT_EQ(Text(custom, {"subimage2", "enabled"}), "0");
  EXPECT_EQ(Text(custom, {"subimage1", "defaultwavelength"}), "-1.000000");

  qixvImageControlsState back;
  const std::int32_t revision = back.revision;
  ASSERT_TRUE(back.ReadXml(Root(doc)));
  EXPECT_FALSE(back.Differs(state));
  EXPECT_FLOAT_EQ(back.parameters.gamma, 1.8f);
  EXPECT_FALSE(back.useColorProfile);
  ASSERT_EQ(back.GetSubImageCount(), 3);
  EXPECT_EQ(back.GetSubImageName(2), "Cy5");
  EXPECT_FALSE(back.SubImageHasWavelength(1));
  EXPECT_EQ(back.revision, revision + 1);
  EXPECT_TRUE(back.lutChanged);
}

TEST(ImageDocumentControls, DecimalCommasAndPointsBothRead)
{
  for (const char* text : {"1,500000", "1.500000", "1.5abc"}) {
    qixvImageControlsState state;
    ASSERT_TRUE(Read(state, std::string("<imagecontrols><gamma>") + text + "</gamma></imagecontrols>"));
    EXPECT_FLOAT_EQ(state.parameters.gamma, 1.5f) << text;
    EXPECT_FLOAT_EQ(state.parameters.contrast, 0.0f) << "missing reads as 0";
    EXPECT_FALSE(state.useColorProfile) << "missing flag reads false";
  }
}

TEST(ImageDocumentControls, WritesAndReadsBackUnderACommaLocale)
{
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  qixvImageControlsState state;
  state.parameters.gamma = 2.25f;
  qixXmlDocument doc("root");
  state.WriteXml(Root(doc));
  const std::string written = Text(Root(doc), {"imagecontrols", "gamma"});
  qixvImageControlsState back;
  back.ReadXml(Root(doc));
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(written, "2,250000");
  EXPECT_FLOAT_EQ(back.parameters.gamma, 2.25f);
}

struct IndexCase {
  const char* inner;
  int count;     // sub-images after reading
  int named;     // index of the record named "n", -1 for none
};

TEST(ImageDocumentControls, SubImageIndexesComeFromTheElementNames)
{
  const IndexCase cases[] = {
      {"<subimage7><name>n</name></subimage7>", 8, 7},
      {"<subimage><name>n</name></subimage>", 1, 0},
      {"<x><name>n</name></x>", 1, 0},
      {"<subimageA><name>n</name></subimageA>", 1, 0},
      {"<subimage100><name>n</name></subimage100>", 0, -1},
      {"<subimage-1><name>n</name></subimage-1>", 0, -1},
      {"", 0, -1},
  };
  for (const IndexCase& c : cases) {
    qixvImageControlsState state;
    state.AddSubImage("old", 1.0f, 1.0f, 0.0f, 8, false);
    EXPECT_TRUE(Read(state, std::string("<customcontrols>") + c.inner + "</customcontrols>")) << c.inner;
    ASSERT_EQ(state.GetSubImageCount(), c.count) << c.inner;
    for (int i = 0; i < c.count; ++i) {
      const qixLutSettings& s = state.subImages[static_cast<std::size_t>(i)];
      if (i == c.named) {
        EXPECT_EQ(s.name, "n");
        EXPECT_FALSE(s.enabled) << "missing flag";
      } else {
        EXPECT_TRUE(s.enabled) << "record default";
        EXPECT_EQ(s.high, 255);
        EXPECT_FLOAT_EQ(s.gamma, 1.0f);
      }
    }
  }
}

TEST(ImageDocumentControls, NeitherElementOnlyMarksTheStateChanged)
{
  qixvImageControlsState state;
  state.AddSubImage("kept", 1.0f, 1.0f, 0.0f, 8, false);
  state.lutChanged = false;
  const std::int32_t revision = state.revision;
  EXPECT_FALSE(Read(state, "<other/>"));
  EXPECT_TRUE(state.lutChanged);
  EXPECT_EQ(state.revision, revision);
  EXPECT_EQ(state.GetSubImageCount(), 1);
}

TEST(ImageDocumentControls, AnIndexBeyondThirtyTwoBitsIsARangeError)
{
  qixvImageControlsState state;
  try {
    Read(state, "<customcontrols><subimage1><name>a</name></subimage1><subimage99999999999/></customcontrols>");
    FAIL() << "no error";
  } catch (const qixException& e) {
    EXPECT_EQ(e.GetErrorCode(), 9);
  }
  ASSERT_EQ(state.GetSubImageCount(), 2) << "kept as far as read";
  EXPECT_EQ(state.GetSubImageName(1), "a");
}

TEST(ImageDocumentControls, SharedValuesMatchSubImagesByName)
{
  qixvImageControlsState mine, theirs;
  for (const char* n : {"[Brightfield]", "FITC", "Cy3"}) mine.AddSubImage(n, 1, 1, 500, 8, false);
  for (const char* n : {"Brightfield", "TRITC", "Cy3"}) theirs.AddSubImage(n, 1, 1, 500, 8, false);
  for (qixLutSettings& s : theirs.subImages) {
    s.intensity = 0.25f;
    s.enabled = false;
    s.wavelength = 600.0f;
  }
  theirs.parameters.gamma = 2.0f;
  theirs.parameters.red = 0.5f;
  theirs.parameters.inputBits = 12;
  theirs.sharpen = true;
  const std::int32_t revision = mine.revision;
  mine.lutChanged = false;
  mine.CopySharedValues(theirs);
  EXPECT_FLOAT_EQ(mine.parameters.gamma, 2.0f);
  EXPECT_FLOAT_EQ(mine.parameters.red, 0.5f);
  EXPECT_EQ(mine.parameters.inputBits, 8) << "not shared";
  EXPECT_TRUE(mine.sharpen);
  EXPECT_FLOAT_EQ(mine.subImages[0].intensity, 0.25f) << "brightfield under both spellings";
  EXPECT_FLOAT_EQ(mine.subImages[1].intensity, 1.0f) << "other names stay";
  EXPECT_TRUE(mine.subImages[1].enabled);
  EXPECT_FLOAT_EQ(mine.subImages[2].wavelength, 600.0f);
  EXPECT_EQ(mine.revision, revision);
  EXPECT_FALSE(mine.lutChanged);
}

TEST(ImageDocumentControls, DiffersLooksAtWhatChangesThePicture)
{
  qixvImageControlsState a;
  a.AddSubImage("x", 1, 1, 500, 8, false);
  auto check = [&](auto change, bool expected, const char* what) {
    qixvImageControlsState b(a);
    change(b);
    EXPECT_EQ(a.Differs(b), expected) << what;
  };
  check([](qixvImageControlsState&) {}, false, "copy");
  check([](qixvImageControlsState& b) { b.parameters.gamma = NAN; }, true, "NaN");
  check([](qixvImageControlsState& b) { b.parameters.defaultGamma = 3; }, false, "default");
  check([](qixvImageControlsState& b) { b.subImages[0].name = "y"; }, false, "name");
  check([](qixvImageControlsState& b) { b.subImages[0].gamma = 2; }, false, "sub-image gamma");
  check([](qixvImageControlsState& b) { b.subImages[0].wavelength = 1; }, true, "wavelength");
  check([](qixvImageControlsState& b) { b.subImages.clear(); }, true, "count");
  check([](qixvImageControlsState& b) { b.useColorProfile = false; }, true, "profile");
}

TEST(ImageDocumentControls, ResetsCountEveryChangeAndAlwaysTheLimits)
{
  qixvImageControlsState state;
  state.AddSubImage("x", 1.5f, 1.0f, 500.0f, 10, false);
  std::int32_t revision = state.revision;
  state.ResetSubImage(0, false, false);
  EXPECT_EQ(state.revision, revision) << "nothing to change";
  state.ResetSubImage(0, false, true);
  EXPECT_EQ(state.revision, revision + 1) << "limits count once";
  state.subImages[0].intensity = 3.0f;
  state.subImages[0].low = 5;
  revision = state.revision;
  state.ResetAllSubImages(true);
  EXPECT_EQ(state.revision, revision + 3) << "gamma to 1, value, limits";
  EXPECT_FLOAT_EQ(state.subImages[0].gamma, 1.0f);
  EXPECT_EQ(state.subImages[0].low, 0);
  EXPECT_EQ(state.subImages[0].high, 1023);
  EXPECT_FLOAT_EQ(state.GetValueByName("gamma"), 1.0f);
  state.GetValueByName("blue") = 0.5f;
  EXPECT_FLOAT_EQ(state.parameters.blue, 0.5f);
  EXPECT_THROW(state.GetValueByName("Gamma"), qixException);
}

}  // namespace
