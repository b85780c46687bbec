#pragma once
// The library's source of random numbers: the standard 32-bit Mersenne
// Twister (MT19937), seeded once from the system's non-deterministic source.
// Not for secrets that must resist prediction: MT19937 can be recovered from
// its outputs. Each object is used by one thread; users create their own.
#include <cstdint>
#include <random>

class qixRandom final {
 public:
  // Seeds from std::random_device. Throws std::system_error only when the
  // system has no random source at all.
  qixRandom();
  // A fixed seed, for reproducible sequences.
  explicit qixRandom(std::uint32_t seed) : m_engine(seed) {}

  // The next raw 32-bit output.
  std::uint32_t Next() { return static_cast<std::uint32_t>(m_engine()); }

  // An unbiased integer in 0 ... max (inclusive), by multiply-and-shift with
  // rejection; NextInRange(0xFFFFFFFF) is the raw output.
  std::uint32_t NextInRange(std::uint32_t max);

 private:
  std::mt19937 m_engine;
};
