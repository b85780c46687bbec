/*
 * Checks text and images on their way through the clipboard, and the printing and generating of
 * GUIDs. Bitmaps are written with the function under test and read back through the platform
 * layer, which shows the rows and channels really stored. The clipboard is state shared by the
 * tests, so each one that uses it sets the content before reading.
 */
#include "foundation/qixClipboard.h"
#include "foundation/qixGuid.h"
#include "platform/clipboard/Clipboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ClipboardText, RoundTripsUtf8AndReadsEmptyWithoutText)
{
  SetClipboardText("Größe 日本 µm");
  EXPECT_EQ(GetClipboardText(), "Größe 日本 µm");
  SetClipboardText("");
  EXPECT_EQ(GetClipboardText(), "");

  // A cleared clipboard and one that holds just an image both read as empty text, the same as a
  // stored empty string.
  platform::clipboard::Clear();
  EXPECT_EQ(GetClipboardText(), "");
  platform::clipboard::SetImage(platform::PixelImage{1, 1, 3, {1, 2, 3}});
  EXPECT_EQ(GetClipboardText(), "");
}

// 2 x 2 pixels, 24 bits, rows padded to 8 bytes, stored bottom row first.
const std::vector<std::uint8_t> kBottomUp = {
    // bottom row: blue, green, red of (0,1) and (1,1), then 2 pad bytes
    30, 20, 10, 60, 50, 40, 0, 0,
    // top row
    3, 2, 1, 6, 5, 4, 0, 0,
};
// The same pixels top row first, in red, green, blue order and without padding: the second row of
// kBottomUp starts 3, 2, 1 and becomes 1, 2, 3 here.
const std::vector<std::uint8_t> kTopRgb = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60};

TEST(ClipboardDib, ConvertsRowsAndChannelOrder)
{
  // Only the size is set; the test relies on the header's defaults describing an uncompressed
  // 24-bit bitmap.
  qixDibHeader header;
  header.width = 2;
  header.height = 2;
  SetClipboardDib(header, kBottomUp.data(), kBottomUp.size());
  auto image = platform::clipboard::GetImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->channels, 3);
  EXPECT_EQ(image->pixels, kTopRgb);

  // A negative height stores the rows top-down, as the raw buffer image sends them.
  const std::vector<std::uint8_t> topDown = {3, 2, 1, 6, 5, 4, 0, 0, 30, 20, 10, 60, 50, 40, 0, 0};
  header.height = -2;
  SetClipboardDib(header, topDown.data(), topDown.size());
  image = platform::clipboard::GetImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels, kTopRgb);
}

TEST(ClipboardDib, RefusesBadHeadersAndShortDataWithoutTouchingTheClipboard)
{
  struct Case {
    const char* name;
    void (*mutate)(qixDibHeader&);
    std::size_t bytes;
  };
  // A row of 2 x 3 = 6 bytes is padded to 8, so two rows need exactly 16 bytes and 15 is one
  // short. The huge case needs 3 * 2^60 bytes, whose low 32 bits are zero; a size cut to 32 bits
  // would seem to fit.
  const Case cases[] = {
      {"short-data", [](qixDibHeader&) {}, 15},
      {"16-bit", [](qixDibHeader& h) { h.bitCount = 16; }, 16},
      {"compressed", [](qixDibHeader& h) { h.compression = 1; }, 16},
      {"zero-width", [](qixDibHeader& h) { h.width = 0; }, 16},
      {"negative-width", [](qixDibHeader& h) { h.width = -2; }, 16},
      {"huge", [](qixDibHeader& h) { h.width = h.height = 1 << 30; }, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Put there anew for each case, so a refused bitmap that cleared or replaced the content would
    // show.
    SetClipboardText("kept");
    qixDibHeader header;
    header.width = 2;
    header.height = 2;
    c.mutate(header);
    SetClipboardDib(header, kBottomUp.data(), c.bytes);
    EXPECT_EQ(GetClipboardText(), "kept");
  }
}

TEST(qixGuid, PrintsFieldsInWindowsOrder)
{
  EXPECT_EQ(qixGuid().ToString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(qixGuid(false).IsNull());

  qixGuid guid;
  // The first three fields print as numbers, highest digit first and with leading zeros, 0x0a45 as
  // "0a45". The bytes of data4 print in storage order, the first two as a group of their own.
  guid.data1 = 0x1234abcd;
  guid.data2 = 0xef01;
  guid.data3 = 0x0a45;
  guid.data4 = {0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x05};
  EXPECT_EQ(guid.ToString(), "1234abcd-ef01-0a45-6789-abcdef012305");
  EXPECT_EQ(guid.ToString(true), "1234ABCD-EF01-0A45-6789-ABCDEF012305");
}

TEST(qixGuid, GeneratesDistinctVersion4Values)
{
  const qixGuid a(true), b(true);
  EXPECT_FALSE(a.IsNull());
  EXPECT_NE(a, b);
  // xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx in lower-case hexadecimal
  const qixString text = a.ToString();
  // Stops the test on a wrong length, since the checks below index up to position 19. Position 14
  // holds the version digit and 19 the variant.
  ASSERT_EQ(text.size(), 36u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(text[i], '-') << text;
    else
      EXPECT_NE(qixString("0123456789abcdef").find(text[i]), qixString::npos) << text;
  }
  EXPECT_EQ(text[14], '4') << text;
  EXPECT_NE(qixString("89ab").find(text[19]), qixString::npos) << text;
}

}  // namespace
