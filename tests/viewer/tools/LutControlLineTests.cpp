// The look-up-table control line: its drawing and its generator thread.
#include "viewer/tools/qixvLutControlLine.h"

#include "tests/viewer/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::uint32_t PixelAt(const qixvLutControlLineTexture& texture, int x, int y)
{
  std::uint32_t value = 0;
  std::memcpy(&value, texture.GetPixelBuffer().GetData() + (static_cast<std::size_t>(y) * texture.GetSize().width + x) * 4,
              4);
  return value;
}

int CountNonTransparent(const qixvLutControlLineTexture& texture)
{
  int count = 0;
  const qixvSize size = texture.GetSize();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) count += PixelAt(texture, x, y) != 0 ? 1 : 0;
  return count;
}

using qixvtest::WaitFor;

}  // namespace

TEST(LutControlLine, DefaultTableIsAWhiteDiagonal)
{
  qixvLutControlLineTexture texture(qixLutSettings(), 1.0f);
  texture.Draw();
  ASSERT_EQ(texture.GetSize(), (qixvSize{256, 225}));
  // Column x shows about level x / 256 of the height, white where the
  // three channels coincide, and nothing far from it.
  for (const int x : {10, 100, 200}) {
    const int row = 224 - static_cast<int>(std::lround(x / 256.0 * 224.0));
    int white = 0;
    for (int y = 0; y < 225; ++y) {
      if (std::abs(y - row) > 3) {
        EXPECT_EQ(PixelAt(texture, x, y), 0u) << x << " " << y;
      } else {
        white += PixelAt(texture, x, y) == 0xFFFFFFFFu ? 1 : 0;
      }
    }
    EXPECT_GE(white, 1) << x;
    EXPECT_EQ(PixelAt(texture, x, 0), 0u) << x;
    EXPECT_EQ(PixelAt(texture, x, 224), 0u) << x;
  }
  EXPECT_EQ(PixelAt(texture, 0, 224), 0xFFFFFFFFu);  // starts at the bottom-left corner

  // Scale 2: 512 x 450 and a thicker line (13 pixels around a point).
  qixvLutControlLineTexture large(qixLutSettings(), 2.0f);
  large.Draw();
  ASSERT_EQ(large.GetSize(), (qixvSize{512, 450}));
  EXPECT_GT(CountNonTransparent(large), 2 * CountNonTransparent(texture));
  // Scale 1.25: rounded half away from zero.
  EXPECT_EQ(qixvLutControlLineTexture(qixLutSettings(), 1.25f).GetSize(), (qixvSize{320, 281}));
}

TEST(LutControlLine, LimitsAndCurves)
{
  qixLutSettings equal;
  equal.low = equal.high = 100;
  qixvLutControlLineTexture flat(equal, 1.0f);
  flat.Draw();
  EXPECT_EQ(CountNonTransparent(flat), 0);

  // Only red raised: red leaves the diagonal, green and blue stay together
  // (cyan), and only the columns between the limits are drawn.
  qixLutSettings red;
  red.red = 2.0f;
  red.low = 64;
  red.high = 192;
  qixvLutControlLineTexture coloured(red, 1.0f);
  coloured.Draw();
  bool sawRed = false, sawCyan = false;
  for (int y = 0; y < 225; ++y) {
    sawRed = sawRed || PixelAt(coloured, 90, y) == 0xFFFF0000u;
    sawCyan = sawCyan || PixelAt(coloured, 90, y) == 0xFF00FFFFu;
    EXPECT_EQ(PixelAt(coloured, 20, y), 0u);
    EXPECT_EQ(PixelAt(coloured, 230, y), 0u);
  }
  EXPECT_TRUE(sawRed);
  EXPECT_TRUE(sawCyan);

  // An inverted table (low above high gives nothing; a contrast below 0
  // falls): its falling line is drawn too.
  qixLutSettings inverted;
  inverted.contrast = -1.0f;
  qixvLutControlLineTexture falling(inverted, 1.0f);
  falling.Draw();
  qixvLutControlLineTexture rising(qixLutSettings(), 1.0f);
  rising.Draw();
  EXPECT_GT(CountNonTransparent(falling), CountNonTransparent(rising) / 4);
  // Half way along the falling line is drawn (a gap there before).
  int middle = 0;
  for (int y = 0; y < 225; ++y) middle += PixelAt(falling, 128, y) != 0 ? 1 : 0;
  EXPECT_GT(middle, 0);
}

TEST(LutControlLine, GeneratorDrawsTheNewestRequestOnce)
{
  qixvLutControlLineGenerator generator;
  EXPECT_EQ(generator.TakeResult(), nullptr);
  generator.Request(qixLutSettings(), 1.0f);
  ASSERT_TRUE(WaitFor([&] { return !generator.IsBusy(); }));
  EXPECT_EQ(generator.GetDrawCount(), 1);
  // An equal request draws nothing.
  generator.Request(qixLutSettings(), 1.0f);
  EXPECT_FALSE(generator.IsBusy());
  EXPECT_EQ(generator.GetDrawCount(), 1);
  auto first = generator.TakeResult();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetSize(), (qixvSize{256, 225}));
  EXPECT_EQ(generator.TakeResult(), nullptr);

  // Many requests in a row: the last one's picture is the one left.
  for (int i = 1; i <= 50; ++i) {
    qixLutSettings settings;
    settings.high = 100 + i;
    generator.Request(settings, 2.0f);
  }
  ASSERT_TRUE(WaitFor([&] { return !generator.IsBusy(); }));
  auto last = generator.TakeResult();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetSize(), (qixvSize{512, 450}));
  EXPECT_LE(generator.GetDrawCount(), 51);
  // A new scale alone is a new request.
  qixLutSettings settings;
  settings.high = 150;
  generator.Request(settings, 1.0f);
  // Destroyed while it may still draw: the destructor waits.
}
