#include "viewer/documents/qixvLogos.h"

#include "PaneTestSupport.h"
#include "foundation/qixException.h"

#include <gtest/gtest.h>

#include <filesystem>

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
