/*
 * Steps a generator with a fixed start state and shuffles visiting positions with its draws, so an
 * order depends on how many draws the process made before.
 */
#include "viewer/tools/qixvTmaRandom.h"

#include <utility>

std::int32_t qixvTmaRandom::Next()
{
  // From state 1 the first step gives 2745024, whose upper bits yield 41.
  m_state = m_state * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<std::int32_t>((m_state >> 16) & 0x7FFFu);
}

std::int32_t qixvTmaRandom::Draw(std::int32_t k)
{
  if (k < 1) return 0;
  return Next() % (k + 1);
}

qixvTmaRandom& qixvTmaRandom::Shared()
{
  static qixvTmaRandom shared;
  return shared;
}

void qixvTmaShuffle(std::vector<std::int32_t>& positions, qixvTmaRandom& random)
{
  for (std::size_t k = 1; k < positions.size(); ++k) {
    const auto j = static_cast<std::size_t>(random.Draw(static_cast<std::int32_t>(k)));
    if (j != k) std::swap(positions[k], positions[j]);
  }
}
