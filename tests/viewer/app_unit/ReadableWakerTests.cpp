// The loop waker: one wake-up per readable spell of the descriptor until
// the main thread has served it, and a prompt stop while it waits.
#include "viewer/app/qixvReadableWaker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

bool WakerWaitFor(const std::atomic<int>& value, int expected)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (value.load() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct WakerPipe {
  WakerPipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~WakerPipe()
  {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void Write() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
  void Drain()
  {
    char c = 0;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
  }
  int fds[2] = {-1, -1};
};

TEST(ReadableWaker, WakesOncePerReadableSpellUntilServed)
{
  WakerPipe pipe;
  std::atomic<int> wakes{0};
  qixvReadableWaker waker(pipe.fds[0], [&] { ++wakes; });
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    pipe.Write();
    ASSERT_TRUE(WakerWaitFor(wakes, round));
    // Still readable, not yet served: no second wake-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(wakes.load(), round);
    pipe.Drain();
    waker.Served();
  }
}

TEST(ReadableWaker, StopsWhileWaitingForTheDescriptorOrForService)
{
  WakerPipe pipe;
  std::atomic<int> wakes{0};
  {
    qixvReadableWaker idle(pipe.fds[0], [&] { ++wakes; });
  }
  EXPECT_EQ(wakes.load(), 0);
  {
    qixvReadableWaker unserved(pipe.fds[0], [&] { ++wakes; });
    pipe.Write();
    ASSERT_TRUE(WakerWaitFor(wakes, 1));
  }
}

}  // namespace
