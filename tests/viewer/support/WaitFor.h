#pragma once
// Waiting for another thread's work: the condition polled every 2 ms, for
// at most 30 s (a busy machine is slow, never that slow).
#include <chrono>
#include <thread>

namespace qixvtest {

// True once the condition holds; false when 30 s passed without it.
template <class Condition>
bool WaitFor(Condition condition)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace qixvtest
