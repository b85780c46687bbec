#include "colourprofiles/qixBuiltInColorProfiles.h"

#include <gtest/gtest.h>

TEST(BuiltInTable, HoldsEightProfiles)
{
  EXPECT_EQ(builtInColorProfiles.size(), 8u);
}
