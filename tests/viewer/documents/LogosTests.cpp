#include "viewer/documents/qixvLogos.h"

#include "PaneTestSupport.h"
#include "foundation/qixException.h"
#include "viewer/documents/qixvPlaceholderDocument.h"

#include <gtest/gtest.h>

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

TEST(LogoOpaqueBounds, TheLogoIsMeasuredOnLoadAndItsQuadTrimmedByAMargin)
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

  qixvRectF quad;
  qixvRectF texture;
  qixvPlaceholderDocument::TrimLogoQuad(qixvLogos::kLogoRegion, quad, texture);
  EXPECT_EQ(quad, qixvPlaceholderDocument::kLogoQuad);
  EXPECT_EQ(texture, qixvPlaceholderDocument::kLogoTexture);
  qixvPlaceholderDocument::TrimLogoQuad(opaque, quad, texture);
  EXPECT_EQ(quad, (qixvRectF{-256.0f + static_cast<float>(opaque.left - 1), -177.5f + static_cast<float>(opaque.top - 1),
                             -256.0f + static_cast<float>(opaque.right + 1),
                             -177.5f + static_cast<float>(opaque.bottom + 1)}));
  EXPECT_EQ(texture.left * 512.0f, static_cast<float>(opaque.left - 1));
  EXPECT_EQ(texture.bottom * 512.0f, static_cast<float>(opaque.bottom + 1));
  // A margin at the region's edge stays inside it.
  qixvPlaceholderDocument::TrimLogoQuad({0, 10, 512, 355}, quad, texture);
  EXPECT_EQ(quad, (qixvRectF{-256.0f, -168.5f, 256.0f, 177.5f}));
  logos.Release();
  EXPECT_EQ(logos.GetLogoOpaqueBounds(), qixvLogos::kLogoRegion);
}

}  // namespace
}  // namespace logo_bounds
