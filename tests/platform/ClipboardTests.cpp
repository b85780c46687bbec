#include "platform/clipboard/Clipboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Clipboard, HoldsOneKindAtATime)
{
  platform::clipboard::SetText("caf\xC3\xA9");
  EXPECT_EQ(platform::clipboard::GetText().value_or(""), "caf\xC3\xA9");
  EXPECT_FALSE(platform::clipboard::GetImage());

  platform::PixelImage image{2, 1, 3, {1, 2, 3, 4, 5, 6}};
  platform::clipboard::SetImage(image);
  EXPECT_FALSE(platform::clipboard::GetText());
  ASSERT_TRUE(platform::clipboard::GetImage());
  EXPECT_EQ(platform::clipboard::GetImage()->pixels, image.pixels);

  platform::clipboard::Clear();
  EXPECT_FALSE(platform::clipboard::GetImage());
}

}  // namespace
