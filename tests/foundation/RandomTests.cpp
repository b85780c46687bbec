#include "foundation/qixRandom.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Random, IsTheStandardMersenneTwister)
{
  // The published check value of MT19937 with the default seed 5489.
  qixRandom random(5489);
  std::uint32_t value = 0;
  for (int i = 0; i < 10000; ++i)
    value = random.Next();
  EXPECT_EQ(value, 4123659995u);
}

TEST(Random, SystemSeedsDiffer)
{
  // Two seeds from the system source agree with odds of 1 in 2^32 per pair.
  std::set<std::uint32_t> firsts;
  for (int i = 0; i < 4; ++i)
    firsts.insert(qixRandom().Next());
  EXPECT_GT(firsts.size(), 1u);
}

TEST(Random, NextInRangeEnds)
{
  qixRandom random(7);
  qixRandom twin(7);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(random.NextInRange(0xFFFFFFFFu), twin.Next()) << "the full range is the raw output";
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(random.NextInRange(0), 0u);
}

TEST(Random, NextInRangeStaysInRangeAndCoversIt)
{
  qixRandom random(11);
  for (std::uint32_t max : {1u, 6u, 9u, 0x80000000u, 0xFFFFFFFEu}) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
      const std::uint32_t v = random.NextInRange(max);
      ASSERT_LE(v, max);
      seen.insert(v);
    }
    if (max < 10) {
      EXPECT_EQ(seen.size(), max + 1) << max;
    }
  }
}

TEST(Random, NextInRangeRejectsTheBiasedOutputs)
{
  // With range 2^31 + 1 nearly half of all outputs fall in the rejected
  // zone, so a thousand results must have consumed more outputs than that.
  qixRandom random(3);
  qixRandom twin(3);
  int draws = 0;
  for (int i = 0; i < 1000; ++i)
    random.NextInRange(0x80000000u);
  const std::uint32_t next = random.Next();
  while (twin.Next() != next)
    ++draws;
  EXPECT_GT(draws, 1300);
  EXPECT_LT(draws, 2500);
}

}  // namespace
