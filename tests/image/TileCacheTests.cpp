// The tile cache's owners: forgetting one drops its streams and decoded
// tiles and no other owner's, also a decode still running when it is
// forgotten (which is handed out but not kept); keys that differ only in
// their variant are different tiles.
#include "image/qixRawBufferImage.h"
#include "image/qixTileCache.h"
#include "image/qixWritableImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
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

// A cached tile's part drawn into raw destinations: 1:1 parts are copied
// row by row from the cached copy (kept in the working format: rows padded
// to 4 bytes, colour blue first), whatever the destination's row padding
// and place (clipped at its edges); other layouts and scaled parts take the
// conversion. Every case gives the pixels the tile draws itself.
struct CachedPartCase {
  const char* name;
  qixPixelFormat tileFormat;
  qixPixelFormat destinationFormat;
  qixRect source;
  qixRect destination;
};

class CachedTilePart : public testing::TestWithParam<CachedPartCase> {};

TEST_P(CachedTilePart, MatchesTheTilesOwnDraw)
{
  const CachedPartCase& c = GetParam();
  constexpr qixSize kTile{13, 9};
  auto decoder = std::make_shared<qixRawBufferImage>(kTile, c.tileFormat);
  std::uint8_t* pixels = decoder->GetPixelAddress({0, 0}, true);
  for (std::uint64_t i = 0; i < decoder->GetDataSize(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const auto fill = [](qixRawBufferImage& image) {
    std::fill_n(image.GetPixelAddress({0, 0}, true), image.GetDataSize(), std::uint8_t{0xEE});
  };
  qixRawBufferImage expected({11, 10}, c.destinationFormat);
  fill(expected);
  decoder->ScaleFromROIToROI(expected, c.source, c.destination, qixEmptyOptions);
  qixTileCache cache;
  cache.SetDecodedCapacity(1 << 20);
  const std::uint64_t owner = qixTileCache::NewOwner();
  for (int pass = 0; pass < 2; ++pass) {  // a miss, then a hit
    qixRawBufferImage drawn({11, 10}, c.destinationFormat);
    fill(drawn);
    ASSERT_TRUE(DrawTileFromCache(cache, owner, 1, *decoder, [&] { return decoder; }, drawn, c.source,
                                  c.destination, qixEmptyOptions));
    ASSERT_EQ(drawn.GetDataSize(), expected.GetDataSize());
    for (std::int32_t y = 0; y < 10; ++y)
      for (std::int32_t x = 0; x < 11; ++x)
        ASSERT_EQ(std::memcmp(drawn.GetPixelAddress({x, y}, true), expected.GetPixelAddress({x, y}, true),
                              static_cast<std::size_t>(c.destinationFormat.GetBytesPerPixelExact())),
                  0)
            << "pass " << pass << " at " << x << ", " << y;
  }
  EXPECT_EQ(cache.GetDecodeCount(), 1u);
}

constexpr qixPixelFormat Grey(std::int32_t bits, std::int32_t alignment)
{
  return {bits, 1, qixPixelFormat::PackingBytes, alignment, qixPixelFormat::ModelGrey};
}

constexpr qixPixelFormat Colour(std::int32_t alignment, std::int32_t model = qixPixelFormat::ModelRGB)
{
  return {8, 3, qixPixelFormat::PackingBytes, alignment, model};
}

INSTANTIATE_TEST_SUITE_P(
    Parts, CachedTilePart,
    testing::Values(CachedPartCase{"grey_padded_into_unpadded", Grey(8, 4), Grey(8, 0), {2, 1, 12, 8}, {0, 2, 10, 9}},
                    CachedPartCase{"grey_whole_rows", Grey(8, 0), Grey(8, 0), {0, 0, 13, 9}, {0, 0, 13, 9}},
                    CachedPartCase{"grey_clipped_at_the_corner", Grey(8, 4), Grey(8, 8), {0, 0, 13, 9}, {-2, 4, 11, 13}},
                    CachedPartCase{"grey16", Grey(16, 4), Grey(16, 0), {3, 2, 9, 9}, {5, 0, 11, 7}},
                    CachedPartCase{"colour_blue_first_unpadded", Colour(4), Colour(0, qixPixelFormat::ModelBGR),
                                   {1, 1, 12, 9}, {0, 1, 11, 9}},
                    CachedPartCase{"colour_into_red_first", Colour(4), Colour(4), {1, 1, 12, 9}, {0, 1, 11, 9}},
                    CachedPartCase{"grey_scaled", Grey(8, 4), Grey(8, 0), {0, 0, 12, 8}, {0, 0, 6, 4}}),
    [](const testing::TestParamInfo<CachedPartCase>& info) { return std::string(info.param.name); });

// A whole tile drawn 1:1 into a destination of its size: kept while the
// cache has room (a second draw finds it), decoded straight into the
// destination when keeping it would evict another tile (which stays). The
// pixels are the tile's own either way, and the destination keeps its own
// physical bounds and wavelength.
TEST(TileCache, AWholeTileIsDecodedStraightWhenKeepingItWouldEvict)
{
  const qixPixelFormat grey{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  constexpr qixSize kTile{6, 5};
  const qixRect whole{0, 0, kTile.width, kTile.height};
  const auto decoderFor = [&](std::uint8_t seed) {
    auto decoder = std::make_shared<qixRawBufferImage>(kTile, grey);
    for (std::int32_t y = 0; y < kTile.height; ++y)
      for (std::int32_t x = 0; x < kTile.width; ++x)
        *decoder->GetPixelAddress({x, y}, true) = static_cast<std::uint8_t>(seed + x * 3 + y * 17);
    decoder->SetPhysicalBounds({0, 0, 600, 500});
    return decoder;
  };
  // Two cached copies fit (rows padded to 4 bytes: 8 x 5 bytes each).
  qixTileCache cache;
  cache.SetDecodedCapacity(80);
  const std::uint64_t owner = qixTileCache::NewOwner();
  const auto draw = [&](std::uint64_t tile, std::uint8_t seed) {
    const auto decoder = decoderFor(seed);
    qixRawBufferImage out(kTile, grey);
    out.SetPhysicalBounds({7, 7, 9, 9});
    EXPECT_TRUE(DrawTileFromCache(cache, owner, tile, *decoder, [&] { return decoder; }, out, whole, whole,
                                  qixEmptyOptions));
    for (std::int32_t y = 0; y < kTile.height; ++y)
      for (std::int32_t x = 0; x < kTile.width; ++x)
        EXPECT_EQ(*out.GetPixelAddress({x, y}, true), *decoder->GetPixelAddress({x, y}, true))
            << "tile " << tile << " at " << x << ", " << y;
    EXPECT_EQ(out.GetPhysicalBounds(), (qixRect{7, 7, 9, 9}));
  };
  draw(1, 10);
  draw(2, 20);
  EXPECT_EQ(cache.GetDecodeCount(), 2u);
  draw(3, 30);  // would evict tile 1: decoded straight
  draw(1, 10);  // a hit
  EXPECT_EQ(cache.GetDecodeCount(), 2u);
  EXPECT_EQ(cache.GetDecodedHits(), 1u);
  EXPECT_TRUE(cache.ContainsDecoded({owner, 1, TileVariantText(WorkingFormatFor(8, 1), 0.0f, nullptr, {})}));
  EXPECT_EQ(cache.GetDecodedSize(), 2u);
}

// Memory that a cache's parking has no room for, or holds when the cache
// has gone, is spare for the caches that follow (a slide opened after
// another), within the process's cap.
TEST(TileCache, ANewCacheDecodesIntoTheMemoryOfOneThatWent)
{
  const qixPixelFormat grey{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  const std::uint64_t before = qixTileCache::GetSpareDecodedBytes();
  std::vector<const std::uint8_t*> used;
  {
    qixTileCache cache;
    std::vector<std::shared_ptr<qixRawBufferImage>> held;
    for (std::size_t i = 0; i < qixTileCache::kParkedDecoded + 2; ++i) {
      held.push_back(cache.NewDecodedImage({333, 3}, grey));
      used.push_back(held.back()->GetPixelAddress({0, 0}, false));
    }
  }  // two dropped beyond the parking's room, four with the cache
  EXPECT_EQ(qixTileCache::GetSpareDecodedBytes(), before + used.size() * 999u);
  qixTileCache next;
  std::vector<std::shared_ptr<qixRawBufferImage>> taken;
  std::vector<const std::uint8_t*> reused;
  for (std::size_t i = 0; i < used.size(); ++i) {
    taken.push_back(next.NewDecodedImage({333, 3}, grey));
    reused.push_back(taken.back()->GetPixelAddress({0, 0}, false));
  }
  std::sort(used.begin(), used.end());
  std::sort(reused.begin(), reused.end());
  EXPECT_EQ(reused, used);
  EXPECT_EQ(qixTileCache::GetSpareDecodedBytes(), before);
  // The spare memory is capped: a cache's worth of large tiles leaves at
  // most the cap, the oldest going first.
  {
    qixTileCache cache;
    std::vector<std::shared_ptr<qixRawBufferImage>> held;
    for (int i = 0; i < 40; ++i)
      held.push_back(cache.NewDecodedImage({1024, 1024}, grey));
  }
  EXPECT_LE(qixTileCache::GetSpareDecodedBytes(), qixTileCache::kSpareDecodedBytes);
  EXPECT_GT(qixTileCache::GetSpareDecodedBytes(), qixTileCache::kSpareDecodedBytes - (1u << 20));
  // So is their number: tiny tiles do not make every decode look through
  // more than kSpareDecoded.
  {
    qixTileCache cache;
    std::vector<std::shared_ptr<qixRawBufferImage>> held;
    for (std::size_t i = 0; i < qixTileCache::kSpareDecoded + 10; ++i)
      held.push_back(cache.NewDecodedImage({4, 1}, grey));
  }
  EXPECT_EQ(qixTileCache::GetSpareDecodedSize(), qixTileCache::kSpareDecoded);
}

}  // namespace
