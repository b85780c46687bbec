// The animation planners: after n frame steps the view stands on the target.
#include "NavigatorTestSupport.h"

#include "foundation/qixAngle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using navtest::SetUpView;
using navtest::Ticks;

// The angle turned by one frame step, unwrapped into (-180, 180].
float TurnOf(float before, float after)
{
  // Needed because angles wrap at 360: a step from 350 to 10 gives -340 and comes out as +20. A
  // step of exactly half a turn reads as +180 whichever way it went, so steps must stay shorter
  // than that.
  float d = after - before;
  if (d > 180.0f)
    d -= 360.0f;
  if (d <= -180.0f)
    d += 360.0f;
  return d;
}

void ExpectNearScale(float actual, float expected, const char* what)
{
  // The tolerance is relative above 1 and absolute below it: 0.064 for a scale of 64, but 0.001
  // for 0.25.
  EXPECT_NEAR(actual, expected, 1e-3 * std::max(1.0f, expected)) << what;
}

// Scale counts image pixels per view pixel, so a target larger than the start zooms out.
struct ZoomCase {
  float start;
  float target;
  std::int32_t frames;
};

class NavigatorAnimationTest : public ::testing::TestWithParam<ZoomCase> {
 protected:
  void SetUp() override { SetUpView(nav); }
  qixvNavigator nav;
};

TEST_P(NavigatorAnimationTest, ZoomToLandsAfterNFrames)
{
  const ZoomCase& c = GetParam();
  nav.SetPosition({0.0f, 0.0f}, c.start, 0.0f, 0.0f, false);
  nav.ZoomTo(c.target, c.frames, true);
  Ticks(nav, c.frames);
  ExpectNearScale(nav.GetPosition().scale, c.target, "scale");
  // The scale is right after the last planned frame, but a zoom rate that lands on 1 still runs
  // one more frame before it is cleared. Stillness is therefore checked two frames later.
  Ticks(nav, 2);
  EXPECT_FALSE(nav.IsMoving());
}

TEST_P(NavigatorAnimationTest, MoveAndZoomToArrivesWithCentreAndScaleTogether)
{
  const ZoomCase& c = GetParam();
  nav.SetPosition({-3000.0f, 1200.0f}, c.start, 30.0f, 0.0f, false);
  const qixPointF target{4500.0f, -2500.0f};
  nav.MoveAndZoomTo(target, c.target, c.frames);
  Ticks(nav, c.frames - 1);
  // The one- and two-frame cases skip this check. In the others the last frame must still have
  // more than one of the 7500 pixels in x to cover, which shows that the pan does not finish ahead
  // of the zoom.
  if (c.frames > 2) {
    EXPECT_GT(std::fabs(nav.GetPosition().x - target.x), 1.0f) << "not there a frame early";
  }
  nav.Tick(false);
  ExpectNearScale(nav.GetPosition().scale, c.target, "scale");
  EXPECT_NEAR(nav.GetPosition().x, target.x, 1e-3 * 4500.0f);
  EXPECT_NEAR(nav.GetPosition().y, target.y, 1e-3 * 2500.0f);
  EXPECT_FLOAT_EQ(nav.GetPosition().angle, 30.0f) << "rotation left alone";
}

TEST_P(NavigatorAnimationTest, AnimateToTurnsTiltsMovesAndZoomsTogether)
{
  const ZoomCase& c = GetParam();
  // From 350 to 20 the short way crosses zero, a turn of 30 degrees, so the planner has to cope
  // with the wrap. Only the end angle is checked, not the way taken.
  nav.SetPosition({0.0f, 0.0f}, c.start, 350.0f, -5.0f, false);
  qixPosition target(800.0f, -600.0f, c.target, 20.0f);
  target.elevation = -45.0f;
  target.mirror = 1;
  target.z = 2;
  nav.AnimateTo(target, c.frames);
  // Read before the first frame step: mirror and focal plane have no values in between, so they
  // must change in the call itself.
  EXPECT_EQ(nav.GetPosition().mirror, 1) << "mirror and plane at once";
  EXPECT_EQ(nav.GetPosition().z, 2);
  EXPECT_EQ(nav.GetDestination(), target);
  Ticks(nav, c.frames);
  const qixPosition& p = nav.GetPosition();
  ExpectNearScale(p.scale, c.target, "scale");
  EXPECT_NEAR(p.x, 800.0f, 0.8f);
  EXPECT_NEAR(p.y, -600.0f, 0.6f);
  EXPECT_NEAR(p.angle, 20.0f, 1e-3);
  // Compared exactly, unlike scale and centre, because the tilt has to end on the target itself
  // and not merely near it.
  EXPECT_EQ(p.elevation, -45.0f);
}

// The table zooms both ways, covers one and two frames, and with {8, 8, 10} leaves the pan to do
// the work alone. Targets stay within the limits of 0.25 and 133.33 that the view has at angle 0,
// so clamping plays no part.
INSTANTIATE_TEST_SUITE_P(Table, NavigatorAnimationTest,
                         ::testing::Values(ZoomCase{16.0f, 2.0f, 30}, ZoomCase{1.0f, 64.0f, 20},
                                           ZoomCase{0.5f, 0.25f, 5}, ZoomCase{100.0f, 3.0f, 1},
                                           ZoomCase{8.0f, 8.0f, 10}, ZoomCase{2.0f, 3.5f, 2}));

struct RotateCase {
  float start;
  float target;
  std::int32_t frames;
  // 0 takes the shorter way, 1 turns towards larger angles and -1 towards smaller ones: 0 to 270
  // is -90 with 0 but +270 with 1.
  std::int32_t direction;
  float turn;  // the whole turn the steps must add up to
};

TEST(NavigatorRotation, RotateToTurnsTheWayAsked)
{
  // The two half turns pin down the tie: 0 to 180 turns by +180 and 180 to 0 by -180, following
  // the sign of target minus start.
  for (const RotateCase& c : {RotateCase{0.0f, 270.0f, 12, 0, -90.0f}, RotateCase{0.0f, 270.0f, 12, 1, 270.0f},
                              RotateCase{90.0f, 0.0f, 10, -1, -90.0f}, RotateCase{0.0f, 180.0f, 8, 0, 180.0f},
                              RotateCase{180.0f, 0.0f, 8, 0, -180.0f}, RotateCase{10.0f, 350.0f, 6, 0, -20.0f},
                              RotateCase{45.0f, 45.0f, 6, -1, 0.0f}, RotateCase{300.0f, 30.0f, 3, 0, 90.0f}}) {
    qixvNavigator nav;
    SetUpView(nav);
    nav.SetPosition({0.0f, 0.0f}, 16.0f, c.start, 0.0f, false);
    nav.RotateTo(c.target, c.frames, c.direction);
    EXPECT_TRUE(nav.IsDestinationValid());
    EXPECT_EQ(nav.GetDestination().angle, NormalizeAngle(c.target));
    // With start and target equal, even direction -1 must not set off a full circle, so the rate
    // is zero before the first frame.
    if (c.turn == 0.0f) {
      EXPECT_EQ(nav.GetRotationRate(), 0.0f);
    }
    float turned = 0.0f;
    for (int i = 0; i < c.frames; ++i) {
      const float before = nav.GetPosition().angle;
      nav.Tick(false);
      const float step = TurnOf(before, nav.GetPosition().angle);
      if (c.turn != 0.0f) {
        // The product is negative when a step goes against the planned turn. The small allowance
        // lets the last frame correct a rounding error: for a turn of -90, a step back of 0.0001
        // gives -0.009 and passes.
        EXPECT_GE(step * c.turn, -0.01f) << "every step turns the same way (up to the final snap)";
      }
      // The sum is what tells -90 from +270, since both end on the same angle.
      turned += step;
    }
    EXPECT_NEAR(turned, c.turn, 1e-2) << c.start << " to " << c.target << " dir " << c.direction;
    EXPECT_NEAR(nav.GetPosition().angle, NormalizeAngle(c.target), 1e-3);
    EXPECT_EQ(nav.GetRotationRate(), 0.0f);
  }
}

TEST(NavigatorRotation, OneFrameTurnsAtOnce)
{
  qixvNavigator nav;
  SetUpView(nav);
  // A one-frame turn is done inside the call, with -90 stored as 270, and the Tick below must not
  // turn it further.
  nav.RotateTo(-90.0f, 1, 0);
  EXPECT_EQ(nav.GetPosition().angle, 270.0f);
  EXPECT_EQ(nav.GetRotationRate(), 0.0f);
  EXPECT_EQ(nav.GetRotationDecay(), 0.0f);
  nav.Tick(false);
  EXPECT_EQ(nav.GetPosition().angle, 270.0f);
}

TEST(NavigatorElevation, AnimateElevationEndsExactlyOnTheTarget)
{
  for (std::int32_t frames : {1, 2, 7, 30}) {
    qixvNavigator nav;
    SetUpView(nav);
    nav.SetPosition({0.0f, 0.0f}, 16.0f, 0.0f, -10.0f, false);
    nav.AnimateElevation(-40.0f, frames);
    // Read after the call, so a plan that moves the tilt at once would still pass the monotone
    // check.
    float previous = nav.GetPosition().elevation;
    for (int i = 0; i < frames; ++i) {
      nav.Tick(false);
      EXPECT_LE(nav.GetPosition().elevation, previous) << "monotone";
      EXPECT_GE(nav.GetPosition().elevation, -40.0f) << "no overshoot at frame " << i + 1 << " of " << frames;
      previous = nav.GetPosition().elevation;
    }
    EXPECT_EQ(nav.GetPosition().elevation, -40.0f) << frames << " frames";
    EXPECT_EQ(nav.GetElevationRate(), 0.0f);
  }
}

TEST(NavigatorZoom, TargetBeyondTheLimitsSolvesForTheClampedScale)
{
  qixvNavigator nav;
  SetUpView(nav);
  // The fit scale is the larger of 100000 / 800 = 125 and 80000 / 600 = 133.33. The view must
  // stand there on frame 20, although the destination still says 1000.
  nav.ZoomTo(1000.0f, 20, true);
  EXPECT_EQ(nav.GetDestination().scale, 1000.0f) << "the destination keeps the request";
  Ticks(nav, 20);
  ExpectNearScale(nav.GetPosition().scale, nav.ImageFitScale(), "the fit scale");
  nav.ZoomTo(0.01f, 20, true);
  Ticks(nav, 20);
  ExpectNearScale(nav.GetPosition().scale, 0.25f, "the minimum scale");
}

TEST(NavigatorZoom, SolversHitTheirTargets)
{
  const float rate = qixvNavigator::SolveZoomRate(10.0f, 2.0f, 12);
  EXPECT_LT(rate, 1.0f);
  float s = 10.0f;
  float r = rate;
  // Replays the frame step by hand: the scale is multiplied by the rate, then the rate climbs by a
  // twelfth of its distance to 1. The twelve factors must multiply to 2 / 10 = 0.2.
  for (int i = 0; i < 12; ++i) {
    s *= r;
    r += std::fabs(rate - 1.0f) / 12.0f;
  }
  EXPECT_NEAR(s, 2.0f, 1e-4);
  // The third argument is the distance to cover: none needs no velocity, and otherwise the
  // velocity takes its sign.
  EXPECT_EQ(qixvNavigator::SolvePanVelocity(4.0f, rate, 0.0f, 12), 0.0f);
  EXPECT_GT(qixvNavigator::SolvePanVelocity(4.0f, rate, 500.0f, 12), 0.0f);
  EXPECT_LT(qixvNavigator::SolvePanVelocity(4.0f, rate, -500.0f, 12), 0.0f);
}

TEST(NavigatorZoom, ZoomAboutKeepsTheAnchorAndQuickZoomTakesFiveFrames)
{
  qixvNavigator nav;
  SetUpView(nav);
  // (400, 300) is the middle of the 800 x 600 view, the one anchor about which a zoom leaves the
  // centre in place.
  nav.ZoomAbout(4.0f, 10, {400, 300});
  EXPECT_TRUE(nav.IsAnchored());
  EXPECT_FALSE(nav.IsDestinationValid());
  Ticks(nav, 10);
  ExpectNearScale(nav.GetPosition().scale, 4.0f, "ZoomAbout");
  EXPECT_NEAR(nav.GetPosition().x, 0.0f, 0.05f) << "anchored on the centre: no drift";

  nav.QuickZoomAbout({400, 300}, 8.0f);
  Ticks(nav, 5);
  ExpectNearScale(nav.GetPosition().scale, 8.0f, "QuickZoomAbout");
}

TEST(NavigatorZoom, MoveToFitsTheWholeSlide)
{
  qixvNavigator nav;
  SetUpView(nav);
  nav.SetPosition({20000.0f, -9000.0f}, 2.0f, 0.0f, -20.0f, false);
  nav.MoveTo({0.0f, 0.0f}, nav.ImageFitScale(), 0.0f, 30);
  EXPECT_EQ(nav.GetDestination().elevation, 0.0f);
  Ticks(nav, 30);
  ExpectNearScale(nav.GetPosition().scale, nav.ImageFitScale(), "fit");
  // The tolerances are a thousandth of the distances moved, 20000 and 9000.
  EXPECT_NEAR(nav.GetPosition().x, 0.0f, 20.0f);
  EXPECT_NEAR(nav.GetPosition().y, 0.0f, 9.0f);
  EXPECT_EQ(nav.GetPosition().elevation, 0.0f);
}

class NavigatorInertiaTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // At scale 1 a view pixel is an image pixel, and the 2000 pixel square puts the edges at -1000
    // and 1000.
    SetUpView(nav, {2000, 2000});
    nav.SetPosition({0.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  }
  qixvNavigator nav;
};

TEST_F(NavigatorInertiaTest, DecayOneOnlyStops)
{
  nav.SetInertiaDecay(1.0f);
  nav.SetPanVelocity({5.0f, 0.0f}, {0.0f, 0.0f});
  nav.ApplyInertia();
  EXPECT_FALSE(nav.IsMoving());
}

TEST_F(NavigatorInertiaTest, DecayZeroGlidesAndHalvesAtTheEdge)
{
  nav.SetInertiaDecay(0.0f);
  nav.SetPanVelocity({100.0f, 0.0f}, {0.0f, 0.0f});
  nav.ApplyInertia();
  // Nine frames of 100 stay short of the edge at 1000. The tenth lands on it and turns 100 into
  // -50.
  Ticks(nav, 9);
  EXPECT_EQ(nav.GetPanVelocity().x, 100.0f) << "no slowing";
  EXPECT_EQ(nav.GetPosition().x, 900.0f);
  nav.Tick(false);
  EXPECT_EQ(nav.GetPosition().x, 1000.0f);
  EXPECT_EQ(nav.GetPanVelocity().x, -50.0f) << "halved and reversed at the edge";
}

TEST_F(NavigatorInertiaTest, FlingSlowsAgainstTheDirectionOfTravel)
{
  // The decay is the loss of speed along the path, shared out by direction. The velocity (4.8,
  // 6.4) has length 8 and direction (0.6, 0.8), so 0.5 splits into 0.3 and 0.4, both against the
  // motion.
  nav.SetInertiaDecay(-0.5f);
  for (int i = 1; i <= 5; ++i) {
    nav.SetCentre({i * 6.0f, i * 8.0f}, false);
    nav.Tick(false);
  }
  // A drag through SetCentre only: the sampled velocity (24, 32) / 5.
  nav.ApplyInertia();
  EXPECT_FLOAT_EQ(nav.GetPanVelocity().x, 4.8f);
  EXPECT_FLOAT_EQ(nav.GetPanVelocity().y, 6.4f);
  EXPECT_NEAR(nav.GetPanDecay().x, -0.3f, 1e-6);
  EXPECT_NEAR(nav.GetPanDecay().y, -0.4f, 1e-6);
  // A speed of 8 losing 0.5 a frame is used up after 16 frames, so 40 leave ample room.
  Ticks(nav, 40);
  EXPECT_FALSE(nav.IsMoving());
}

TEST_F(NavigatorInertiaTest, OneSampleGivesNoFling)
{
  // A velocity needs the difference between two samples, so after one move ApplyInertia has
  // nothing to carry on.
  nav.SetCentre({40.0f, 0.0f}, false);
  nav.Tick(false);
  ASSERT_EQ(nav.GetPanSamples().size(), 1u);
  nav.ApplyInertia();
  nav.Tick(false);
  EXPECT_EQ(nav.GetPosition().x, 40.0f);
  EXPECT_FALSE(nav.IsMoving());
}

}  // namespace
