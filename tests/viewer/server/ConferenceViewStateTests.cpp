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
