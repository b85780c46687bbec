// The scene assets' line profiles and the choice of the icon atlas.
#include "viewer/render/qixvSceneRendererAssets.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
