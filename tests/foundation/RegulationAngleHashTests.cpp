/*
 * Checks the process-wide regulation code and its lookups, angle normalisation and snapping,
 * relative float comparison, and the string hash, mostly through tables of input and expected
 * output.
 */
#include "foundation/qixAngle.h"
#include "foundation/qixHash.h"
#include "foundation/qixMedicalRegulation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(MedicalRegulation, ProgramCodeStartsEmptyAndIsReplaced)
{
  // The code is global state, so the test keeps its own copy and puts it back at the end. The next
  // check also needs that no earlier test leaves a code set.
  const qixString before = GetMedicalRegulation();
  EXPECT_EQ(before, "");
  SetMedicalRegulation("RUO");
  EXPECT_EQ(GetMedicalRegulation(), "RUO");
  SetMedicalRegulation(before);
}

TEST(MedicalRegulation, ClinicalCompatibleAndNames)
{
  EXPECT_FALSE(IsClinicalRegulation(""));
  EXPECT_FALSE(IsClinicalRegulation("RUO"));
  EXPECT_FALSE(IsClinicalRegulation("ruo"));
  EXPECT_TRUE(IsClinicalRegulation("IVD"));

  struct Case {
    const char* program;
    const char* other;
    bool compatible;
  };
  // The relation has a direction: IVR accepts JPN and KOR, but JPN does not accept IVR. Only the
  // match of IVR as program ignores case; equal codes must match exactly, so "ivd" and "IVD"
  // differ.
  const Case cases[] = {
      {"IVR", "JPN", true}, {"IVR", "jpn", false}, {"IVD", "IVD", true}, {"IVD", "IVR", false},
      {"ivr", "KOR", true}, {"IVR", "IVD", false}, {"JPN", "IVR", false}, {"ivd", "IVD", false},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsRegulationCompatible(c.program, c.other), c.compatible) << c.program << "/" << c.other;

  EXPECT_EQ(GetRegulationName("ivd", "(", ")"), "(CE-IVD)");
  EXPECT_EQ(GetRegulationName("RUO", "", ""), "research use only");
  EXPECT_EQ(GetRegulationName("CMD", "[", "]"), "[Canada]");
  // An unknown or empty code gives an empty name without the brackets.
  EXPECT_EQ(GetRegulationName("XYZ", "(", ")"), "");
  EXPECT_EQ(GetRegulationName("", "(", ")"), "");
}

TEST(Angles, NormaliseAndSnap)
{
  const std::pair<float, float> normalised[] = {
      {-90, 270}, {-360, 360}, {720, 0}, {359.5f, 359.5f}, {-0.5f, 359.5f}, {45, 45}, {-720, 360},
  };
  for (const auto& [in, out] : normalised)
    EXPECT_FLOAT_EQ(NormalizeAngle(in), out) << in;

  // A negative input gets 360 added to its remainder, so -360 gives 360 while 720 gives 0. INT_MIN
  // leaves -128 and becomes 232; negating it first would overflow.
  const std::pair<int, int> normalisedInt[] = {
      {-90, 270}, {-360, 360}, {720, 0}, {359, 359}, {-1, 359}, {INT_MIN, 232}, {INT_MAX, 127},
  };
  for (const auto& [in, out] : normalisedInt)
    EXPECT_EQ(NormalizeAngleInt(in), out) << in;

  // The diagonals 45, 135 and 225 snap upwards, but 315 snaps down to 270.
  const std::pair<float, float> snapped[] = {
      {-30, 0}, {44.9f, 0}, {45, 90}, {134, 90}, {135, 180}, {225, 270}, {315, 270}, {315.1f, 0}, {-360, 0},
  };
  for (const auto& [in, out] : snapped)
    EXPECT_EQ(SnapToQuarterTurn(in), out) << in;
}

TEST(Angles, NearlyEqualIsRelativeToTheFirstValue)
{
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(NearlyEqual(0, 0));  // equal values, though 0/0 is not a number
  EXPECT_TRUE(NearlyEqual(inf, inf));
  // The difference is divided by the first value: 0.5 % passes here, 0.8 % passes for -50, and 1 %
  // fails.
  EXPECT_TRUE(NearlyEqual(100, 100.5f));
  EXPECT_FALSE(NearlyEqual(100, 101));
  EXPECT_FALSE(NearlyEqual(0, 0.001f));
  EXPECT_TRUE(NearlyEqual(-50, -50.4f));
  EXPECT_FALSE(NearlyEqual(nan, nan));
}

TEST(HashString, SignExtendsBytes)
{
  EXPECT_EQ(HashString(""), 0u);
  EXPECT_EQ(HashString("a"), 0x610098b3u);
  EXPECT_EQ(HashString("Hello"), 0xa4af9ad8u);
  // The byte 0x80 enters the sum as 0xFFFFFF80. Plain char is unsigned on some platforms, so the
  // hash must not rely on its default sign.
  EXPECT_EQ(HashString("\x80"), 0x7fff3680u);    // over unsigned bytes: 0x8000c980
  EXPECT_EQ(HashString("été"), 0x7881d8dcu);     // over unsigned bytes: 0xe20d5edc
}

}  // namespace
