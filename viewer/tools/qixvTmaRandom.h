#pragma once
// The pseudo-random numbers of the TMA visiting order: a linear
// congruential generator of 15-bit values (state x 214013 + 2531011, value
// (state >> 16) & 0x7FFF) whose state starts at 1 and is never seeded, so
// that a shuffled order repeats from one run of the program to the next.
// It belongs to the TMA grids alone: nothing else draws from it, and it
// draws from nothing else.
//
// Main thread only (the grids' thread); no locks.
#include <cstdint>
#include <vector>

class qixvTmaRandom final {
 public:
  // The next value, 0 to 32767.
  std::int32_t Next();
  // A value from 0 to k inclusive: Next() % (k + 1); 0 for k below 1.
  std::int32_t Draw(std::int32_t k);

  // The generator the grid sets of the process share.
  static qixvTmaRandom& Shared();

 private:
  std::uint32_t m_state = 1;
};

// Shuffles the positions in place: for k from 1 to n - 1, j drawn from 0 to
// k and positions k and j exchanged.
void qixvTmaShuffle(std::vector<std::int32_t>& positions, qixvTmaRandom& random);
