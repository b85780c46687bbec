#pragma once
// A millisecond stopwatch over a monotonic high-resolution counter, started
// when it is built. Readings are whole milliseconds, truncated, computed in
// 64-bit integer arithmetic. A timer is a plain value used by one thread at
// a time; nothing in it throws.
#include <cstdint>

class qixTimer final {
 public:
  // The counter a timer reads: a function giving the current count and the
  // counts per second. A clock without a counter or with a frequency not
  // above 0 is replaced by the default. The default is the system's steady clock in
  // nanoseconds; tests pass a counter they move by hand.
  struct Clock {
    std::int64_t (*counter)();
    std::int64_t frequency;
  };
  static Clock SteadyClock();

  qixTimer() : qixTimer(SteadyClock()) {}
  explicit qixTimer(const Clock& clock);

  // Starts again from 0.
  void Reset();

  // Takes the current count as the new start; the same as Reset.
  void Start();

  // Milliseconds since the last construction, Reset, Start or Restart.
  std::int64_t GetElapsed() const;

  // GetElapsed, then Reset.
  std::int64_t Restart();

  // The current value of the timer's counter, in counts.
  std::int64_t GetCounter() const { return m_clock.counter(); }

 private:
  std::int64_t ElapsedAt(std::int64_t now) const;

  Clock m_clock;
  std::int64_t m_start = 0;
};
