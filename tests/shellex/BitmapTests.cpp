// The bitmap handles of the component layer: what CreateDIBSection makes
// and refuses, and that a handle names its bitmap until DeleteObject.
#include "platform/com/Bitmap.h"

#include <gtest/gtest.h>

namespace {

// Builds a header that is accepted for ordinary sizes, so a test can spoil one field at a time. A
// negative height means that the top row comes first.
BITMAPINFO Header(LONG width, LONG height, std::uint16_t bits = 24)
{
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

TEST(Bitmap, HandleNamesZeroedPixelsUntilDeleted)
{
  // The count covers the whole process, so the test compares with its starting value and not with
  // zero.
  const std::size_t before = platform::com::LiveBitmapCount();
  const BITMAPINFO info = Header(101, -3);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  // A row of 101 pixels at 24 bits takes 303 bytes and is padded to 304. The height of -3 still
  // means three rows, so 912 bytes are checked.
  for (std::size_t i = 0; i < 304u * 3; ++i)
    ASSERT_EQ(static_cast<std::uint8_t*>(bits)[i], 0) << i;
  BITMAPINFOHEADER header{};
  const std::uint8_t* pixels = nullptr;
  ASSERT_TRUE(platform::com::GetBitmapInfo(bitmap, header, pixels));
  // The lookup gives the address of the bitmap's own pixels, not a copy, and the height below
  // keeps its sign.
  EXPECT_EQ(pixels, bits);
  EXPECT_EQ(header.biHeight, -3);
  EXPECT_EQ(platform::com::LiveBitmapCount(), before + 1);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "a handle names nothing once deleted";
  EXPECT_FALSE(platform::com::GetBitmapInfo(bitmap, header, pixels));
  // Back at the starting value, the count shows that the refused second delete was not subtracted.
  EXPECT_EQ(platform::com::LiveBitmapCount(), before);
}

TEST(Bitmap, RefusesWhatItCannotMake)
{
  struct Case {
    const char* name;
    BITMAPINFO info;
  };
  BITMAPINFO wrongSize = Header(10, 10);
  wrongSize.bmiHeader.biSize = 12;
  BITMAPINFO compressed = Header(10, 10);
  compressed.bmiHeader.biCompression = 1;
  // The last row needs 120000 bytes for each of 40000 rows, 4.8 billion in all. That is also more
  // than 32 bits can hold, so a size computed in 32 bits would wrap.
  const Case cases[] = {
      {"zero width", Header(0, 10)},        {"zero height", Header(10, 0)},
      {"8 bits", Header(10, 10, 8)},        {"header size", wrongSize},
      {"compressed", compressed},           {"above 1 GiB", Header(40000, -40000)},
  };
  for (const Case& c : cases) {
    // The pointer starts out non-null, so finding null afterwards shows that the refusal itself
    // cleared it.
    void* bits = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CreateDIBSection(nullptr, &c.info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.name;
    EXPECT_EQ(bits, nullptr) << c.name;
  }
  const BITMAPINFO good = Header(4, 4);
  void* bits = nullptr;
  int context = 0;
  // The header is good here, so the context, or the missing place for the pixels in the next call,
  // is the only ground for refusal.
  EXPECT_EQ(CreateDIBSection(&context, &good, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(nullptr, &good, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
  // Rows are rounded up to a multiple of four bytes: 303 becomes 304, while 404 already fits.
  EXPECT_EQ(DibRowBytes(101, 24), 304u);
  EXPECT_EQ(DibRowBytes(101, 32), 404u);
}

}  // namespace
