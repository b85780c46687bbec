// The JPEG tile cache: one read per tile however many threads ask, the
// capacity and eviction order, and a fresh read after a failed one; the
// decoded tiles' byte cap, and slides drawing the same pixels from decoded
// tiles as from their streams.
#include "codecs/qixJpegBufferImage.h"
#include "formats/mrxs/qixJpegTileCache.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/common/TestData.h"
#include "tests/formats/mrxs/MrxsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// A small JPEG file, made once.
const qixFilename& TileFile()
{
  static const qixFilename name = [] {
    const std::filesystem::path path = qixtest::TempDir("mrxs-cache") / "tile.jpg";
    qixRawBufferImage image(qixSize{16, 16}, qixPixelFormatDefault);
    image.Cls(qixColor(200, 100, 50, 8));
    image.SaveJpeg(path.string(), qixEmptyOptions);
    return qixFilename(path.string());
  }();
  return name;
}

TEST(JpegTileCache, EightThreadsAskingForOneTileReadItOnce)
{
  qixJpegTileCache cache;
  qixLocalFile file(TileFile());
  std::vector<std::shared_ptr<qixJpegBufferImage>> results(8);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      while (!go.load())
        std::this_thread::yield();
      results[static_cast<std::size_t>(i)] = cache.GetTile(file, 42);
    });
  go = true;
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(cache.GetLoadCount(), 1u);
  for (const auto& result : results)
    EXPECT_EQ(result.get(), results[0].get());
  EXPECT_EQ(results[0]->GetRawPixelDimensions(), (qixSize{16, 16}));
}

TEST(JpegTileCache, KeepsCapacityPlusOneAndEvictsTheLeastRecentlyUsed)
{
  qixJpegTileCache cache;
  cache.SetCapacity(100);
  qixLocalFile file(TileFile());
  for (std::uint64_t key = 1; key <= 101; ++key)
    cache.GetTile(file, key);
  EXPECT_EQ(cache.GetSize(), 101u);
  EXPECT_TRUE(cache.Contains(1));
  // Tile 1 was used last of all: tile 2 goes when the 102nd arrives.
  const auto kept = cache.GetTile(file, 1);
  cache.GetTile(file, 102);
  EXPECT_EQ(cache.GetSize(), 101u);
  EXPECT_TRUE(cache.Contains(1));
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_EQ(cache.GetLoadCount(), 102u);
  // An evicted tile is read again; images handed out stay valid.
  cache.GetTile(file, 2);
  EXPECT_EQ(cache.GetLoadCount(), 103u);
  EXPECT_EQ(kept->GetRawPixelDimensions(), (qixSize{16, 16}));
}

TEST(JpegTileCache, AFailedReadLeavesNoEntryAndIsTriedAgain)
{
  qixJpegTileCache cache;
  const std::filesystem::path path = qixtest::TempDir("mrxs-cache-failure") / "late.jpg";
  qixLocalFile missing(qixFilename(path.string()));
  EXPECT_THROW(cache.GetTile(missing, 7), qixException);
  EXPECT_FALSE(cache.Contains(7));
  std::filesystem::copy_file(std::string(TileFile()), path);
  EXPECT_EQ(cache.GetTile(missing, 7)->GetRawPixelDimensions(), (qixSize{16, 16}));
  EXPECT_EQ(cache.GetLoadCount(), 2u);
}

// A decoded tile of width x 1 grey pixels (width bytes once aligned to 4).
std::shared_ptr<qixRawBufferImage> Decoded(int width)
{
  return std::make_shared<qixRawBufferImage>(qixSize{width, 1},
                                             qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 4,
                                                            qixPixelFormat::ModelGrey});
}

TEST(JpegTileCache, DecodedTilesStayUnderTheByteCapLeastRecentlyUsedFirst)
{
  qixJpegTileCache cache;
  // No cap: nothing is kept, every request decodes.
  cache.GetDecoded(1, [] { return Decoded(100); });
  EXPECT_EQ(cache.GetDecodedSize(), 0u);
  cache.SetDecodedCapacity(300);
  for (std::uint64_t key = 1; key <= 3; ++key)
    cache.GetDecoded(key, [] { return Decoded(100); });
  EXPECT_EQ(cache.GetDecodedBytes(), 300u);
  cache.GetDecoded(1, [] { return Decoded(100); });  // a hit: 1 is the most recent now
  EXPECT_EQ(cache.GetDecodeCount(), 4u);
  const auto kept = cache.GetDecoded(4, [] { return Decoded(200); });  // 2 and 3 go
  EXPECT_TRUE(cache.ContainsDecoded(1));
  EXPECT_FALSE(cache.ContainsDecoded(2));
  EXPECT_FALSE(cache.ContainsDecoded(3));
  EXPECT_EQ(cache.GetDecodedBytes(), 300u);
  // A tile larger than the cap is handed out but not kept, and evicts what
  // it can on its way.
  EXPECT_EQ(cache.GetDecoded(5, [] { return Decoded(400); })->GetPixelWidth(), 400);
  EXPECT_EQ(cache.GetDecodedSize(), 0u);
  EXPECT_EQ(kept->GetPixelWidth(), 200);
  // A failed decode leaves no entry, and the next request decodes afresh.
  EXPECT_THROW(cache.GetDecoded(6, []() -> std::shared_ptr<qixRawBufferImage> { throw qixException(8, "bad"); }),
               qixException);
  EXPECT_EQ(cache.GetDecoded(6, [] { return Decoded(10); })->GetPixelWidth(), 10);
  EXPECT_TRUE(cache.ContainsDecoded(6));
}

// The coarse levels of slides whose pieces are cut from textured tiles,
// shifted by fractions of a pixel (a scanned slide) or in fluorescence
// channels, drawn 1:1 at several places: the same pixels from the streams
// alone, through a cap that keeps one tile and evicts all the time, and
// through the slide's own cap.
TEST(JpegTileCache, CoarseLevelsDrawTheSamePixelsFromDecodedTiles)
{
  MRXS_REQUIRE_WRITER();
  const std::pair<const char*, const char*> slides[] = {
      {"mrxs-decoded-jitter", R"({"picture": 3, "tile": [128, 128], "nx": 16, "ny": 16, "d": 2, "levels": 4,
          "overlap": 24, "jitter": 3, "origin": [5, 5]})"},
      {"mrxs-decoded-fluo", R"({"fluorescence": true, "positions": "zlib", "levels": 4})"},
  };
  for (const auto& [folder, settings] : slides) {
    SCOPED_TRACE(folder);
    const auto path = mrxstest::WriteSlide(folder, settings);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<qixRawBufferImage>> pictures[3];
    const std::uint64_t caps[3] = {0, 128 * 128 * 3, 32u << 20};
    for (int c = 0; c < 3; ++c) {
      auto slide = mrxstest::OpenSlide(path);
      slide->GetTileCache().SetDecodedCapacity(caps[c]);
      for (const int level : {1, 2, 3})
        for (const qixPoint at : {qixPoint{0, 0}, qixPoint{72, 40}, qixPoint{200, 136}}) {
          const int r = 1 << level;
          auto canvas = mrxstest::Canvas(96, 80);
          slide->ScaleFromROIToROI(*canvas, {at.x * r, at.y * r, (at.x + 96) * r, (at.y + 80) * r},
                                   canvas->GetBounds(), qixEmptyOptions);
          pictures[c].push_back(std::move(canvas));
        }
      if (caps[c] != 0) {
        EXPECT_GT(slide->GetTileCache().GetDecodeCount(), 0u);
        EXPECT_LE(slide->GetTileCache().GetDecodedBytes(), caps[c]);
      }
    }
    for (int c = 1; c < 3; ++c)
      for (std::size_t i = 0; i < pictures[0].size(); ++i) {
        const qixBuffer& a = pictures[0][i]->GetBuffer();
        const qixBuffer& b = pictures[c][i]->GetBuffer();
        ASSERT_EQ(a.GetSize(), b.GetSize());
        EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), a.GetSize()), 0) << "cap " << caps[c] << ", draw " << i;
      }
  }
}

}  // namespace

namespace {

// Eight threads drawing regions of one slide at once, through the shared
// cache, get what one thread gets (run under ThreadSanitizer too).
TEST(JpegTileCache, ConcurrentRegionsOfASlideMatchSequentialOnes)
{
  MRXS_REQUIRE_WRITER();
  const auto path = mrxstest::WriteSlide("mrxs-cache-threads", R"({"gap": 0})");
  ASSERT_FALSE(path.empty());
  auto slide = mrxstest::OpenSlide(path);
  slide->GetTileCache().SetCapacity(4);  // keeps evicting while the threads run
  const qixRect regions[] = {{0, 0, 128, 128}, {64, 64, 320, 320}, {0, 256, 512, 512}, {100, 0, 228, 128}};
  std::vector<std::unique_ptr<qixRawBufferImage>> expected;
  for (const qixRect& r : regions) {
    expected.push_back(mrxstest::Canvas(64, 64));
    slide->ScaleFromROIToROI(*expected.back(), r, expected.back()->GetBounds(), qixEmptyOptions);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::size_t k = static_cast<std::size_t>((t + i) % 4);
        auto canvas = mrxstest::Canvas(64, 64);
        slide->ScaleFromROIToROI(*canvas, regions[k], canvas->GetBounds(), qixEmptyOptions);
        if (canvas->GetBuffer().GetSize() != expected[k]->GetBuffer().GetSize() ||
            std::memcmp(canvas->GetBuffer().GetData(), expected[k]->GetBuffer().GetData(),
                        canvas->GetBuffer().GetSize()) != 0)
          ++mismatches;
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
