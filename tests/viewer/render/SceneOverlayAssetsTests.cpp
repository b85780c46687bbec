// The scene assets' line profiles, the choice of the icon atlas and the
// textures the documents of one device share.
#include "TileSceneSupport.h"
#include "TileTestSupport.h"
#include "tests/viewer/support/ForwardingRenderDevice.h"
#include "viewer/render/qixvSceneRendererAssets.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the alpha ramps of the generated line textures, the UI scale at which the icon atlas file
// changes, and the sharing of these textures between scenes on one device. The profile tests read
// pixel bytes straight from the texture data through a helper that assumes tightly packed rows of
// four-byte pixels with alpha last. The sharing test counts texture creations on a wrapping device
// and compares texture pointers while scenes are created and destroyed in a fixed order.
std::uint8_t AlphaAt(const qixvTextureData& data, int k, int row = 0)
{
  return data.pixels.GetData()[(row * qixvSceneRendererAssets::kProfileWidth + k) * 4 + 3];
}

TEST(SceneOverlayAssetsTest, LineProfilesFadeFromTheirCentreToTheirEdges)
{
  struct Case {
    std::int32_t profile;
    std::uint8_t peak;
    int pixel;
    std::uint8_t alpha;
  };
  // With x = pixel - 16 and half width 16 - profile, the expected alpha is (1 - (x / half width)
  // squared) times the peak, and 0 from the half width outwards. Profile 7 at pixel 8 has x = -8
  // and half width 9, so (1 - 64/81) 224 gives 47; pixel 7 lies exactly on the edge and gives 0.
  const Case cases[] = {
      {0, 224, 0, 0},    {0, 224, 16, 224}, {0, 192, 16, 192}, {0, 224, 31, 27},  // x = 15: (1 - 225/256) 224
      {0, 224, 8, 168},                                                            // t = 0.5
      {7, 224, 6, 0},    {7, 224, 7, 0},    {7, 224, 8, 47},   {7, 224, 16, 224},
      {7, 224, 24, 47},  {7, 224, 25, 0},   {7, 224, 31, 0},   {3, 192, 2, 0},
      {3, 192, 3, 0},    {3, 192, 28, 28},  {3, 192, 29, 0},
  };
  for (const Case& c : cases) {
    const qixvTextureData data = qixvSceneRendererAssets::MakeLineProfile(c.profile, 255, c.peak);
    EXPECT_EQ(AlphaAt(data, c.pixel), c.alpha) << "profile " << c.profile << " pixel " << c.pixel;
  }
}

TEST(SceneOverlayAssetsTest, EveryRowIsAlikeAndCarriesTheGrey)
{
  const qixvTextureData data = qixvSceneRendererAssets::MakeLineProfile(2, 0, 192);
  ASSERT_EQ(data.width, 32);
  ASSERT_EQ(data.height, 4);
  EXPECT_EQ(data.alpha, 1);
  for (int row = 1; row < 4; ++row)
    for (int k = 0; k < 32; ++k)
      ASSERT_EQ(AlphaAt(data, k, row), AlphaAt(data, k)) << row << "," << k;
  for (int k = 0; k < 32; ++k)
    for (int channel = 0; channel < 3; ++channel)
      ASSERT_EQ(data.pixels.GetData()[k * 4 + channel], 0);
}

TEST(SceneOverlayAssetsTest, TheHighResolutionAtlasIsReadFromUiScale148)
{
  EXPECT_STREQ(qixvSceneRendererAssets::AtlasFileName(1.0f), "annotations-lo.tga");
  EXPECT_STREQ(qixvSceneRendererAssets::AtlasFileName(1.47f), "annotations-lo.tga");
  EXPECT_STREQ(qixvSceneRendererAssets::AtlasFileName(1.48f), "annotations-hi.tga");
  EXPECT_STREQ(qixvSceneRendererAssets::AtlasFileName(2.0f), "annotations-hi.tga");
}

// Counts the textures made on it.
class CountingDevice final : public qixvtest::ForwardingRenderDevice {
 public:
  using ForwardingRenderDevice::ForwardingRenderDevice;
  using ForwardingRenderDevice::CreateTexture;
  std::unique_ptr<qixvTexture> CreateTexture(const qixvTextureData& data, std::int32_t usage,
                                             const qixString& name) override
  {
    ++textures;
    return ForwardingRenderDevice::CreateTexture(data, usage, name);
  }
  int textures = 0;
};

TEST(SceneOverlayAssetsTest, DocumentsOfOneDeviceShareTheLineProfilesAndTheAtlasWhileOneHoldsThem)
{
  tiletest::SyntheticSlide slide(600, 400);
  CountingDevice device({64, 64});
  CountingDevice other({64, 64});

  auto first = std::make_unique<tiletest::TileScene>(device, slide, 1);
  const int made = device.textures;
  // A lower bound: one white and one black texture per profile, with room for whatever else a
  // scene creates.
  ASSERT_GE(made, 2 * qixvSceneRendererAssets::kProfileCount);
  auto second = std::make_unique<tiletest::TileScene>(device, slide, 1);
  EXPECT_EQ(device.textures, made);  // nothing made or read again
  for (std::int32_t j = 0; j < qixvSceneRendererAssets::kProfileCount; ++j) {
    EXPECT_EQ(second->assets.GetWhiteLine(j), first->assets.GetWhiteLine(j));
    EXPECT_EQ(second->assets.GetBlackLine(j), first->assets.GetBlackLine(j));
  }
  EXPECT_EQ(second->assets.GetAtlas(), first->assets.GetAtlas());

  // Another device has its own.
  tiletest::TileScene elsewhere(other, slide, 1);
  EXPECT_EQ(other.textures, made);
  EXPECT_NE(elsewhere.assets.GetWhiteLine(0), first->assets.GetWhiteLine(0));

  // The set outlives the first holder, and is made anew once none holds it.
  first.reset();
  ASSERT_NE(second->assets.GetWhiteLine(0), nullptr);
  EXPECT_EQ(second->assets.GetWhiteLine(0)->GetWidth(), qixvSceneRendererAssets::kProfileWidth);
  // The last holder on this device must go before the next scene is made, or the count would stay
  // at one set.
  second.reset();
  tiletest::TileScene again(device, slide, 1);
  EXPECT_EQ(device.textures, 2 * made);
  // Only tested for null, since a new texture may reuse a freed address; the doubled count proves
  // the rebuild.
  EXPECT_NE(again.assets.GetWhiteLine(0), nullptr);
}

}  // namespace
