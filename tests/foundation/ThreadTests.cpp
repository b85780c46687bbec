/*
 * Checks the worker thread wrapper, the bounded wait on a flag and the millisecond timer. Looper
 * is the usual worker: it records its name and the stop flag on entry, then loops until asked to
 * stop, and the tests read those records after Stop. Waiting and timing are tested with an
 * injected sleep function and a counter moved by hand, so most of these tests do not depend on
 * real time.
 */
#include "foundation/qixThread.h"
#include "foundation/qixTimer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string CurrentThreadName()
{
  // Larger than the 16 bytes that Linux allows for a thread name, terminator included.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

TEST(ThreadName, CutToFifteenBytesAtACharacterBoundary)
{
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Main Thread", "Main Thread"},
      {"Tile loader thread 3", "Tile loader thr"},
      {"123456789012345", "123456789012345"},
      // Eight two-byte characters: the 16th byte would split the eighth.
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
  };
  for (const Case& c : cases) {
    std::string seen;
    // A thread of its own keeps the test runner's name unchanged; `seen` is read only after the
    // join.
    std::thread t([&] {
      SetThreadName(c.name);
      seen = CurrentThreadName();
    });
    t.join();
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

// A worker owner that loops until asked to stop, recording what it saw.
class Looper {
 public:
  Looper() : thread(this, &Looper::Work, "Async File Size Reader") {}
  // `thread` is the first member and so is destroyed last. Without this Stop the worker could
  // still use the flags and vectors after their destruction.
  ~Looper() { thread.Stop(); }

  void Work(const std::atomic<bool>& stop)
  {
    names.push_back(CurrentThreadName());
    stopAtEntry.push_back(stop.load());
    ++runs;
    // Set last, so whoever sees it true also sees the records written above.
    started = true;
    while (!stop)
      SleepMs(1);
  }

  qixThread<Looper> thread;
  std::atomic<bool> started{false};
  std::atomic<int> runs{0};
  // Written by one run at a time; read after Stop.
  std::vector<std::string> names;
  std::vector<bool> stopAtEntry;
};

void WaitUntilStarted(Looper& looper)
{
  while (!looper.started)
    SleepMs(1);
}

TEST(Thread, StopsWhenAsked)
{
  Looper looper;
  EXPECT_FALSE(looper.thread.IsRunning());
  looper.thread.Start();
  EXPECT_TRUE(looper.thread.IsRunning());
  WaitUntilStarted(looper);
  looper.thread.Stop();
  EXPECT_FALSE(looper.thread.IsRunning());
  // The request stays set after Stop and is cleared only by the next Start.
  EXPECT_TRUE(looper.thread.IsStopRequested());
  ASSERT_EQ(looper.runs, 1);
  EXPECT_EQ(looper.names[0], "Async File Size");
  EXPECT_FALSE(looper.stopAtEntry[0]);
}

TEST(Thread, StartStopsTheRunStillGoing)
{
  Looper looper;
  looper.thread.Start();
  WaitUntilStarted(looper);
  // Cleared before the restart; otherwise the wait below would return at once because of the first
  // run. That run does not set it again, as it is already in its loop.
  looper.started = false;
  looper.thread.SetName("second");
  looper.thread.Start();  // the first run only ends when its stop flag is set
  WaitUntilStarted(looper);
  EXPECT_TRUE(looper.thread.IsRunning());
  EXPECT_FALSE(looper.thread.IsStopRequested());
  looper.thread.Stop();
  ASSERT_EQ(looper.runs, 2);
  EXPECT_EQ(looper.names[1], "second");
  // The second false shows that the stop request which ended the first run was withdrawn before
  // the second run began.
  EXPECT_EQ(looper.stopAtEntry, (std::vector<bool>{false, false}));
}

TEST(Thread, DestructorStopsARunningThread)
{
  std::atomic<bool> sawStop{false};
  struct Owner {
    std::atomic<bool>* sawStop;
    void Work(const std::atomic<bool>& stop)
    {
      while (!stop)
        SleepMs(1);
      *sawStop = true;
    }
  } owner{&sawStop};
  {
    qixThread<Owner> thread(&owner, &Owner::Work);
    thread.Start();
  }
  // True only if the destructor both asked for the stop and waited for Work to return.
  EXPECT_TRUE(sawStop);
}

TEST(Thread, RunThatEndsByItselfIsNoLongerRunning)
{
  struct Owner {
    int value = 0;
    void Work(const std::atomic<bool>&) { value = 42; }
  } owner;
  qixThread<Owner> thread(&owner, &Owner::Work);
  thread.Start();
  while (thread.IsRunning())
    SleepMs(1);
  thread.Stop();
  // `value` is a plain int, so it is read only after Stop. Calling Stop on a run that has already
  // ended must be harmless.
  EXPECT_EQ(owner.value, 42);
  EXPECT_EQ(thread.GetName(), "qixThread");
}

TEST(WaitForFlag, GivesUpAfterThirtyFiveSlices)
{
  std::atomic<bool> flag{false};
  std::vector<std::uint32_t> sleeps;
  // True means that the wait gave up. The recorded sleeps are 35 slices of 100 ms, 3.5 seconds in
  // all, without the test really waiting.
  EXPECT_TRUE(WaitForFlag(flag, [&](std::uint32_t ms) { sleeps.push_back(ms); }));
  EXPECT_EQ(sleeps, std::vector<std::uint32_t>(35, 100));
}

TEST(WaitForFlag, EndsWithinOneSliceOfTheFlag)
{
  std::atomic<bool> flag{false};
  int slices = 0;
  // The flag turns true during the third slice (after 250 ms of waiting).
  EXPECT_FALSE(WaitForFlag(flag, [&](std::uint32_t) {
    if (++slices == 3)
      flag = true;
  }));
  EXPECT_EQ(slices, 3);

  slices = 0;
  EXPECT_FALSE(WaitForFlag(flag, [&](std::uint32_t) { ++slices; }));
  EXPECT_EQ(slices, 0) << "a set flag needs no sleep";
}

TEST(WaitForFlag, SeesAFlagSetByAnotherThread)
{
  std::atomic<bool> flag{false};
  std::thread setter([&] { flag = true; });
  EXPECT_FALSE(WaitForFlag(flag));
  // The thread writes to the local `flag`, so it has to end before the function returns.
  setter.join();
}

// A counter that the tests move by hand.
std::atomic<std::int64_t> g_fakeCount{0};
std::int64_t FakeCounter()
{
  return g_fakeCount;
}

TEST(Timer, ReadsWholeMillisecondsOfItsCounter)
{
  struct Case {
    std::int64_t frequency;
    std::int64_t counts;
    std::int64_t expectedMs;
  };
  // In the third row 5 counts at 3 per second are 1666.67 ms, read as 1666. In the last row,
  // multiplying the counts by 1000 first would give about 3.15e19, beyond the signed 64-bit limit
  // of about 9.22e18.
  const Case cases[] = {
      {1000, 0, 0},
      {1000, 1234, 1234},
      {3, 5, 1666},  // truncated, not rounded
      {10000000, 9999, 0},
      // A year of nanoseconds: counts x 1000 would not fit in 64 bits.
      {1000000000, 31536000LL * 1000000000LL + 999999, 31536000000LL},
  };
  for (const Case& c : cases) {
    // Starting at 100 instead of 0 shows that the elapsed time is a difference, while GetCounter
    // returns the raw count.
    g_fakeCount = 100;
    qixTimer timer({&FakeCounter, c.frequency});
    g_fakeCount = 100 + c.counts;
    EXPECT_EQ(timer.GetElapsed(), c.expectedMs) << c.frequency << " " << c.counts;
    EXPECT_EQ(timer.GetCounter(), 100 + c.counts);
  }
}

TEST(Timer, RestartReturnsTheLapAndStartsFromZero)
{
  g_fakeCount = 5000;
  qixTimer timer({&FakeCounter, 1000});
  g_fakeCount += 250;
  EXPECT_EQ(timer.Restart(), 250);
  EXPECT_EQ(timer.GetElapsed(), 0);
  g_fakeCount += 40;
  EXPECT_EQ(timer.GetElapsed(), 40);
  timer.Reset();
  EXPECT_EQ(timer.GetElapsed(), 0);
  g_fakeCount += 7;
  // Start measures from the present count, so the 7 counts since Reset are dropped and the lap is
  // 3.
  timer.Start();
  g_fakeCount += 3;
  EXPECT_EQ(timer.Restart(), 3);
}

TEST(Timer, SteadyClockAdvancesWithSleep)
{
  qixTimer timer;
  SleepMs(20);
  // Only a lower bound, since a sleep may last longer than asked.
  EXPECT_GE(timer.GetElapsed(), 20);
}

}  // namespace
