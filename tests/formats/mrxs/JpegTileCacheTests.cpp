// The JPEG tile cache: one read per tile however many threads ask, the
// capacity and eviction order, and a fresh read after a failed one.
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
