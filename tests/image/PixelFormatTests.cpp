#include "foundation/qixException.h"
#include "image/qixPixelFormat.h"

#include <gtest/gtest.h>

TEST(PixelFormat, RowStepAndPadBytes)
{
  EXPECT_EQ(qixPixelFormatDefault.GetRowStep(3), 12);
}
