// The decoded tiles of a TIFF-family file in the reader's cache: the JPEG
// 2000 levels of a real SVS slide and a deflate-tiled file, read again,
// give the same pixels without decoding again, and the pixels of the
// cache-less road; the byte cap holds while tiles come and go; an image
// that goes takes its entries with it; threads drawing through a cache that
// evicts all the time get what one thread gets.
#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "formats/svs/qixSvsImage.h"
#include "formats/tiff/qixTiffReader.h"
#include "image/qixRawBufferImage.h"
#include "image/qixTileCache.h"
#include "tests/common/TestData.h"
#include "tests/formats/RegionDrawing.h"
#include "tests/formats/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace tifftest;

// The first directory of a file as an image, with the reader's cache.
struct Level {
  std::unique_ptr<qixFile> file;
  std::shared_ptr<qixTileCache> cache;
  std::unique_ptr<qixImage> image;
};

Level OpenFirstLevel(std::unique_ptr<qixFile> file)
{
  Level level;
  level.file = std::move(file);
  qixTiffReader reader(level.file.get());
  std::int64_t offset = reader.GetFirstIfdOffset();
  qixTiffTagBlock block;
  reader.ReadDirectory(offset, block, true);
  level.image = reader.CreateImage(block, true);
  level.cache = reader.GetDecodedTileCache();
  return level;
}

// The regions drawn: 1:1 across tile edges (the prototype tile included),
// scaled down, scaled up.
struct Region {
  qixRect source;
  qixSize size;
};
const Region kRegions[] = {
    {{0, 0, 600, 500}, {600, 500}},
    {{300, 200, 1324, 1224}, {1024, 1024}},
    {{1000, 900, 2536, 2436}, {512, 512}},
    {{2900, 2400, 3000, 2500}, {250, 250}},
};

void ExpectCachedLikeUncached(Level& level, const std::vector<Region>& regions = {std::begin(kRegions),
                                                                                   std::end(kRegions)})
{
  ASSERT_TRUE(level.cache);
  EXPECT_EQ(level.cache->GetDecodedCapacity(), qixTiffReader::kDecodedTileBytes);
  for (const Region& r : regions) {
    SCOPED_TRACE(testing::Message() << "region " << r.source.left << "," << r.source.top);
    const std::uint64_t decodesBefore = level.cache->GetDecodeCount();
    const auto first = qixtest::DrawRegion(*level.image, r.source, r.size);
    const std::uint64_t decodes = level.cache->GetDecodeCount();
    if (&r == &regions.front()) {
      EXPECT_GT(decodes, decodesBefore);
    }
    const std::uint64_t hits = level.cache->GetDecodedHits();
    const auto second = qixtest::DrawRegion(*level.image, r.source, r.size);
    EXPECT_TRUE(qixtest::SamePixels(*first, *second));
    EXPECT_EQ(level.cache->GetDecodeCount(), decodes) << "the second read decoded again";
    EXPECT_GT(level.cache->GetDecodedHits(), hits);
    // The road without the cache gives the same pixels.
    level.cache->SetDecodedCapacity(0);
    const auto uncached = qixtest::DrawRegion(*level.image, r.source, r.size);
    level.cache->SetDecodedCapacity(qixTiffReader::kDecodedTileBytes);
    EXPECT_TRUE(qixtest::SamePixels(*first, *uncached));
  }
  // The image goes, and its tiles with it; the cache stays with its holder.
  EXPECT_GT(level.cache->GetDecodedSize(), 0u);
  level.image.reset();
  EXPECT_EQ(level.cache->GetDecodedSize(), 0u);
  EXPECT_EQ(level.cache->GetDecodedBytes(), 0u);
}

TEST(TiffTileCache, Jpeg2000LevelReadAgainComesFromTheCacheWithTheSamePixels)
{
  QIX_REQUIRE_TESTDATA("svs/tcga-cr-7395-01a-01-ts1.svs");
  Level level = OpenFirstLevel(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())));
  ExpectCachedLikeUncached(level);
}

// A deflate-tiled colour file of 12 x 10 tiles of 256 x 256 pattern pixels.
Bytes DeflateTiledFile()
{
  constexpr int kTile = 256, kAcross = 12, kDown = 10;
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {kTile * kAcross});
  b.Add(d, 257, TiffLong, {kTile * kDown});
  b.Add(d, 258, TiffShort, {8, 8, 8});
  b.Add(d, 259, TiffShort, {8});
  b.Add(d, 262, TiffShort, {2});
  b.Add(d, 277, TiffShort, {3});
  b.Add(d, 322, TiffLong, {kTile});
  b.Add(d, 323, TiffLong, {kTile});
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> counts;
  for (int ty = 0; ty < kDown; ++ty)
    for (int tx = 0; tx < kAcross; ++tx) {
      Bytes raw;
      for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
          for (int c = 0; c < 3; ++c)
            raw.push_back(static_cast<std::uint8_t>(PatternSample(tx * kTile + x, ty * kTile + y, c, 8)));
      uLongf size = compressBound(static_cast<uLong>(raw.size()));
      Bytes packed(size);
      EXPECT_EQ(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
      packed.resize(size);
      offsets.push_back(b.AddData(packed));
      counts.push_back(packed.size());
    }
  b.Add(d, 324, TiffLong, offsets);
  b.Add(d, 325, TiffLong, counts);
  return b.Build();
}

TEST(TiffTileCache, DeflateLevelReadAgainComesFromTheCacheWithTheSamePixels)
{
  Level level = OpenFirstLevel(std::make_unique<MemoryFile>(DeflateTiledFile()));
  ExpectCachedLikeUncached(level);
}

// Two JPEG XR tiles side by side (a lossy stream cut from a CZI file, twice):
// regions cut from the tiles decoded whole are the regions decoded alone.
TEST(TiffTileCache, JpegXrLevelReadAgainComesFromTheCacheWithTheSamePixels)
{
  QIX_REQUIRE_TESTDATA("jxr/czi-tiles/BF-1scene-nozstack-compression85pct.jxr");
  const Bytes stream = ReadFile(testdata_path);
  qixJpegXrFileImage probe(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())), qixSize{});
  const qixSize tile = probe.GetRawPixelDimensions();
  ASSERT_EQ(probe.GetNoChannels(), 3);
  TiffBuilder b(false, true);
  const int d = b.AddDirectory();
  b.Add(d, 256, TiffLong, {static_cast<std::uint64_t>(2 * tile.width)});
  b.Add(d, 257, TiffLong, {static_cast<std::uint64_t>(tile.height)});
  b.Add(d, 258, TiffShort, {8, 8, 8});
  b.Add(d, 259, TiffShort, {22610});
  b.Add(d, 262, TiffShort, {2});
  b.Add(d, 277, TiffShort, {3});
  b.Add(d, 322, TiffLong, {static_cast<std::uint64_t>(tile.width)});
  b.Add(d, 323, TiffLong, {static_cast<std::uint64_t>(tile.height)});
  const std::uint64_t first = b.AddData(stream);
  const std::uint64_t second = b.AddData(stream);
  b.Add(d, 324, TiffLong, {first, second});
  b.Add(d, 325, TiffLong, {stream.size(), stream.size()});
  Level level = OpenFirstLevel(std::make_unique<MemoryFile>(b.Build()));
  const int w = tile.width;
  const int h = tile.height;
  ExpectCachedLikeUncached(level, {{{w / 3, h / 4, w + w / 2, h - h / 5}, {w + w / 2 - w / 3, h - h / 5 - h / 4}},
                                   {{0, 0, 2 * w, h}, {w / 2, h / 4}},
                                   {{w + 5, 7, w + 40, 30}, {105, 69}}});
}

TEST(TiffTileCache, TheByteCapHoldsWhileTilesComeAndGo)
{
  QIX_REQUIRE_TESTDATA("svs/tcga-cr-7395-01a-01-ts1.svs");
  Level level = OpenFirstLevel(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())));
  // Room for three tiles of 256 x 256 in the default working format.
  const std::uint64_t tileBytes = 256 * 256 * 3;
  level.cache->SetDecodedCapacity(3 * tileBytes + tileBytes / 2);
  for (const Region& r : kRegions) {
    qixtest::DrawRegion(*level.image, r.source, r.size);
    EXPECT_LE(level.cache->GetDecodedBytes(), 3 * tileBytes + tileBytes / 2);
    EXPECT_LE(level.cache->GetDecodedSize(), 3u);
  }
  EXPECT_GT(level.cache->GetDecodedSize(), 0u);
}

// Eight threads drawing regions of one level at once, through a cache of
// two tiles that keeps evicting, get what one thread got without the cache.
TEST(TiffTileCache, ThreadsDrawingThroughAnEvictingCacheMatchOneThread)
{
  QIX_REQUIRE_TESTDATA("svs/tcga-cr-7395-01a-01-ts1.svs");
  Level level = OpenFirstLevel(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())));
  const qixRect regions[] = {{0, 0, 300, 300}, {200, 200, 500, 500}, {240, 0, 540, 300}, {0, 240, 300, 540}};
  level.cache->SetDecodedCapacity(0);
  std::vector<std::unique_ptr<qixRawBufferImage>> expected;
  for (const qixRect& r : regions)
    expected.push_back(qixtest::DrawRegion(*level.image, r, {150, 150}));
  level.cache->SetDecodedCapacity(2 * 256 * 256 * 3);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        const std::size_t k = static_cast<std::size_t>((t + i) % 4);
        if (!qixtest::SamePixels(*qixtest::DrawRegion(*level.image, regions[k], {150, 150}), *expected[k]))
          ++mismatches;
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(level.cache->GetDecodedHits(), 0u);
}

// Through the SVS reader: the same region read twice is the same picture.
TEST(TiffTileCache, SvsRegionReadTwiceIsTheSame)
{
  QIX_REQUIRE_TESTDATA("svs/tcga-cr-7395-01a-01-ts1.svs");
  qixSvsImage slide(std::make_unique<qixLocalFile>(qixFilename(testdata_path.string())));
  const auto first = qixtest::DrawRegion(slide, {1200, 800, 2224, 1824}, {1024, 1024});
  const auto second = qixtest::DrawRegion(slide, {1200, 800, 2224, 1824}, {1024, 1024});
  EXPECT_TRUE(qixtest::SamePixels(*first, *second));
}

}  // namespace
