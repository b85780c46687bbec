// The tile cache's owners: forgetting one drops its streams and decoded
// tiles and no other owner's, also a decode still running when it is
// forgotten (which is handed out but not kept); keys that differ only in
// their variant are different tiles.
#include "image/qixRawBufferImage.h"
#include "image/qixTileCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::shared_ptr<qixRawBufferImage> Decoded(int width)
{
  return std::make_shared<qixRawBufferImage>(qixSize{width, 1},
                                             qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 4,
                                                            qixPixelFormat::ModelGrey});
}

TEST(TileCache, ForgettingAnOwnerDropsItsTilesOnly)
{
  qixTileCache cache;
  cache.SetDecodedCapacity(1 << 20);
  const std::uint64_t a = qixTileCache::NewOwner();
  const std::uint64_t b = qixTileCache::NewOwner();
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  for (std::uint64_t tile : {std::uint64_t{1}, std::uint64_t{2}, kPrototypeTileKey}) {
    cache.GetDecoded({a, tile}, [] { return Decoded(100); });
    cache.GetDecoded({b, tile}, [] { return Decoded(100); });
  }
  cache.GetDecoded({a, 1, "other format"}, [] { return Decoded(100); });
  cache.GetStream({a, 1}, [] { return Decoded(4); });
  EXPECT_EQ(cache.GetDecodedSize(a), 4u);
  EXPECT_EQ(cache.GetDecodeCount(), 7u);
  cache.Forget(a);
  EXPECT_EQ(cache.GetDecodedSize(a), 0u);
  EXPECT_EQ(cache.GetDecodedSize(b), 3u);
  EXPECT_EQ(cache.GetSize(), 0u);
  EXPECT_EQ(cache.GetDecodedBytes(), 300u);
  EXPECT_TRUE(cache.ContainsDecoded({b, kPrototypeTileKey}));
}

TEST(TileCache, ADecodeOfAForgottenOwnerIsNotKept)
{
  qixTileCache cache;
  cache.SetDecodedCapacity(1 << 20);
  const std::uint64_t owner = qixTileCache::NewOwner();
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool forgotten = false;
  std::thread decoder([&] {
    const auto image = cache.GetDecoded({owner, 5}, [&] {
      std::unique_lock lock(mutex);
      started = true;
      changed.notify_all();
      changed.wait(lock, [&] { return forgotten; });
      return Decoded(10);
    });
    EXPECT_EQ(image->GetPixelWidth(), 10);
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  cache.Forget(owner);
  {
    std::lock_guard lock(mutex);
    forgotten = true;
  }
  changed.notify_all();
  decoder.join();
  EXPECT_FALSE(cache.ContainsDecoded({owner, 5}));
  EXPECT_EQ(cache.GetDecodedBytes(), 0u);
  // A later request decodes afresh and is kept.
  cache.GetDecoded({owner, 5}, [] { return Decoded(10); });
  EXPECT_TRUE(cache.ContainsDecoded({owner, 5}));
}

// A prototype's entries go with it.
TEST(TileCache, AUserThatGoesForgetsItsOwner)
{
  auto cache = std::make_shared<qixTileCache>();
  cache->SetDecodedCapacity(1 << 20);
  std::uint64_t owner = 0;
  {
    qixTileCacheUser user;
    user.SetTileCache(cache);
    owner = user.GetTileCacheOwner();
    cache->GetDecoded({owner, kPrototypeTileKey}, [] { return Decoded(10); });
    EXPECT_EQ(cache->GetDecodedSize(owner), 1u);
  }
  EXPECT_EQ(cache->GetDecodedSize(), 0u);
}

// Decodes take the memory of evicted tiles that nobody holds, never that of
// a tile a reader still holds; the parking is bounded, and an image held
// past its cache's end is still freed.
TEST(TileCache, DecodesReuseTheMemoryOfTilesNobodyHolds)
{
  const qixPixelFormat grey{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  auto cache = std::make_shared<qixTileCache>();
  cache->SetDecodedCapacity(100);
  const auto decode = [&](std::uint64_t tile, std::uint8_t value) {
    return cache->GetDecoded(tile, [&] {
      auto image = cache->NewDecodedImage({100, 1}, grey);
      std::fill_n(image->GetPixelAddress({0, 0}, true), 100, value);
      return image;
    });
  };
  const std::uint8_t* first = decode(1, 1)->GetPixelAddress({0, 0}, false);
  const auto held = decode(2, 2);  // evicts tile 1 (nobody holds it): parked
  EXPECT_EQ(cache->GetParkedDecodedSize(), 1u);
  const auto third = decode(3, 3);  // reuses tile 1's memory; evicts tile 2, still held
  EXPECT_EQ(third->GetPixelAddress({0, 0}, false), first);
  EXPECT_EQ(cache->GetParkedDecodedSize(), 0u);
  EXPECT_EQ(held->GetPixelAddress({0, 0}, false)[99], 2);
  EXPECT_EQ(third->GetPixelAddress({0, 0}, false)[99], 3);
  // Other sizes take fresh memory; a full parking frees what is dropped.
  EXPECT_EQ(cache->NewDecodedImage({50, 1}, grey)->GetDataSize(), 50u);
  for (int i = 0; i < 10; ++i)
    cache->NewDecodedImage({100, 1}, grey);
  EXPECT_LE(cache->GetParkedDecodedSize(), qixTileCache::kParkedDecoded);
  std::vector<std::shared_ptr<qixRawBufferImage>> many;
  for (std::size_t i = 0; i < qixTileCache::kParkedDecoded + 3; ++i)
    many.push_back(cache->NewDecodedImage({100, 1}, grey));
  many.clear();
  EXPECT_EQ(cache->GetParkedDecodedSize(), qixTileCache::kParkedDecoded);
  cache->NewDecodedImage({2048, 2048}, grey);
  EXPECT_EQ(cache->GetParkedDecodedSize(), qixTileCache::kParkedDecoded);
  const auto survivor = cache->NewDecodedImage({100, 1}, grey);
  cache.reset();
  EXPECT_EQ(survivor->GetDataSize(), 100u);
}

}  // namespace
