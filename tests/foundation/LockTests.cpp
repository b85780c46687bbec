#include "foundation/qixCriticalSection.h"
#include "foundation/qixEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Whether another thread could take the section right now.
bool FreeForOtherThreads(qixCriticalSection& section)
{
  bool taken = false;
  std::thread other([&] {
    taken = section.TryEnter();
    if (taken)
      section.Leave();
  });
  other.join();
  return taken;
}

TEST(CriticalSection, ReentersOnItsOwnThread)
{
  qixCriticalSection section;
  section.Enter();
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  section.Leave();
  section.Leave();
  EXPECT_FALSE(FreeForOtherThreads(section));
  section.Leave();
  EXPECT_TRUE(FreeForOtherThreads(section));
}

TEST(CriticalSection, GuardEntersAndLeavesOnce)
{
  qixCriticalSection section;
  {
    qixScopedLock guard(section);
    guard.Lock();
    EXPECT_TRUE(guard.IsLocked());
    EXPECT_FALSE(FreeForOtherThreads(section));
  }
  EXPECT_TRUE(FreeForOtherThreads(section));

  {
    qixScopedLock guard(section, false);
    EXPECT_FALSE(guard.IsLocked());
    EXPECT_TRUE(FreeForOtherThreads(section));
    guard.Unlock();  // not held: must not leave a section it never entered
    guard.Lock();
    guard.Unlock();
    guard.Unlock();
    EXPECT_TRUE(FreeForOtherThreads(section));
    guard.Lock();
    EXPECT_FALSE(FreeForOtherThreads(section));
  }
  EXPECT_TRUE(FreeForOtherThreads(section));
}

TEST(CriticalSection, GuardNestsInsideAnEnteredSection)
{
  // A logging exception takes the logger's lock again on the same thread.
  qixCriticalSection section;
  qixScopedLock outer(section);
  {
    qixScopedLock inner(section);
    EXPECT_TRUE(inner.IsLocked());
  }
  EXPECT_FALSE(FreeForOtherThreads(section));
  outer.Unlock();
  EXPECT_TRUE(FreeForOtherThreads(section));
}

TEST(CriticalSection, SerialisesIncrements)
{
  qixCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        qixScopedLock guard(section);
        ++counter;
      }
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Event, AutoResetReleasesOneWaitPerSignal)
{
  qixEvent event;
  event.Create();
  EXPECT_FALSE(event.TryWait());
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Wait());
  EXPECT_FALSE(event.TryWait()) << "the wait must consume the signal";

  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.TryWait());
  EXPECT_FALSE(event.TryWait()) << "signals do not count up";
}

TEST(Event, FailsBeforeCreateAndAfterClose)
{
  qixEvent event;
  EXPECT_FALSE(event.Set());
  EXPECT_FALSE(event.Wait());
  event.Create();
  EXPECT_TRUE(event.Set());
  event.Close();
  EXPECT_FALSE(event.Wait());
  EXPECT_FALSE(event.Set());
  event.Create();
  EXPECT_FALSE(event.TryWait()) << "creating again starts unsignalled";
}

TEST(Event, WakesAWaitingThread)
{
  qixEvent request;
  qixEvent reply;
  request.Create();
  reply.Create();
  std::atomic<int> served{0};
  std::thread worker([&] {
    while (request.Wait()) {
      ++served;
      reply.Set();
    }
  });
  for (int i = 1; i <= 3; ++i) {
    request.Set();
    ASSERT_TRUE(reply.Wait());
    EXPECT_EQ(served, i);
  }
  request.Close();  // the worker's wait ends with false
  worker.join();
  EXPECT_EQ(served, 3);
}

}  // namespace
