/*
 * Checks the splash picture in three steps: where its rectangle falls on a display, where the two
 * text lines land in the pixels, and that a missing picture or font leaves nothing behind. Text is
 * drawn onto a black image and located by the bounding box of changed pixels, so no reference
 * picture is needed.
 */
#include "viewer/app/qixvSplash.h"

#include "foundation/qixSystemFonts.h"
#include "platform/window/FakeWindow.h"

#include <gtest/gtest.h>

namespace win = platform::window;

namespace {

// Gives opaque black with four bytes per pixel, alpha last. The cast makes the size product
// unsigned and wide before it is multiplied.
platform::PixelImage Blank(int w, int h)
{
  platform::PixelImage p;
  p.width = w;
  p.height = h;
  p.channels = 4;
  p.pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
  return p;
}

// The bounding box of pixels that are no longer black.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// Tests the first byte of each pixel only. If nothing was drawn, the box stays inverted, with
// right and bottom at -1; otherwise both are inclusive.
Box Drawn(const platform::PixelImage& p)
{
  Box b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4] != 0) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

TEST(SplashPicture, PlacementCentresOnTheUsableArea)
{
  EXPECT_EQ(qixvSplashRect({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}, 420, 240), (win::Rect{750, 400, 420, 240}));
  // The usable area is x, y, width and height. 10 + (300 - 420) / 2 is -50, and (199 - 240) / 2 is
  // -20, as integer division rounds toward zero. Rounding down would give -21 here and -60 instead
  // of -59 below.
  EXPECT_EQ(qixvSplashRect({{0, 0, 300, 200}, {10, 0, 300, 199}, 96}, 420, 240), (win::Rect{-50, -20, 420, 240}));
  EXPECT_EQ(qixvSplashRect({{0, 0, 300, 200}, {0, 0, 301, 200}, 96}, 420, 240), (win::Rect{-59, -20, 420, 240}));
}

TEST(SplashPicture, LinesStandTopRightAndBottomCentre)
{
  const qixSystemFont font = GetSystemFont(0);
  if (font.file.empty()) GTEST_SKIP() << "no Latin font installed";
  platform::PixelImage top = Blank(420, 240);
  qixvDrawSplashText(top, "QIX.view 2.0.0 (research use only)", "", font.file, font.faceIndex);
  const Box a = Drawn(top);
  EXPECT_GE(a.right, 410);  // right-aligned 4 px from the edge (the last glyph's side bearing aside)
  // A 4 px margin in a 420 px picture makes column 415 the last one usable.
  EXPECT_LE(a.right, 415);
  EXPECT_GE(a.top, 4);
  EXPECT_LE(a.bottom, 24);
  // Light grey at full coverage somewhere.
  bool grey = false;
  for (std::size_t i = 0; i < top.pixels.size(); i += 4) grey |= top.pixels[i] == 232 && top.pixels[i + 1] == 232;
  EXPECT_TRUE(grey);

  platform::PixelImage bottom = Blank(420, 240);
  qixvDrawSplashText(bottom, "", kqixvSplashNotice, font.file, font.faceIndex);
  const Box b = Drawn(bottom);
  EXPECT_LE(b.bottom, 236);
  EXPECT_GE(b.top, 215);
  // The middle of the box should lie at 420 / 2 = 210, with some room for uneven glyph edges.
  EXPECT_NEAR((b.left + b.right) / 2.0, 210, 3);
}

TEST(SplashPicture, MissingPictureOrFontLeavesNoSplash)
{
  win::FakeWindowSystem system;
  system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
  qixvSplash splash(system);
  EXPECT_FALSE(splash.Start("line", "/nonexistent/splash.png"));
  EXPECT_FALSE(splash.IsShown());
  EXPECT_TRUE(system.Windows().empty());

  platform::PixelImage p = Blank(10, 10);
  // A copy taken beforehand proves that a font that can't be loaded leaves every byte unchanged.
  const auto before = p.pixels;
  qixvDrawSplashText(p, "text", "text", "/nonexistent/font.ttf", 0);
  EXPECT_EQ(p.pixels, before);
}

}  // namespace
