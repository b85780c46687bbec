// The view record of a conference image: its XML form both ways and what
// counts as a change.
#include "viewer/server/qixvConferenceViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

qixXmlDocument ParseViewXml(const std::string& text)
{
  qixXmlDocument document;
  document.Parse(text, true);
  return document;
}

qixvConferenceViewState Received(const std::string& inner)
{
  const qixXmlDocument document = ParseViewXml("<image.5>" + inner + "</image.5>");
  qixvConferenceViewState state;
  state.ReadXml(FindXmlElement(&document, "image.5"));
  return state;
}

}  // namespace

TEST(ConferenceViewState, ReadFoldsAnglesAndTakesAnyJump)
{
  struct Case {
    const char* angle;
    float expected;
  };
  for (const Case c : {Case{"-90", 270.0f}, Case{"720", 0.0f}, Case{"45.5", 45.5f}, Case{"-360", 0.0f}}) {
    const qixvConferenceViewState state =
        Received(std::string("<position><X>1.5</X><y>-2</y><angle>") + c.angle + "</angle><jump>0</jump></position>");
    EXPECT_FLOAT_EQ(state.GetPosition().angle, c.expected) << c.angle;
    EXPECT_FLOAT_EQ(state.GetPosition().x, 1.5f) << "names compare without case";
    EXPECT_TRUE(state.IsJump()) << "\"jump\" with \"0\" still jumps";
    EXPECT_FALSE(state.HasZ()) << "no \"z\" child";
    EXPECT_TRUE(state.IsPositionChanged());
  }
  const qixvConferenceViewState withZ =
      Received("<position><z>7</z><mirrored>1</mirrored></position><updatedby>p-2</updatedby>");
  EXPECT_TRUE(withZ.HasZ());
  EXPECT_EQ(withZ.GetPosition().z, 7);
  EXPECT_EQ(withZ.GetPosition().mirror, 1);
  EXPECT_FALSE(withZ.IsJump());
  EXPECT_EQ(withZ.GetUpdatedBy(), "p-2");
  EXPECT_FALSE(withZ.AreImageControlsChanged());

  const qixvConferenceViewState controlsOnly = Received("<imagecontrols><gamma>2</gamma></imagecontrols>");
  EXPECT_FALSE(controlsOnly.IsPositionChanged());
  EXPECT_TRUE(controlsOnly.AreImageControlsChanged());
  EXPECT_FLOAT_EQ(controlsOnly.GetImageControls().parameters.gamma, 2.0f);
}

TEST(ConferenceViewState, WritesOnlyChangedPartsAndClearsTheirFlags)
{
  qixvConferenceViewState state;
  qixXmlDocument document("streams");
  qixXmlNode* streams = FindXmlElement(&document, "streams");
  state.WriteXml(streams, "5");
  EXPECT_EQ(PrintXmlNode(FindXmlElement(streams, "image.5")), "<image.5/>\n");

  qixPosition position(10.0f, -20.0f, 0.5f, 90.0f);
  position.z = 3;
  state.SetPosition(position, true);
  state.SetJump(true);
  qixvImageControlsState controls;
  controls.parameters.gamma = 2.5f;
  EXPECT_TRUE(state.SetImageControls(controls, true));
  ASSERT_TRUE(state.HasChanges());
  qixXmlNode* image = state.WriteXml(streams, "6");
  EXPECT_FALSE(state.HasChanges());
  EXPECT_FALSE(state.IsJump());
  const qixXmlNode* written = FindXmlElement(image, "position");
  ASSERT_NE(written, nullptr);
  std::string names;
  for (const qixXmlNode* child = FindXmlElement(written, ""); child; child = FindXmlNextSibling(child, ""))
    names += std::string(child->name(), child->name_size()) + "=" + std::string(child->value(), child->value_size()) + ";";
  EXPECT_EQ(names, "x=10.000000;y=-20.000000;angle=90.000000;elevation=0.000000;scale=0.500000;mirrored=0;z=3;jump=1;");
  EXPECT_NE(FindXmlElement(image, "imagecontrols"), nullptr);
  EXPECT_EQ(FindXmlElement(image, "updatedby"), nullptr) << "the sender never names itself";

  // Without a focal plane and without the jump: neither is written.
  state.SetPosition(qixPosition(11.0f, -20.0f, 0.5f, 90.0f), false);
  image = state.WriteXml(streams, "7");
  EXPECT_EQ(FindXmlNode(image, {"position", "z"}), nullptr);
  EXPECT_EQ(FindXmlNode(image, {"position", "jump"}), nullptr);
  EXPECT_EQ(FindXmlElement(image, "imagecontrols"), nullptr);
}

TEST(ConferenceViewState, EqualPositionsAndControlsAreNoChangeButNaNAlwaysIs)
{
  qixvConferenceViewState state;
  qixPosition position(1.0f, 2.0f, 3.0f, 4.0f);
  state.SetPosition(position, true);
  state.ClearChanges();
  state.SetPosition(position, true);
  EXPECT_FALSE(state.IsPositionChanged());

  position.x = std::numeric_limits<float>::quiet_NaN();
  state.SetPosition(position, true);
  EXPECT_TRUE(state.IsPositionChanged());
  state.ClearChanges();
  state.SetPosition(position, true);
  EXPECT_TRUE(state.IsPositionChanged()) << "a NaN never equals the stored NaN";

  qixvImageControlsState controls;
  EXPECT_FALSE(state.SetImageControls(controls, true)) << "the defaults do not differ";
  controls.parameters.brightness = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(state.SetImageControls(controls, false));
  EXPECT_FALSE(state.AreImageControlsChanged()) << "taken without the mark";
}

// A received position with a value no view can take is refused whole: the
// result names the child and its text, and the stored position, its flags
// and "has z" stay as the last good one left them.
TEST(ConferenceViewState, APositionNoViewCanTakeIsRefusedWhole)
{
  struct Case {
    const char* child;
    const char* refused;
  };
  const Case cases[] = {
      {"<x>1e309</x>", "x = 1e309"},        {"<y>-1e309</y>", "y = -1e309"},   {"<X>nan</X>", "X = nan"},
      {"<y>-nan</y>", "y = -nan"},          {"<x>inf</x>", "x = inf"},         {"<x>1e39</x>", "x = 1e39"},
      {"<scale>0</scale>", "scale = 0"},    {"<scale>-2</scale>", "scale = -2"}, {"<scale>nan</scale>", "scale = nan"},
      {"<angle>1e309</angle>", "angle = 1e309"}, {"<angle>inf</angle>", "angle = inf"},
      {"<elevation>1e309</elevation>", "elevation = 1e309"}, {"<z>99999999999</z>", "z = 99999999999"},
  };
  for (const Case& c : cases) {
    const qixXmlDocument good = ParseViewXml(
        "<image.5><position><x>5</x><y>6</y><scale>2</scale><angle>30</angle><elevation>1</elevation><z>3</z>"
        "</position></image.5>");
    qixvConferenceViewState state;
    EXPECT_EQ(state.ReadXml(FindXmlElement(&good, "image.5")), "");
    state.ClearChanges();
    const qixXmlDocument bad = ParseViewXml(std::string("<image.5><position><x>7</x><scale>3</scale>") + c.child +
                                            "<jump/></position><updatedby>p-2</updatedby></image.5>");
    EXPECT_EQ(state.ReadXml(FindXmlElement(&bad, "image.5")), c.refused);
    const qixPosition p = state.GetPosition();
    EXPECT_TRUE(p.x == 5.0f && p.y == 6.0f && p.scale == 2.0f && p.angle == 30.0f && p.elevation == 1.0f && p.z == 3)
        << c.child << ": " << p.x << "," << p.y << " scale " << p.scale << " angle " << p.angle;
    EXPECT_FALSE(state.IsPositionChanged()) << c.child;
    EXPECT_FALSE(state.IsJump()) << c.child;
    EXPECT_TRUE(state.HasZ()) << c.child;
    EXPECT_EQ(state.GetUpdatedBy(), "p-2");
  }
  // Adjustments with a value no view can take are refused whole, beside a
  // good position.
  const struct {
    const char* controls;
    const char* refused;
  } controlCases[] = {
      {"<imagecontrols><gamma>1e309</gamma><red>2</red></imagecontrols>", "gamma = 1e309"},
      {"<imagecontrols><red>2</red><contrast>nan</contrast></imagecontrols>", "contrast = nan"},
      {"<customcontrols><subimage0><value>inf</value></subimage0></customcontrols>", "value = inf"},
      {"<customcontrols><subimage99999999999/></customcontrols>", "customcontrols = subimage99999999999"},
  };
  for (const auto& c : controlCases) {
    const qixXmlDocument document =
        ParseViewXml(std::string("<image.5><position><x>8</x><scale>2</scale></position>") + c.controls + "</image.5>");
    qixvConferenceViewState state;
    EXPECT_EQ(state.ReadXml(FindXmlElement(&document, "image.5")), c.refused);
    EXPECT_TRUE(state.IsPositionChanged()) << c.controls;
    EXPECT_EQ(state.GetPosition().x, 8.0f);
    EXPECT_FALSE(state.AreImageControlsChanged()) << c.controls;
    EXPECT_FALSE(state.GetImageControls().Differs(qixvImageControlsState())) << c.controls;
  }

  // A long text is named by its start.
  const qixXmlDocument longText = ParseViewXml("<image.5><position><x>" + std::string(60, '9') + "</x></position></image.5>");
  qixvConferenceViewState cut;
  EXPECT_EQ(cut.ReadXml(FindXmlElement(&longText, "image.5")), "x = " + std::string(40, '9') + "...");

  // Numbers in every written form still read.
  const qixXmlDocument signs = ParseViewXml("<image.5><position><x>-.5</x><y>+2</y><scale>,25</scale></position></image.5>");
  qixvConferenceViewState state;
  EXPECT_EQ(state.ReadXml(FindXmlElement(&signs, "image.5")), "");
  EXPECT_EQ(state.GetPosition().x, -0.5f);
  EXPECT_EQ(state.GetPosition().y, 2.0f);
  EXPECT_EQ(state.GetPosition().scale, 0.25f);
}
