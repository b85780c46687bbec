// The texture pool: growth to limit + 1, least-recently-used recycling,
// textures of other devices, owners. A widget's kept picture: when it is
// drawn into its target.
#include "viewer/render/qixvCachedPicture.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvTextureCache.h"
#include "viewer/render/qixvTileNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The pool does not look at the pixels: small data keeps the test light.
struct CacheFixture : testing::Test {
  qixvSoftwareRenderDevice device{{8, 8}};
  qixvTextureData data{2, 2, 0};
  std::vector<std::unique_ptr<qixvTileNode>> nodes;
  const qixvTileLoader* loaderA = reinterpret_cast<const qixvTileLoader*>(0x10);
  const qixvTileLoader* loaderB = reinterpret_cast<const qixvTileLoader*>(0x20);

  qixvTileNode* Node(std::size_t i)
  {
    while (nodes.size() <= i)
      nodes.push_back(std::make_unique<qixvTileNode>());
    return nodes[i].get();
  }

  // What the tile loader does after Get.
  qixvTextureCacheEntry* Give(qixvTextureCache& cache, std::size_t i, const qixvTileLoader* owner,
                              qixvRenderDevice* on = nullptr)
  {
    qixvTileNode* node = Node(i);
    qixvTextureCacheEntry* entry = cache.Get(on ? *on : device, data, owner, node);
    node->textureEntry = entry;
    node->textureGeneration = 1;
    return entry;
  }
};

TEST_F(CacheFixture, SixHundredGetsLeave513EntriesAndTheFirst87NodesBare)
{
  qixvTextureCache cache(512);
  std::vector<qixvTexture*> textures;
  for (std::size_t i = 0; i < 600; ++i)
    textures.push_back(Give(cache, i, loaderA)->texture.get());
  EXPECT_EQ(cache.GetCount(), 513u);
  for (std::size_t i = 0; i < 600; ++i) {
    const bool bare = i < 87;
    EXPECT_EQ(Node(i)->textureEntry == nullptr, bare) << i;
    EXPECT_EQ(Node(i)->textureGeneration, bare ? -1 : 1) << i;
  }
  // Recycling refills textures in place: node 513 got node 0's texture.
  EXPECT_EQ(textures[513], textures[0]);
  EXPECT_EQ(textures[599], textures[86]);
}

TEST_F(CacheFixture, TouchedTexturesAreRecycledLast)
{
  qixvTextureCache cache(4);
  for (std::size_t i = 0; i < 5; ++i)
    Give(cache, i, loaderA);
  for (std::size_t i = 5; i < 12; ++i) {
    cache.Touch(Node(0)->textureEntry, loaderA);
    Give(cache, i, loaderA);
  }
  EXPECT_NE(Node(0)->textureEntry, nullptr);
  EXPECT_EQ(Node(1)->textureEntry, nullptr);
  EXPECT_EQ(cache.GetCount(), 5u);
  EXPECT_EQ(cache.GetNodes().front(), Node(11));
  EXPECT_EQ(cache.GetNodes()[1], Node(0));
}

TEST_F(CacheFixture, TextureOfAnotherDeviceIsReplacedWithoutGrowth)
{
  qixvSoftwareRenderDevice other({8, 8});
  qixvTextureCache cache(2);
  Give(cache, 0, loaderA, &other);
  Give(cache, 1, loaderA);
  Give(cache, 2, loaderA);
  qixvTextureCacheEntry* entry = Give(cache, 3, loaderA);
  EXPECT_EQ(cache.GetCount(), 3u);
  EXPECT_EQ(Node(0)->textureEntry, nullptr);
  EXPECT_EQ(entry->texture->GetDevice(), &device);
}

TEST_F(CacheFixture, LoweredLimitStopsGrowthButFreesNothing)
{
  qixvTextureCache cache(512);
  for (std::size_t i = 0; i < 20; ++i)
    Give(cache, i, loaderA);
  cache.SetLimit(10);
  for (std::size_t i = 20; i < 25; ++i)
    Give(cache, i, loaderA);
  EXPECT_EQ(cache.GetCount(), 20u);
}

TEST_F(CacheFixture, RemoveOwnerKeepsTheOthersInOrder)
{
  qixvTextureCache cache(512);
  for (std::size_t i = 0; i < 6; ++i)
    Give(cache, i, i % 2 ? loaderB : loaderA);
  cache.RemoveOwner(loaderA);
  const std::vector<qixvTileNode*> expected{Node(5), Node(3), Node(1)};
  EXPECT_EQ(cache.GetNodes(), expected);
  cache.Clear();
  EXPECT_EQ(cache.GetCount(), 0u);
}

// A kept draw that came out with tiles missing is not drawn into the target
// again (and composed at once) every frame while the tiles come: the
// picture is drawn direct until a direct draw finds them all, then kept.
TEST(KeptPicture, AfterAnIncompleteKeptDrawItIsDrawnDirectUntilCompleteThenKept)
{
  qixvSoftwareRenderDevice device{{64, 64}};
  qixvCachedPicture picture;
  const qixvSize size{20, 10};
  enum Report { kNone, kKeptIncomplete, kKeptComplete, kDirectIncomplete, kDirectComplete };
  struct Step {
    qixvCachedPicture::Key key;
    qixvCachedPicture::Plan plan;
    Report report;
  };
  using P = qixvCachedPicture;
  const Step steps[] = {
      {{1.0}, P::kDrawDirect, kDirectIncomplete},  // a new key
      {{1.0}, P::kDrawKept, kKeptIncomplete},
      {{1.0}, P::kDrawDirect, kDirectIncomplete},  // tiles still missing
      {{1.0}, P::kDrawDirect, kDirectComplete},
      {{1.0}, P::kDrawKept, kKeptComplete},
      {{1.0}, P::kCompose, kNone},
      {{2.0}, P::kDrawDirect, kDirectComplete},  // another key starts afresh
      {{2.0}, P::kDrawKept, kKeptIncomplete},
      {{3.0}, P::kDrawDirect, kDirectIncomplete},  // moved on: no tiles awaited
      {{3.0}, P::kDrawKept, kNone},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++);
    ASSERT_EQ(picture.PlanFrame(device, size, step.key), step.plan);
    if (step.report == kKeptIncomplete || step.report == kKeptComplete) {
      ASSERT_TRUE(picture.BeginDrawing(device));
      picture.EndDrawing(device, step.report == kKeptComplete);
    } else if (step.report != kNone) {
      picture.DrewDirect(step.report == kDirectComplete);
    }
  }
  EXPECT_EQ(picture.GetDrawCount(), 3);
}

}  // namespace
