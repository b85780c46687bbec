#pragma once
// An auto-reset event: one Set releases one Wait, and the event falls back to
// not signalled as that Wait returns. Several Sets before a Wait count once.
// Sleeping worker threads are woken through it.
//
// All operations are thread-safe. The event must outlive every call of Wait
// on it; Close (or the destructor) releases waiters still blocked.
#include <condition_variable>
#include <mutex>

class qixEvent final {
 public:
  // Not created yet: Set and Wait fail until Create.
  qixEvent() = default;
  ~qixEvent() { Close(); }
  qixEvent(const qixEvent&) = delete;
  qixEvent& operator=(const qixEvent&) = delete;

  // Makes the event usable, not signalled. Creating again resets it.
  void Create();

  // Signals the event. False when it has not been created or was closed.
  bool Set();

  // Blocks without time limit until the event is signalled, then consumes
  // the signal and returns true. Returns false at once when the event has
  // not been created, and false to waiters released by Close.
  bool Wait();

  // The zero-time wait: consumes a pending signal and returns true, else
  // returns false at once.
  bool TryWait();

  // Ends the event; waiters return false. Closing twice does nothing.
  void Close();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_created = false;
  bool m_signalled = false;
  unsigned m_generation = 0;  // counts Closes, so that waiters notice one
};
