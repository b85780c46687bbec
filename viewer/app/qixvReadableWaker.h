#pragma once
// qixvReadableWaker: wakes the sleeping main loop when a descriptor that
// the loop serves in its passes (the single-instance listener) becomes
// readable, so that the loop can sleep without looking at it now and then.
//
// A thread of its own waits for the descriptor, calls the wake function,
// then waits until the main thread has served the descriptor (Served) before
// it looks again: a descriptor left readable until the next pass costs one
// wake-up, not one per moment.
//
//   qixvReadableWaker waker(instance.GetListenFd(), [&] { app.Wake(); });
//   in each pass: instance.Poll(...); waker.Served();
//
// The descriptor is borrowed and must stay open until the waker is gone.
// A failing wait (the descriptor closed under it) is logged and ends the
// thread; the loop's own time limit then bounds the delay.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class qixvReadableWaker final {
 public:
  // wake runs on the waker's thread. A thread or pipe that cannot start is
  // logged; the waker then does nothing.
  qixvReadableWaker(int fd, std::function<void()> wake);
  // Stops the thread and waits for it.
  ~qixvReadableWaker();
  qixvReadableWaker(const qixvReadableWaker&) = delete;
  qixvReadableWaker& operator=(const qixvReadableWaker&) = delete;

  // The main thread has served the descriptor; any thread.
  void Served();

 private:
  void Run();

  int m_fd;
  int m_stopFd = -1;  // an eventfd that ends the wait for the descriptor
  std::function<void()> m_wake;
  std::mutex m_lock;
  std::condition_variable m_served;
  std::uint64_t m_servedCount = 0;
  bool m_stop = false;
  std::thread m_thread;
};
