// The logo container follows the tab strip or the toolbar as the two bars
// slide in and out.
#include "rocket/Core/ElementDocument.h"
#include "rocket/Core/style/Property.h"
#include "tests/viewer/gui/DialogTestSupport.h"
#include "viewer/gui/qixvLogoPlacement.h"

#include <gtest/gtest.h>

namespace {

// Checks which of two sliding bars the logo is placed by, with simple bars whose flag, step and
// anchor are set by hand. Update reads both bars, picks one and takes over its anchor. The choice
// is remembered between calls, so the order of Set and Update within a test matters. Steps run
// from 0, fully out, to 8, fully in.
class Bar final : public qixvLogoBar {
 public:
  bool IsToBeShown() const override { return shown; }
  std::int32_t GetSlideStep() const override { return step; }
  Anchor GetLogoAnchor() const override { return anchor; }
  void Set(bool toBeShown, std::int32_t slideStep, Anchor at)
  {
    shown = toBeShown;
    step = slideStep;
    anchor = at;
  }
  bool shown = true;
  std::int32_t step = 8;
  Anchor anchor;
};

class LogoPlacementTest : public ::testing::Test {
 protected:
  // No logo element is attached, so these tests look only at the choice and the anchor. Both bars
  // begin shown at step 8.
  LogoPlacementTest() { placer.Attach(nullptr, &tabs, &tools); }
  Bar tabs, tools;
  qixvLogoPlacer placer;
};

TEST_F(LogoPlacementTest, BarStatesComeFromFlagAndStep)
{
  using State = qixvLogoPlacer::BarState;
  // The flag gives the direction and the step tells whether the end is reached: step 8 is Shown
  // with the flag set but still Disappearing without it, and step 0 is Appearing or Hidden.
  const struct {
    bool shown;
    int step;
    State state;
  } cases[] = {{true, 8, State::Shown},         {true, 0, State::Appearing},     {true, 7, State::Appearing},
               {false, 8, State::Disappearing}, {false, 1, State::Disappearing}, {false, 0, State::Hidden}};
  for (const auto& c : cases) {
    tabs.Set(c.shown, c.step, {});
    EXPECT_EQ(qixvLogoPlacer::StateOf(tabs), c.state) << c.shown << " " << c.step;
  }
}

TEST_F(LogoPlacementTest, BothShownFollowsTheTabStripAtTheCorner)
{
  placer.Update();
  EXPECT_TRUE(placer.FollowsTabStrip());
  EXPECT_EQ(placer.GetAnchor().left, 0);
  EXPECT_EQ(placer.GetAnchor().top, 0);
}

TEST_F(LogoPlacementTest, TheTabStripHidingTakesTheLogoWithIt)
{
  tools.Set(false, 0, {-60, 0});
  for (int step = 7; step >= 0; --step) {
    // The anchor moves 4 per step, from -4 at step 7 to -32 at step 0. The toolbar is hidden
    // throughout, so it offers no other place.
    tabs.Set(false, step, {0, -(8 - step) * 4});
    placer.Update();
    EXPECT_TRUE(placer.FollowsTabStrip());
    EXPECT_EQ(placer.GetAnchor().top, -(8 - step) * 4);
  }
  // A further update with both bars hidden must leave the logo where it was.
  placer.Update();
  EXPECT_EQ(placer.GetAnchor().top, -32);
}

TEST_F(LogoPlacementTest, TheToolbarAppearingTakesOverFromAHiddenTabStrip)
{
  tabs.Set(false, 0, {0, -32});
  tools.Set(false, 0, {-60, 0});
  placer.Update();
  EXPECT_TRUE(placer.FollowsTabStrip());
  // Only the flag changes, the step is still 0: beginning to appear is enough to take the logo.
  tools.Set(true, 0, {-60, 0});
  placer.Update();
  EXPECT_FALSE(placer.FollowsTabStrip());
  EXPECT_EQ(placer.GetAnchor().left, -60);
}

TEST_F(LogoPlacementTest, BothAppearingKeepsTheChoiceUntilOneArrives)
{
  tabs.Set(false, 0, {0, -32});
  tools.Set(true, 3, {-30, 0});
  placer.Update();
  ASSERT_FALSE(placer.FollowsTabStrip());
  // The toolbar holds the logo from the update before, and the tab strip starting to appear does
  // not take it away.
  tabs.Set(true, 2, {0, -24});
  tools.Set(true, 5, {-20, 0});
  placer.Update();
  EXPECT_FALSE(placer.FollowsTabStrip());
  // Both arrive in the same frame: the tab strip wins.
  tabs.Set(true, 8, {0, 0});
  tools.Set(true, 8, {0, 0});
  placer.Update();
  EXPECT_TRUE(placer.FollowsTabStrip());
}

TEST_F(LogoPlacementTest, ABarNotToBeShownNeverTakesTheLogo)
{
  tabs.Set(false, 0, {0, -32});
  tools.Set(false, 8, {0, 0});  // held fully in view, but leaving
  placer.Update();
  EXPECT_TRUE(placer.FollowsTabStrip());
  tools.Set(false, 4, {-30, 0});  // moving, but not to be shown
  placer.Update();
  EXPECT_TRUE(placer.FollowsTabStrip());
}

class LogoElementTest : public qixvguitest::DialogTest {};

TEST_F(LogoElementTest, TheElementGetsTheAnchorInDp)
{
  Rocket::Core::ElementDocument* document =
      context->LoadDocumentFromMemory("<rml><body><div id='logoContainer'></div></body></rml>");
  ASSERT_NE(document, nullptr);
  Rocket::Core::Element* logo = document->GetElementById("logoContainer");
  Bar tabs, tools;
  // The tab strip is hidden and the toolbar is appearing, so the toolbar's anchor of -30 and 0 is
  // the one written to the element.
  tabs.Set(false, 0, {0, -32});
  tools.Set(true, 4, {-30, 0});
  qixvLogoPlacer placer;
  placer.Attach(logo, &tabs, &tools);
  placer.Update();
  EXPECT_EQ(logo->GetLocalProperty("left")->ToString(), "-30dp");
  EXPECT_EQ(logo->GetLocalProperty("top")->ToString(), "0dp");
  // Releases the reference that came with loading the document.
  document->RemoveReference();
}

}  // namespace
