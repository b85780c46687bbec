// Images are shared by the tile-loader threads once filled: they read
// metadata (the background colour is computed on first demand) and scale
// regions through the shared pixel interfaces at the same time.
#include "ImageTestSupport.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Concurrency, TileLoadersShareOneImage)
{
  qixRawBufferImage slide(64, 64, qixPixelFormatDefault);
  slide.Cls(qixColor(230, 8));
  slide.Cls(qixColor("red"), {10, 10, 20, 20});
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        if (slide.GetMetadata(qixImageKeys::BackgroundColor).GetInt64() != 0xE6E6E6)
          ++wrong;
        qixRawBufferImage tile(16, 16, qixPixelFormatDefault);
        slide.ScaleFromROIToROI(tile, {32, 32, 64, 64}, {0, 0, 16, 16}, qixEmptyOptions);
        if (imagetest::Sample(tile, t, t, 1) != 230u)
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}
