// The navigator's jumps, limits and frame step, driven frame by frame.
#include "NavigatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using navtest::FakeSynchroniser;
using navtest::Journal;
using navtest::RecordingListener;
using navtest::SetUpView;
using navtest::Ticks;

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUpView(nav); }

  // The order matters: the listener keeps a reference to the journal, which must exist first. The
  // listener hears nothing until a test passes it to SetListener.
  Journal journal;
  RecordingListener listener{journal};
  qixvNavigator nav;
};

TEST(Navigator, StartsStillAtScaleZeroWithTwoSyncPoints)
{
  qixvNavigator nav;
  EXPECT_EQ(nav.GetPosition().scale, 0.0f);
  EXPECT_TRUE(nav.GetBounce());
  EXPECT_FALSE(nav.IsMoving());
  EXPECT_FALSE(nav.IsDestinationValid());
  EXPECT_TRUE(nav.GetHistory().IsEmpty());
  EXPECT_EQ(nav.GetSyncPoints().size(), 2u);
  EXPECT_EQ(nav.GetBackStep(), -2);
}

TEST_F(NavigatorTest, ZoomRateLandingOnOneRunsOneMoreFrameThenRounds)
{
  nav.SetPosition({0.0f, 0.0f}, 1.23456f, 0.0f, 0.0f, false);
  // The first frame multiplies by 1.5 and then lowers the rate to exactly 1. The second multiplies
  // by 1, ends the zoom and rounds the scale to four decimals, 1.85184 to 1.8518.
  nav.SetZoomRate(1.5f, -0.5f, false, {});
  nav.Tick(false);
  EXPECT_EQ(nav.GetZoomRate(), 1.0f) << "the rate landed on 1 and the zoom goes on";
  EXPECT_FLOAT_EQ(nav.GetPosition().scale, 1.23456f * 1.5f);
  nav.Tick(false);
  EXPECT_EQ(nav.GetZoomRate(), 0.0f);
  EXPECT_EQ(nav.GetPosition().scale, static_cast<float>(std::round(1.23456f * 1.5f * 10000.0) / 10000.0));
}

TEST_F(NavigatorTest, ZoomWhoseDecayCannotMoveTheRateEnds)
{
  // Near 1 a float moves in steps of about 1e-7, so adding -1e-9 leaves the rate as it was and the
  // zoom would run without end. The navigator has to notice this and stop.
  nav.SetZoomRate(1.0000001f, -1e-9f, false, {});
  nav.Tick(false);
  EXPECT_EQ(nav.GetZoomRate(), 0.0f);
  EXPECT_FALSE(nav.IsMoving());
  // A decay of zero also leaves the rate unchanged, but here that is what was asked for, so the
  // zoom must not be ended.
  nav.SetZoomRate(1.05f, 0.0f, false, {});
  Ticks(nav, 3);
  EXPECT_EQ(nav.GetZoomRate(), 1.05f) << "a zoom without decay runs until stopped";
}

TEST_F(NavigatorTest, AnchoredZoomKeepsTheImagePointUnderTheViewPoint)
{
  nav.SetZoomRate(0.8f, -0.1f, true, {600, 150});
  // A copy taken before the step. The scale goes from 16 to 12.8, so the centre has to move to x =
  // 3200 - 2560 = 640 and y = -2400 + 1920 = -480.
  const qixPosition before = nav.GetPosition();
  nav.Tick(false);
  // (600, 150) lies (200, -150) view pixels from the centre: at scale 16 the
  // image point (3200, -2400); after the step it must still be under it.
  const float s = nav.GetPosition().scale;
  EXPECT_NEAR(nav.GetPosition().x + 200.0f * s, before.x + 200.0f * 16.0f, 0.05f);
  EXPECT_NEAR(nav.GetPosition().y - 150.0f * s, before.y - 150.0f * 16.0f, 0.05f);
}

TEST_F(NavigatorTest, ClampScaleTakesTheFitScaleOverTheMinimum)
{
  // 100 x 100 pixels in 800 x 600: fit scale 1/6, below the minimum 0.25.
  nav.SetImageExtent({100, 100});
  // The height is the tighter side: 100 / 600 is more than 100 / 800. With the upper limit under
  // the lower one, both requests end on the fit scale.
  const float fit = 100.0f / 600.0f;
  EXPECT_FLOAT_EQ(nav.ImageFitScale(), fit);
  EXPECT_FLOAT_EQ(nav.ClampScale(5.0f), fit);
  EXPECT_FLOAT_EQ(nav.ClampScale(0.01f), fit);
}

TEST_F(NavigatorTest, SynchroniserLimitsReplaceBothOnlyWhenItGivesAMinimum)
{
  FakeSynchroniser sync(journal);
  nav.SetSynchroniser(&sync);
  // The synchroniser answers 0 for both limits here, which counts as no answer. Taken literally, a
  // maximum of 0 would leave no scale at all.
  EXPECT_FLOAT_EQ(nav.ClampScale(1000.0f), 100000.0f / 750.0f) << "min 0: the image fit scale";
  EXPECT_FLOAT_EQ(nav.ClampScale(0.01f), 0.25f) << "min 0: the navigator's minimum";
  sync.minimum = 2.0f;
  sync.maximum = 50.0f;
  EXPECT_FLOAT_EQ(nav.ClampScale(1000.0f), 50.0f);
  EXPECT_FLOAT_EQ(nav.ClampScale(0.01f), 2.0f);
}

TEST_F(NavigatorTest, FitScaleTurnsTheExtentWithTheAngle)
{
  // At angle 0 the larger of 1600 / 800 and 600 / 600 decides. Turned by 90 degrees, the 1600 side
  // lies along the view's height of 600.
  EXPECT_FLOAT_EQ(nav.FitScale({1600, 600}), 2.0f);
  nav.SetPosition({0.0f, 0.0f}, 16.0f, 90.0f, 0.0f, false);
  EXPECT_NEAR(nav.FitScale({1600, 600}), 1600.0f / 600.0f, 1e-4);
  // An empty view gives infinity, so as an upper limit it clamps nothing.
  nav.SetViewRect({});
  EXPECT_TRUE(std::isinf(nav.FitScale({1600, 600}))) << "no view, no limit";
}

struct BounceCase {
  const char* name;
  std::int32_t width;
  float startX;
  float vx;
  bool reflected;
};

class NavigatorBounceTest : public ::testing::TestWithParam<BounceCase> {};

TEST_P(NavigatorBounceTest, ReflectsOnlyOnTheExactEdge)
{
  const BounceCase& c = GetParam();
  qixvNavigator nav;
  SetUpView(nav, {c.width, 800});
  nav.SetPosition({c.startX, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  // At scale 1 a width of 1000 puts the edge at 500. A start at 490 lands on it and one at 495 is
  // clamped onto it; both reflect, while 480 only gets to 490.
  nav.SetPanVelocity({c.vx, 2.0f}, {-0.5f, -0.1f});
  nav.Tick(false);
  if (c.reflected) {
    // The decay changes sign before it is applied in the same frame: 10 x -0.5 + 0.5 = -4.5. With
    // the old sign it would speed the view up on its way back.
    EXPECT_FLOAT_EQ(nav.GetPanVelocity().x, c.vx * -0.5f + 0.5f) << "halved, reversed, decay turned";
    EXPECT_FLOAT_EQ(nav.GetPanDecay().x, 0.5f);
    // Meeting the edge in x halves the other axis too, 2 to 1, but leaves its direction and decay
    // alone, which gives 0.9.
    EXPECT_FLOAT_EQ(nav.GetPanVelocity().y, 2.0f * 0.5f - 0.1f);
  } else {
    EXPECT_FLOAT_EQ(nav.GetPanVelocity().x, c.vx - 0.5f);
  }
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Edges, NavigatorBounceTest,
    ::testing::Values(BounceCase{"exact_even_edge", 1000, 490.0f, 10.0f, true},
                      BounceCase{"clamped_onto_even_edge", 1000, 495.0f, 10.0f, true},
                      BounceCase{"short_of_edge", 1000, 480.0f, 10.0f, false},
                      BounceCase{"odd_width_clamps_half_a_pixel_beyond", 1001, 495.0f, 10.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigatorTest, BounceOffLeavesTheVelocity)
{
  nav.SetBounce(false);
  nav.SetImageExtent({1000, 800});
  // The same start as exact_even_edge. Without bounce the view still stops at 500, but its
  // velocity only decays.
  nav.SetPosition({490.0f, 0.0f}, 1.0f, 0.0f, 0.0f, false);
  nav.SetPanVelocity({10.0f, 0.0f}, {-0.5f, 0.0f});
  nav.Tick(false);
  EXPECT_FLOAT_EQ(nav.GetPosition().x, 500.0f);
  EXPECT_FLOAT_EQ(nav.GetPanVelocity().x, 9.5f);
}

TEST_F(NavigatorTest, JumpToTwiceRecordsOneEntry)
{
  qixPosition p(1200.0f, -300.0f, 8.0f, 45.0f);
  // No Tick runs in this test, so the entry comes from JumpTo itself, and the second jump to the
  // same place must not add another.
  nav.JumpTo(p, true);
  nav.JumpTo(p, true);
  EXPECT_EQ(nav.GetHistory().GetCount(), 1u);
  EXPECT_EQ(nav.GetPosition(), p);
}

struct TiltCase {
  float start;
  float rate;
  float expected;
};

TEST_F(NavigatorTest, ElevationStaysBetweenTheMinimumAndZero)
{
  // The rate is added in each frame: -10 falls by 25 to -35 and would pass -60 on the second
  // frame, where it is held. The upper limit of 0 holds -2 + 7 in the same way.
  for (const TiltCase& c : {TiltCase{0.0f, 10.0f, 0.0f}, TiltCase{-10.0f, -25.0f, -60.0f},
                            TiltCase{-59.0f, -5.0f, -60.0f}, TiltCase{-2.0f, 7.0f, 0.0f}}) {
    nav.SetPosition({0.0f, 0.0f}, 16.0f, 0.0f, c.start, false);
    nav.SetElevationRate(c.rate, 0.0f);
    Ticks(nav, 4);
    EXPECT_EQ(nav.GetPosition().elevation, c.expected) << c.start << " by " << c.rate;
  }
}

TEST_F(NavigatorTest, AnnounceTellsTheSynchroniserThenTheListener)
{
  FakeSynchroniser sync(journal);
  nav.SetSynchroniser(&sync);
  nav.SetListener(&listener);
  // The flag asks for the notices. A jump tells the synchroniser twice, first of the move and,
  // after the listener, of the jump itself.
  nav.SetCentre({10.0f, 10.0f}, true);
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"sync", "listener", "jump"}));
  journal.entries.clear();
  nav.Stop(true);
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"listener"})) << "nothing moved: the listener only";
  journal.entries.clear();
  nav.SetRotationRate(1.0f, -0.1f);
  // Drops whatever setting the rate has announced, so that only Stop is measured.
  journal.entries.clear();
  nav.Stop(true);
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"sync", "listener"}));
  EXPECT_FALSE(nav.IsMoving());
}

TEST_F(NavigatorTest, SynchronisedNavigatorAdvancesOnlyWhenForced)
{
  FakeSynchroniser sync(journal);
  nav.SetSynchroniser(&sync);
  nav.SetPanVelocity({5.0f, 0.0f}, {0.0f, 0.0f});
  nav.Tick(false);
  EXPECT_EQ(nav.GetPosition().x, 0.0f);
  nav.Tick(true);
  // Pan velocity is in view pixels: 5 at scale 16 moves the centre by 80 image pixels.
  EXPECT_EQ(nav.GetPosition().x, 80.0f);
}

TEST_F(NavigatorTest, LockedNavigatorIgnoresEveryChangeButStepsHistory)
{
  nav.SetListener(&listener);
  for (float x : {100.0f, 200.0f, 300.0f}) {
    nav.SetCentre({x, 0.0f}, false);
    nav.Tick(false);
  }
  ASSERT_EQ(nav.GetHistory().GetCount(), 3u);
  // Building the trail may have told the listener, and the check for an empty journal is about the
  // locked calls alone.
  journal.entries.clear();
  nav.SetLocked(true);
  // Held by value, so that it stays fixed while the calls below try to move the view.
  const qixPosition before = nav.GetPosition();

  nav.SetPosition({1.0f, 1.0f}, 2.0f, 3.0f, -4.0f, true);
  nav.JumpTo(qixPosition(5.0f, 5.0f, 5.0f), true);
  nav.SetCentre({7.0f, 7.0f}, true);
  nav.SetScale(3.0f);
  nav.SetPanVelocity({4.0f, 4.0f}, {-1.0f, -1.0f});
  nav.SetZoomRate(1.1f, -0.01f, true, {10, 10});
  nav.SetRotationRate(3.0f, -0.1f);
  nav.SetElevationRate(-3.0f, 0.1f);
  nav.ToggleMirror();
  nav.SetMirror(true);
  nav.ZoomTo(4.0f, 10, true);
  nav.ZoomAbout(4.0f, 10, {1, 1});
  nav.QuickZoomAbout({1, 1}, 4.0f);
  nav.MoveTo({50.0f, 50.0f}, 4.0f, -10.0f, 10);
  nav.AnimateTo(qixPosition(60.0f, 60.0f, 2.0f, 90.0f), 10);
  nav.RotateTo(90.0f, 10, 0);
  nav.AnimateElevation(-20.0f, 10);
  nav.ApplyInertia();
  nav.Stop(true);
  Ticks(nav, 3);
  EXPECT_EQ(nav.GetPosition(), before);
  EXPECT_FALSE(nav.IsMoving());
  EXPECT_TRUE(journal.entries.empty());

  nav.SetSyncPoint({9.0f, 9.0f}, 1);
  EXPECT_EQ(nav.GetSyncPoints()[1], (qixPointF{9.0f, 9.0f})) << "sync points still move";

  // The cursor goes from 2 to 1 while the view stays at x = 300. The view now differs from the
  // entry under the cursor, which would normally be recorded as a new move and cut off the newest
  // entry.
  nav.BeginHistoryBack();
  nav.Tick(false);
  EXPECT_EQ(nav.GetHistory().GetCursor(), 1u) << "the cursor steps";
  EXPECT_EQ(nav.GetHistory().GetCount(), 3u) << "and nothing is recorded over the way ahead";
  EXPECT_EQ(nav.GetPosition(), before) << "but the view does not jump";
}

TEST_F(NavigatorTest, SyncPointsReplaceByIndexOrAppendKeepingTwo)
{
  nav.SetSyncPoint({1.0f, 1.0f}, 0);
  nav.SetSyncPoint({2.0f, 2.0f}, 1);
  EXPECT_EQ(nav.GetSyncPoints(), (std::vector<qixPointF>{{1.0f, 1.0f}, {2.0f, 2.0f}}));
  // -1 names no point, so the new one is appended and the oldest dropped to keep two.
  nav.SetSyncPoint({3.0f, 3.0f}, -1);
  EXPECT_EQ(nav.GetSyncPoints(), (std::vector<qixPointF>{{2.0f, 2.0f}, {3.0f, 3.0f}}));
  nav.ClearSyncPoints();
  // After clearing there is no index 1, so the point is appended and ends up at index 0.
  nav.SetSyncPoint({4.0f, 4.0f}, 1);
  EXPECT_EQ(nav.GetSyncPoints(), (std::vector<qixPointF>{{4.0f, 4.0f}})) << "a missing index appends";
}

TEST_F(NavigatorTest, PanSamplesGiveTheSampledVelocity)
{
  nav.SetPosition({0.0f, 0.0f}, 2.0f, 0.0f, 0.0f, false);
  for (int i = 1; i <= 7; ++i) {
    nav.SetCentre({i * 10.0f, i * -4.0f}, false);
    nav.Tick(false);
  }
  // Seven moves leave five samples, newest first, so the oldest one kept is the third move at x =
  // 30. The velocity divides by the five samples, not by the four gaps between them.
  ASSERT_EQ(nav.GetPanSamples().size(), 5u);
  EXPECT_EQ(nav.GetPanSamples().front(), (qixPointF{70.0f, -28.0f}));
  // (70 - 30) / (5 samples x scale 2) and (-28 + 12) / 10.
  EXPECT_FLOAT_EQ(nav.GetSampledVelocity().x, 4.0f);
  EXPECT_FLOAT_EQ(nav.GetSampledVelocity().y, -1.6f);
}

TEST_F(NavigatorTest, CopyKeepsHistoryCursorAndSamples)
{
  for (float x : {100.0f, 200.0f, 300.0f}) {
    nav.SetCentre({x, 0.0f}, false);
    nav.Tick(false);
  }
  // With no marks this goes to the first entry. A cursor away from the newest one shows that the
  // copy takes it over and does not simply start at the end.
  nav.HistoryBackToMark();
  qixvNavigator copy(nav);
  EXPECT_EQ(copy.GetHistory().GetEntries(), nav.GetHistory().GetEntries());
  EXPECT_EQ(copy.GetHistory().GetCursor(), nav.GetHistory().GetCursor());
  EXPECT_EQ(copy.GetPosition(), nav.GetPosition());
}

TEST(NavigatorHelpers, DividePointBySize)
{
  const qixPointF p = DividePointBySize({300.0f, -50.0f}, {600, 200});
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, -0.25f);
}

}  // namespace
