#include "foundation/qixTimer.h"

#include <chrono>

namespace {

std::int64_t SteadyNanoseconds()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

qixTimer::Clock qixTimer::SteadyClock()
{
  return Clock{&SteadyNanoseconds, 1000000000};
}

qixTimer::qixTimer(const Clock& clock) : m_clock(clock)
{
  if (m_clock.counter == nullptr || m_clock.frequency <= 0)
    m_clock = SteadyClock();
  Reset();
}

void qixTimer::Reset()
{
  m_start = GetCounter();
}

void qixTimer::Start()
{
  m_start = GetCounter();
}

std::int64_t qixTimer::GetElapsed() const
{
  return ElapsedAt(GetCounter());
}

std::int64_t qixTimer::ElapsedAt(std::int64_t now) const
{
  const std::int64_t counts = now - m_start;
  const std::int64_t f = m_clock.frequency;
  // counts x 1000 / f, split so that a nanosecond counter does not overflow
  // after 106 days; the result is the same truncated value.
  return counts / f * 1000 + counts % f * 1000 / f;
}

std::int64_t qixTimer::Restart()
{
  // One reading serves both, so no time falls between two laps.
  const std::int64_t now = GetCounter();
  const std::int64_t elapsed = ElapsedAt(now);
  m_start = now;
  return elapsed;
}
