// The local synchroniser with real navigators, stepped frame by frame.
#include "NavigatorTestSupport.h"

#include "viewer/documents/qixvLocalSynchroniser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using navtest::Journal;
using navtest::RecordingListener;
using navtest::SetUpView;

class LocalSyncTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    for (qixvNavigator* n : {&a, &b, &c})
      SetUpView(*n);
  }

  // Synchronises the navigators relative to the first; `a` leads.
  void Sync(std::vector<qixvNavigator*> navigators)
  {
    sync = std::make_unique<qixvLocalSynchroniser>(navigators, *navigators.front());
    a.SetCentre({a.GetPosition().x, a.GetPosition().y}, false);
    ASSERT_EQ(sync->GetLeader(), &a);
    sync->Update();
  }

  qixvNavigator a;
  qixvNavigator b;
  qixvNavigator c;
  std::unique_ptr<qixvLocalSynchroniser> sync;
};

TEST_F(LocalSyncTest, SameSlidePansAndZoomsAlike)
{
  Sync({&a, &b});
  EXPECT_EQ(a.GetSyncPoints().size(), 2u);
  EXPECT_NEAR(b.GetSyncPoints()[1].x, 16.0f * 200.0f, 0.05f) << "a quarter view width right of the centre";

  b.SetPanVelocity({10.0f, -5.0f}, {0.0f, 0.0f});
  ASSERT_EQ(sync->GetLeader(), &b);
  b.Tick(false);
  EXPECT_EQ(b.GetPosition().x, 0.0f) << "a synchronised view only moves through the synchroniser";
  for (int i = 0; i < 3; ++i)
    sync->Update();
  EXPECT_FLOAT_EQ(b.GetPosition().x, 480.0f);
  EXPECT_NEAR(a.GetPosition().x, b.GetPosition().x, 0.01f);
  EXPECT_NEAR(a.GetPosition().y, b.GetPosition().y, 0.01f);

  b.Stop(false);
  b.ZoomTo(4.0f, 10, true);
  for (int i = 0; i < 12; ++i)
    sync->Update();
  EXPECT_NEAR(b.GetPosition().scale, 4.0f, 1e-3);
  EXPECT_NEAR(a.GetPosition().scale, b.GetPosition().scale, 1e-3);
  EXPECT_NEAR(a.GetPosition().angle, 0.0f, 1e-3);
  EXPECT_GT(a.GetHistory().GetCount(), 3u) << "followers record their way";
}

TEST_F(LocalSyncTest, DoubledSyncPointDistanceDoublesTheScale)
{
  Sync({&a, &b});
  const qixPointF q0 = b.GetSyncPoints()[0];
  const qixPointF q1 = b.GetSyncPoints()[1];
  b.SetSyncPoint({q0.x + 2.0f * (q1.x - q0.x), q0.y + 2.0f * (q1.y - q0.y)}, 1);
  a.SetCentre({1000.0f, 0.0f}, false);
  sync->Update();
  EXPECT_NEAR(b.GetPosition().scale, 2.0f * a.GetPosition().scale, 1e-3);
  EXPECT_NEAR(b.GetPosition().x, 2000.0f, 0.1f) << "the offset from the landmark doubles too";
}

TEST_F(LocalSyncTest, CoincidingSyncPointsGiveRatioOneToLaterFollowers)
{
  Sync({&a, &b, &c});
  b.SetSyncPoint(b.GetSyncPoints()[0], 1);
  const qixPointF q0 = c.GetSyncPoints()[0];
  const qixPointF q1 = c.GetSyncPoints()[1];
  c.SetSyncPoint({q0.x + 3.0f * (q1.x - q0.x), q0.y}, 1);
  a.SetCentre({400.0f, 0.0f}, false);
  sync->Update();
  EXPECT_NEAR(b.GetPosition().scale, a.GetPosition().scale, 1e-4);
  EXPECT_NEAR(c.GetPosition().scale, a.GetPosition().scale, 1e-4) << "ratio 1 after a follower without landmarks";

  b.SetSyncPoint({q0.x + 1.0f, q0.y}, 1);
  a.SetCentre({400.0f, 0.0f}, false);
  sync->Update();
  EXPECT_NEAR(c.GetPosition().scale, 3.0f * a.GetPosition().scale, 1e-2) << "only for that frame's landmarks";
}

TEST_F(LocalSyncTest, MirroringTheLeaderMirrorsFollowers)
{
  c.SetMirror(true);
  Sync({&a, &b, &c});
  a.SetMirror(true);
  sync->Update();
  EXPECT_EQ(b.GetPosition().mirror, 1);
  EXPECT_EQ(c.GetPosition().mirror, 0) << "a view that started mirrored flips back";

  a.SetMirror(false);
  a.SetCentre({500.0f, 300.0f}, false);
  sync->Update();
  EXPECT_NEAR(b.GetPosition().x, 500.0f, 0.1f);
  EXPECT_NEAR(c.GetPosition().x, -500.0f, 0.1f) << "the mirrored follower moves the other way in x";
  EXPECT_NEAR(c.GetPosition().y, 300.0f, 0.1f);
}

TEST_F(LocalSyncTest, TwentyAndFortyTimesSlidesShowTheSameMagnification)
{
  a.SetLensMagnification(20.0f);
  b.SetLensMagnification(40.0f);
  Sync({&a, &b});
  a.ZoomTo(2.0f, 5, true);
  for (int i = 0; i < 8; ++i)
    sync->Update();
  EXPECT_NEAR(b.GetPosition().scale, 2.0f * a.GetPosition().scale, 1e-3);
  EXPECT_NEAR(20.0f / a.GetPosition().scale, 40.0f / b.GetPosition().scale, 1e-3);
}

TEST_F(LocalSyncTest, ScaleLimitsComeFromEveryView)
{
  a.SetImageExtent({8000, 6000});  // fits at scale 10
  b.SetImageExtent({80000, 60000});  // fits at scale 100
  b.SetMinimumScale(0.5f);
  Sync({&a, &b});
  EXPECT_FLOAT_EQ(sync->GetMaximumScale(a), 100.0f);
  EXPECT_FLOAT_EQ(a.ClampScale(1e6f), 100.0f) << "a zooms out until b's slide fits";
  EXPECT_FLOAT_EQ(a.ClampScale(0.01f), 0.25f);
  EXPECT_FLOAT_EQ(b.ClampScale(0.01f), 0.5f);

  b.SetLensMagnification(40.0f);
  a.SetLensMagnification(20.0f);
  EXPECT_FLOAT_EQ(sync->GetMaximumScale(a), 50.0f) << "b's fit scale in a's lens";
  EXPECT_FLOAT_EQ(sync->GetMinimumScale(a), 0.125f);
}

TEST_F(LocalSyncTest, ReleasedHoldReleasesEveryFollower)
{
  Sync({&a, &b, &c});
  sync->Update();
  b.BeginHistoryBack();
  c.BeginHistoryForward();
  a.SetCentre({10.0f, 0.0f}, false);
  ASSERT_EQ(sync->GetLeader(), &a);
  a.ReleaseHold();
  EXPECT_EQ(b.GetBackStep(), 0) << "until the next frame";
  sync->Update();
  EXPECT_EQ(b.GetBackStep(), -2);
  EXPECT_EQ(c.GetForwardStep(), -2);
  const std::vector<qixPosition>& trail = b.GetHistory().GetEntries();
  ASSERT_GE(trail.size(), 2u);
  EXPECT_TRUE(trail[trail.size() - 2].keep) << "the entry it stood on before following";
}

TEST_F(LocalSyncTest, LeaderChangeTellsTheOtherListeners)
{
  Journal journal;
  RecordingListener la(journal);
  RecordingListener lb(journal);
  a.SetListener(&la);
  b.SetListener(&lb);
  Sync({&a, &b});
  journal.entries.clear();
  b.SetCentre({5.0f, 5.0f}, false);
  EXPECT_EQ(sync->GetLeader(), &b);
  EXPECT_EQ(journal.Count("listener"), 2) << "a told by the synchroniser, b by its own navigator";
}

TEST_F(LocalSyncTest, DestructionDetachesAndReplaceFollowsTheClone)
{
  Sync({&a, &b});
  qixvNavigator clone(b);
  sync->ReplaceNavigator(b, clone);
  clone.SetCentre({700.0f, 0.0f}, false);
  EXPECT_EQ(sync->GetLeader(), &clone);
  sync.reset();
  for (qixvNavigator* n : {&a, &b, &clone}) {
    if (n != &b) {
      EXPECT_EQ(n->GetSynchroniser(), nullptr);
      EXPECT_TRUE(n->GetSyncPoints().empty());
    }
  }
}

TEST(SynchronisePanes, MapsAreLeftOutAndTheActivePaneIsTheReference)
{
  qixvNavigator a;
  qixvNavigator b;
  qixvNavigator map;
  for (qixvNavigator* n : {&a, &b, &map})
    SetUpView(*n);
  b.SetPosition({0.0f, 0.0f}, 8.0f, 0.0f, 0.0f, false);

  EXPECT_EQ(SynchronisePanes({{&a, false}, {&map, true}, {nullptr, false}}, 0), nullptr)
      << "one view besides the map: nothing to synchronise";

  auto sync = SynchronisePanes({{&a, false}, {&map, true}, {&b, false}}, 2);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->GetCount(), 2u);
  EXPECT_EQ(map.GetSynchroniser(), nullptr);
  EXPECT_FLOAT_EQ(a.GetPosition().scale, 8.0f) << "scaled to the active pane's view";
  sync.reset();

  sync = SynchronisePanes({{&a, false}, {&b, false}}, 5);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(a.GetSynchroniser(), sync.get());
}

}  // namespace
