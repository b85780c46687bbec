#include "viewer/documents/qixvLogos.h"

#include "PaneTestSupport.h"
#include "foundation/qixException.h"
#include "viewer/documents/qixvPlaceholderDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

TEST(Logos, LoadReadsLogoAndSpriteSheetAndTheBackgroundOnlyWhenAskedOnce)
{
  panetest::ResourceScope resources;
  panetest::RecordingDevice device({64, 64});
  qixvLogos logos;
  logos.Load(device);
  ASSERT_NE(logos.GetLogo(), nullptr);
  ASSERT_NE(logos.GetWorking(), nullptr);
  EXPECT_EQ(logos.GetLogo()->GetWidth(), 512);
  EXPECT_EQ(logos.GetWorking()->GetWidth() % 4, 0);  // a 4 x 4 sheet
  EXPECT_FALSE(logos.IsBackgroundLoaded());
  qixvTexture* background = logos.GetBackground(device);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(logos.GetBackground(device), background);
  logos.Release();
  EXPECT_EQ(logos.GetLogo(), nullptr);
}

class GuiFolder : public ::testing::Test {
 protected:
  void SetUp() override
  {
    root = std::filesystem::temp_directory_path() / ("qix-logos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "gui");
    const std::filesystem::path source = std::filesystem::path(QIX_TEST_SOURCE_DIR) / "gui";
    std::filesystem::copy_file(source / "background.bmp", root / "gui" / "UPPER.BMP",
                               std::filesystem::copy_options::overwrite_existing);
    // A BMP under a TGA name is read as TGA, and refused as one.
    std::filesystem::copy_file(source / "background.bmp", root / "gui" / "picture.Tga",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("QIX_RESOURCE_DIR", root.c_str(), 1);
  }
  void TearDown() override
  {
    unsetenv("QIX_RESOURCE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root;
  panetest::RecordingDevice device{{64, 64}};
};

TEST_F(GuiFolder, ExtensionBmpInAnyCaseGoesThroughTheImageLibraryAnythingElseIsTga)
{
  std::unique_ptr<qixvTexture> upper = LoadGuiTexture(device, "UPPER.BMP");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->GetWidth(), 128);
  EXPECT_EQ(LoadGuiTexture(device, "picture.Tga"), nullptr);
}

TEST_F(GuiFolder, MissingBackgroundFailsWithItsPathAndIsTriedAgain)
{
  qixvLogos logos;
  try {
    logos.GetBackground(device);
    FAIL() << "no exception";
  } catch (const qixException& e) {
    // The file layer's error for a file that is not there.
    EXPECT_NE(qixString(e.what()).find("background.bmp"), qixString::npos) << e.what();
  }
  EXPECT_FALSE(logos.IsBackgroundLoaded());
  std::filesystem::copy_file(root / "gui" / "UPPER.BMP", root / "gui" / "background.bmp");
  EXPECT_NE(logos.GetBackground(device), nullptr);
}

}  // namespace

namespace logo_bounds {
namespace {

// A 4 x 3 TGA of 32 bits (or 24): alpha 0 everywhere but at the given
// texels (x, y as shown, top row first), written in the given row order.
qixBuffer MakeTga(int bits, bool topDown, const std::vector<std::pair<int, int>>& opaque, std::size_t cut = 0)
{
  const int w = 4, h = 3, bpp = bits / 8;
  std::vector<std::uint8_t> bytes(18 + static_cast<std::size_t>(w * h * bpp), 0);
  bytes[2] = 2;
  bytes[12] = w;
  bytes[14] = h;
  bytes[16] = static_cast<std::uint8_t>(bits);
  bytes[17] = topDown ? 0x28 : 0x08;
  for (const auto& [x, y] : opaque) {
    const int row = topDown ? y : h - 1 - y;
    if (bpp == 4) bytes[18 + static_cast<std::size_t>((row * w + x) * 4 + 3)] = 200;
  }
  bytes.resize(bytes.size() - cut);
  qixBuffer buffer(bytes.size(), "test TGA");
  std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
  return buffer;
}

struct BoundsCase {
  const char* name;
  int bits;
  bool topDown;
  std::vector<std::pair<int, int>> opaque;
  qixvRect region;
  std::size_t cut;
  qixvRect expected;
};

TEST(LogoOpaqueBounds, TheSmallestRectangleOfTheVisibleTexelsInsideTheRegion)
{
  const qixvRect all{0, 0, 4, 3};
  const std::vector<BoundsCase> cases = {
      {"top-down", 32, true, {{1, 0}, {2, 1}}, all, 0, {1, 0, 3, 2}},
      {"bottom-up rows as shown", 32, false, {{1, 0}, {2, 1}}, all, 0, {1, 0, 3, 2}},
      {"one texel", 32, false, {{3, 2}}, all, 0, {3, 2, 4, 3}},
      {"outside the region ignored", 32, true, {{0, 0}, {2, 2}}, {1, 1, 4, 3}, 0, {2, 2, 3, 3}},
      {"all transparent", 32, true, {}, all, 0, {}},
      {"24 bits are opaque", 24, true, {}, {1, 0, 3, 9}, 0, {1, 0, 3, 3}},
      {"region larger than the picture", 32, true, {{0, 2}}, {-5, -5, 50, 50}, 0, {0, 2, 1, 3}},
      {"truncated file: the region", 32, true, {{1, 1}}, all, 1, all},
  };
  for (const BoundsCase& c : cases)
    EXPECT_EQ(TgaOpaqueBounds(MakeTga(c.bits, c.topDown, c.opaque, c.cut), c.region), c.expected) << c.name;
  qixBuffer notTga(4, "not TGA");
  std::memset(notTga.GetData(), 0, 4);
  EXPECT_EQ(TgaOpaqueBounds(notTga, all), all);
}

TEST(LogoOpaqueBounds, TheLogoIsMeasuredOnLoad)
{
  panetest::ResourceScope resources;
  panetest::RecordingDevice device({64, 64});
  qixvLogos logos;
  EXPECT_EQ(logos.GetLogoOpaqueBounds(), qixvLogos::kLogoRegion);
  logos.Load(device);
  const qixvRect opaque = logos.GetLogoOpaqueBounds();
  // The logo has transparent margins on every side within its rows.
  EXPECT_GT(opaque.left, 0);
  EXPECT_GT(opaque.top, 0);
  EXPECT_LT(opaque.right, 512);
  EXPECT_LT(opaque.bottom, 355);
  EXPECT_LT(static_cast<double>(opaque.Width()) * opaque.Height(), 0.8 * 512 * 355);

  // The cover's bands run from the row above the first visible one to the
  // row below the last.
  const qixvPictureCover& cover = logos.GetLogoCover();
  ASSERT_TRUE(cover.IsMeasured());
  ASSERT_GE(cover.GetBands().size(), 2u);
  EXPECT_EQ(cover.GetBands().front(), opaque.top - 1);
  EXPECT_EQ(cover.GetBands().back(), opaque.bottom + 1);
  logos.Release();
  EXPECT_EQ(logos.GetLogoOpaqueBounds(), qixvLogos::kLogoRegion);
  EXPECT_FALSE(logos.GetLogoCover().IsMeasured());
}

// A w x h TGA of 32 bits, bottom row first, transparent but at the given
// texels (x, y as shown).
qixBuffer MakePicture(int w, int h, const std::vector<std::pair<int, int>>& opaque)
{
  std::vector<std::uint8_t> bytes(18 + static_cast<std::size_t>(w * h * 4), 0);
  bytes[2] = 2;
  bytes[12] = static_cast<std::uint8_t>(w);
  bytes[14] = static_cast<std::uint8_t>(h);
  bytes[16] = 32;
  bytes[17] = 0x08;
  for (const auto& [x, y] : opaque) bytes[18 + static_cast<std::size_t>(((h - 1 - y) * w + x) * 4 + 3)] = 1;
  qixBuffer buffer(bytes.size(), "test TGA");
  std::memcpy(buffer.GetData(), bytes.data(), bytes.size());
  return buffer;
}

struct Placement {
  float left, top, scale;
  qixvRect clip;
};

// Every pixel of clip whose centre falls in the quad of region (placed as
// given) and whose bilinear read (the two texels on either side of its
// centre in each direction, clamped to the picture) takes in an opaque
// texel must lie in exactly one part; no part leaves clip or meets another.
// Answers how many pixels show the picture.
int ExpectCovered(const char* name, const qixvPictureCover& cover, int w, int h,
                   const std::vector<std::pair<int, int>>& opaque, const qixvRect& region, const Placement& at)
{
  SCOPED_TRACE(::testing::Message() << name << " at " << at.left << ", " << at.top << " scale " << at.scale);
  const std::vector<qixvRect> parts = cover.GetParts(at.left, at.top, at.scale, at.clip);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const qixvRect& p = parts[i];
    EXPECT_TRUE(p.left < p.right && p.top < p.bottom && p.left >= at.clip.left && p.right <= at.clip.right &&
                p.top >= at.clip.top && p.bottom <= at.clip.bottom)
        << "part " << i;
    for (std::size_t j = 0; j < i; ++j) {
      const qixvRect& q = parts[j];
      EXPECT_FALSE(p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
          << "parts " << j << " and " << i << " overlap";
    }
  }
  std::vector<bool> visible(static_cast<std::size_t>(w * h), false);
  for (const auto& [x, y] : opaque) visible[static_cast<std::size_t>(y * w + x)] = true;
  const auto at2 = [&](int x, int y) {
    return visible[static_cast<std::size_t>(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
  };
  int missed = 0;
  int needed = 0;
  for (int py = at.clip.top; py < at.clip.bottom; ++py)
    for (int px = at.clip.left; px < at.clip.right; ++px) {
      const double u = (px + 0.5 - at.left) / at.scale;
      const double v = (py + 0.5 - at.top) / at.scale;
      if (u < 0 || v < 0 || u >= region.Width() || v >= region.Height()) continue;
      const int tx = static_cast<int>(std::floor(region.left + u - 0.5));
      const int ty = static_cast<int>(std::floor(region.top + v - 0.5));
      if (!at2(tx, ty) && !at2(tx + 1, ty) && !at2(tx, ty + 1) && !at2(tx + 1, ty + 1)) continue;
      ++needed;
      const auto in = [&](const qixvRect& p) { return px >= p.left && px < p.right && py >= p.top && py < p.bottom; };
      if (std::none_of(parts.begin(), parts.end(), in)) ++missed;
    }
  EXPECT_EQ(missed, 0) << "of " << needed << " pixels that show the picture";
  return needed;
}

TEST(PictureCover, ThePartsHoldEveryPixelThatShowsAnOpaqueTexelOnceAndLeaveTheRestOut)
{
  const int w = 40, h = 30;
  const qixvRect region{2, 1, 38, 28};
  std::vector<std::pair<int, int>> ring;
  for (int y = 4; y < 26; ++y)
    for (int x = 5; x < 35; ++x) {
      const double dx = (x - 20) / 15.0, dy = (y - 15) / 11.0;
      const double r = dx * dx + dy * dy;
      if (r > 0.5 && r < 1.0) ring.emplace_back(x, y);
    }
  struct Shape {
    const char* name;
    std::vector<std::pair<int, int>> opaque;
  };
  const std::vector<Shape> shapes = {
      {"one texel", {{20, 14}}},
      {"ring", ring},
      // Read only by the region's edge pixels: the row above the region
      // and the column right of it.
      {"beside the region", {{10, 0}, {38, 20}}},
      {"corners", {{2, 1}, {37, 27}}},
      // Bands that meet between rows of other columns.
      {"apart", {{5, 5}, {30, 20}, {8, 13}}},
  };
  // Shrunk, about the logo's own sizes, enlarged, off the pixel grid, and
  // clipped by a pane that shows part of the quad.
  std::vector<Placement> placements = {
      {0.0f, 0.0f, 1.0f, {0, 0, 60, 40}},         {13.25f, 7.6f, 1.84f, {0, 0, 100, 80}},
      {3.5f, 2.25f, 0.37f, {0, 0, 30, 20}},      {-20.4f, 11.9f, 4.7f, {0, 0, 150, 160}},
      {5.0f, 5.0f, 2.5f, {30, 20, 70, 60}},      {0.7f, 0.3f, 0.05f, {0, 0, 8, 8}},
  };
  for (int shift = 0; shift < 8; ++shift)
    placements.push_back({0.5f * shift, 0.5f * shift, 1.84f + 0.1f * shift, {0, 0, 90, 70}});
  for (const Shape& shape : shapes) {
    const qixvPictureCover cover = qixvPictureCover::FromTga(MakePicture(w, h, shape.opaque), region);
    ASSERT_TRUE(cover.IsMeasured()) << shape.name;
    ASSERT_FALSE(cover.IsEmpty()) << shape.name;
    int shown = 0;
    for (const Placement& at : placements) shown += ExpectCovered(shape.name, cover, w, h, shape.opaque, region, at);
    EXPECT_GT(shown, 50) << shape.name;
  }
  // What is left out: one texel enlarged 4.7 times needs a few pixels, not
  // the quad.
  const qixvPictureCover one = qixvPictureCover::FromTga(MakePicture(w, h, {{20, 14}}), region);
  std::int64_t area = 0;
  for (const qixvRect& part : one.GetParts(0.0f, 0.0f, 4.7f, {0, 0, 200, 200}))
    area += std::int64_t{part.Width()} * part.Height();
  EXPECT_LE(area, 20 * 20);
}

TEST(PictureCover, WhatIsNotMeasuredIsDrawnWholeAndWhatIsTransparentNotAtAll)
{
  const qixvRect clip{0, 0, 50, 40};
  const qixvPictureCover unmeasured;
  EXPECT_FALSE(unmeasured.IsMeasured());
  EXPECT_EQ(unmeasured.GetParts(0.0f, 0.0f, 1.0f, clip), std::vector<qixvRect>{clip});
  qixBuffer notTga(4, "not TGA");
  std::memset(notTga.GetData(), 0, 4);
  EXPECT_FALSE(qixvPictureCover::FromTga(notTga, {0, 0, 4, 3}).IsMeasured());
  EXPECT_FALSE(qixvPictureCover::FromTga(MakeTga(24, true, {}), {0, 0, 4, 3}).IsMeasured());
  EXPECT_FALSE(qixvPictureCover::FromTga(MakeTga(32, true, {{1, 1}}, 1), {0, 0, 4, 3}).IsMeasured());

  const qixvPictureCover transparent = qixvPictureCover::FromTga(MakePicture(20, 10, {}), {0, 0, 20, 10});
  EXPECT_TRUE(transparent.IsEmpty());
  EXPECT_TRUE(transparent.GetParts(0.0f, 0.0f, 1.0f, clip).empty());
  // A texel outside the region and not beside it is not the region's.
  EXPECT_TRUE(qixvPictureCover::FromTga(MakePicture(20, 10, {{15, 5}}), {0, 0, 10, 10}).IsEmpty());
  const qixvPictureCover one = qixvPictureCover::FromTga(MakePicture(20, 10, {{5, 5}}), {0, 0, 20, 10});
  EXPECT_TRUE(one.IsVisible(5, 5));
  EXPECT_FALSE(one.IsVisible(5, 4));
  for (const float scale : {0.0f, -1.0f, std::nanf("")}) EXPECT_TRUE(one.GetParts(0.0f, 0.0f, scale, clip).empty());
  EXPECT_TRUE(one.GetParts(0.0f, 0.0f, 1.0f, {10, 10, 10, 20}).empty());
  // A quad far off the target, or too small to reach a pixel centre.
  EXPECT_TRUE(one.GetParts(1e30f, 0.0f, 1.0f, clip).empty());
  EXPECT_TRUE(one.GetParts(-1e30f, -1e30f, 1e30f, clip).empty());
  EXPECT_TRUE(one.GetParts(std::nanf(""), 0.0f, 1.0f, clip).empty());
  EXPECT_LE(one.GetParts(0.0f, 0.0f, 1e-30f, clip).size(), 1u);
}

TEST(PictureCover, TheLogoIsAFewPartsOverLessThanItsBounds)
{
  panetest::ResourceScope resources;
  panetest::RecordingDevice device({64, 64});
  qixvLogos logos;
  logos.Load(device);
  const qixvPictureCover& cover = logos.GetLogoCover();
  const qixvRect opaque = logos.GetLogoOpaqueBounds();
  // The loader's largest logo: zoom 1.84 in a large pane.
  const float scale = 1.84f;
  const std::vector<qixvRect> parts = cover.GetParts(0.0f, 0.0f, scale, {0, 0, 1000, 700});
  std::int64_t area = 0;
  for (const qixvRect& part : parts) area += std::int64_t{part.Width()} * part.Height();
  const double bounds = opaque.Width() * scale * opaque.Height() * scale;
  EXPECT_LE(parts.size(), 40u);
  EXPECT_LT(static_cast<double>(area), 0.75 * bounds);
}

}  // namespace
}  // namespace logo_bounds
