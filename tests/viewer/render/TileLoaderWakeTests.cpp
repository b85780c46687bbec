// Idle tile workers sleep until work comes: a tile queued while every
// worker sleeps is loaded, and stopping sleeping workers returns; a load
// budget keeps the others asleep, and lifting it wakes them. Workers have
// no timed wake-up of their own, so a lost wake-up shows here as a tile
// that never loads (the waits below give up after 60 s).
#include "TileTestSupport.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/render/qixvTileLoader.h"
#include "viewer/render/qixvTileRenderState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Looks without pause, so that what follows comes as soon as it holds.
bool WaitUntil(const std::function<bool()>& condition)
{
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// One loader over a large synthetic slide, built (root loaded) but not
// started.
struct Loader {
  explicit Loader(std::int32_t workers) : loader(nullptr, qixvTileLoader::TilePixelFormatFor(device), workers, nullptr)
  {
    loader.SetImage(&slide);
    loader.SetRenderState(&state);
    loader.BuildTree();
  }

  // Hands one tile to the workers as a frame does.
  void Queue(qixvTileNode* node)
  {
    std::vector<qixvTileNode*> now{node};
    std::vector<qixvTileNode*> later;
    loader.SetRequests(now, later);
    loader.ProcessRequests(device, 0, 0, false);
  }

  // The root's descendants, breadth first, none loaded yet.
  std::vector<qixvTileNode*> Tiles(std::size_t count)
  {
    std::vector<qixvTileNode*> tiles{loader.GetRoot()};
    for (std::size_t i = 0; tiles.size() < count + 1; ++i) {
      qixvTileNode* const* children = loader.GetChildren(tiles[i]);
      for (int c = 0; c < 4; ++c)
        if (children[c] != nullptr)
          tiles.push_back(children[c]);
    }
    tiles.erase(tiles.begin());
    tiles.resize(count);
    return tiles;
  }

  qixvSoftwareRenderDevice device{{64, 64}};
  tiletest::SyntheticSlide slide{200000, 200000};
  qixvTileRenderState state;
  qixvTileLoader loader;
};

class IdleTileWorkers : public testing::TestWithParam<std::int32_t> {};

// Every other tile is queued once every worker sleeps, the others at once
// after the previous tile arrived, while the worker that loaded it is on
// its way back to sleep (with one worker nobody else could take it).
TEST_P(IdleTileWorkers, ATileQueuedWhileTheWorkersSleepIsLoaded)
{
  const std::int32_t workers = GetParam();
  Loader setup(workers);
  setup.loader.Start();
  int round = 0;
  for (qixvTileNode* tile : setup.Tiles(300)) {
    if (round++ % 2 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return setup.loader.GetWaitingWorkerCount() == workers; }));
    }
    setup.Queue(tile);
    ASSERT_TRUE(WaitUntil([&] { return tile->hasData.load(); }))
        << "tile of level " << tile->level << " at (" << tile->centreX << ", " << tile->centreY << ") never loaded";
  }
}

// Every other round stops workers that have gone to sleep, the others stop
// them while they are still starting.
TEST_P(IdleTileWorkers, StoppingSleepingWorkersReturns)
{
  const std::int32_t workers = GetParam();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Loader setup(workers);
    qixvTileLoader& roundLoader = setup.loader;
    roundLoader.Start();
    if (round % 2 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return roundLoader.GetWaitingWorkerCount() == workers; }));
    }
    auto stopped = std::async(std::launch::async, [&] { roundLoader.Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(roundLoader.GetWaitingWorkerCount(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, IdleTileWorkers, testing::Values(1, 4));

// Reads held at a gate: with a budget of one, one worker reads and the
// three others sleep, tile after tile; lifting the budget sets all four
// reading.
TEST(TileLoadBudget, OneTileAtATimeUntilTheBudgetIsLifted)
{
  constexpr std::int32_t kWorkers = 4;
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0, permits = 0;
  Loader setup(kWorkers);
  setup.slide.beforeRead = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    ++inside;
    changed.notify_all();
    changed.wait(lock, [&] { return permits > 0; });
    --permits;
    --inside;
  };
  const auto insideNow = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return inside;
  };
  const auto release = [&](int count) {
    std::lock_guard<std::mutex> lock(mutex);
    permits += count;
    changed.notify_all();
  };
  // However the test ends, the held reads go on before the loader stops.
  struct OpenGate {
    std::function<void()> open;
    ~OpenGate() { open(); }
  } openAtEnd{[&] { release(1000); }};
  setup.loader.SetLoadBudget(1);
  setup.loader.Start();
  std::vector<qixvTileNode*> tiles = setup.Tiles(12);
  std::vector<qixvTileNode*> later;
  setup.loader.SetRequests(tiles, later);
  setup.loader.ProcessRequests(setup.device, 0, 0, false);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(WaitUntil([&] { return insideNow() == 1 && setup.loader.GetWaitingWorkerCount() == kWorkers - 1; }));
    EXPECT_EQ(setup.loader.GetLoadingCount(), 1);
    release(1);
  }
  setup.loader.SetLoadBudget(0);
  ASSERT_TRUE(WaitUntil([&] { return insideNow() == kWorkers; })) << "the sleeping workers were not woken";
  release(1000);
  ASSERT_TRUE(WaitUntil([&] { return setup.loader.GetLoadedCount() == 12; }));
  EXPECT_TRUE(WaitUntil([&] { return setup.loader.GetLoadingCount() == 0; }));
}

}  // namespace
