/*
 * Sets and reads the clipboard held for the whole process, first on its own store and then with a
 * text backend installed, and checks that text and an image displace each other. Both tests work
 * on the same global state, so each clears it at the end. The second takes its backend out first,
 * because the backend's lambdas refer to a local variable.
 */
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

TEST(Clipboard, TextGoesThroughAnInstalledBackend)
{
  std::optional<std::string> system;  // the windowing layer's clipboard
  platform::clipboard::SetTextBackend(
      {[&system](const std::string& text) {
         // Empty text is kept as no text, which is how the image set below shows up as an emptied
         // system.
         system = text.empty() ? std::nullopt : std::optional<std::string>(text);
         return true;
       },
       [&system] { return system; }});
  EXPECT_TRUE(platform::clipboard::SetText("from us"));
  EXPECT_EQ(system.value_or(""), "from us");
  system = "from another program";
  EXPECT_EQ(platform::clipboard::GetText().value_or(""), "from another program");
  // An image stays in the store and empties the system's text.
  platform::clipboard::SetImage(platform::PixelImage{1, 1, 3, {7, 8, 9}});
  EXPECT_FALSE(system);
  EXPECT_FALSE(platform::clipboard::GetText());
  ASSERT_TRUE(platform::clipboard::GetImage());
  platform::clipboard::SetText("text again");
  EXPECT_FALSE(platform::clipboard::GetImage());
  // Removed before the clear, so that the clear reaches only the store.
  platform::clipboard::SetTextBackend({});
  platform::clipboard::Clear();
  EXPECT_FALSE(platform::clipboard::GetText());
  EXPECT_EQ(system.value_or(""), "text again");  // the store no longer calls it
}

}  // namespace
