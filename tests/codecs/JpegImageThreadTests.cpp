// One restart-coded 8192 x 8192 JPEG file decoded by eight threads at once
// through one image: random regions at every scale give exactly what one
// thread gives, while the threads share the image's header state and fill
// its MCU-row table together. Run under ThreadSanitizer (tsan preset) to
// check the sharing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "codecs/qixJpegFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "tests/codecs/JpegImageTestSupport.h"
#include "tests/common/TestData.h"

using namespace qixtest::jpeg;
namespace fs = std::filesystem;

namespace {

constexpr int kSide = 8192;
constexpr int kThreads = 8;
constexpr int kRegionsPerThread = 4;

// A textured picture, filled a row at a time from one shifted pattern so
// that making it stays cheap under the sanitizers.
std::unique_ptr<qixRawBufferImage> BigPicture()
{
  auto image = std::make_unique<qixRawBufferImage>(kSide, kSide, qixPixelFormatDefault);
  constexpr int kPeriod = 512;
  std::vector<std::uint8_t> pattern(static_cast<std::size_t>(kSide + kPeriod) * 3);
  for (int x = 0; x < kSide + kPeriod; ++x) {
    pattern[x * 3] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.013));
    pattern[x * 3 + 1] = static_cast<std::uint8_t>((x * 5) & 0xFF);
    pattern[x * 3 + 2] = static_cast<std::uint8_t>(128 + 90 * std::cos(x * 0.021));
  }
  for (int y = 0; y < kSide; ++y) {
    const int shift = (y * 37 + (y / 64) * 11) % kPeriod;
    std::memcpy(image->GetPixelAddress({0, y}, false), pattern.data() + shift * 3, static_cast<std::size_t>(kSide) * 3);
  }
  return image;
}

struct Region {
  qixRect source;
  qixSize destination;
};

std::vector<Region> RandomRegions(int count)
{
  std::mt19937 rng(2024);
  std::vector<Region> regions;
  for (int i = 0; i < count; ++i) {
    const int divisor = 1 << (i % 4);  // 1, 2, 4, 8 and the sizes between
    const int w = 48 + static_cast<int>(rng() % 256);
    const int h = 48 + static_cast<int>(rng() % 256);
    const int x = static_cast<int>(rng() % (kSide - w));
    const int y = static_cast<int>(rng() % (kSide - h));
    const int dw = std::max(1, w / divisor - static_cast<int>(rng() % 3));
    const int dh = std::max(1, h / divisor);
    regions.push_back({{x, y, x + w, y + h}, {dw, dh}});
  }
  return regions;
}

std::vector<std::uint8_t> Decode(qixImage& image, const Region& r)
{
  qixRawBufferImage out(r.destination.width, r.destination.height, qixPixelFormatDefault);
  image.ScaleFromROIToROI(out, r.source, {0, 0, r.destination.width, r.destination.height}, qixEmptyOptions);
  return FromRaw(out).pixels;
}

}  // namespace

TEST(JpegImageThreads, EightThreadsDecodeLikeOne)
{
  const fs::path dir = qixtest::TempDir("jpegimage-threads");
  const fs::path path = dir / "big.jpg";
  {
    auto picture = BigPicture();
    qixJpegFileImage writer(std::make_unique<qixLocalFile>(qixFilename(path.string())), false);
    writer.SetSamplingCode(1);
    qixImageOptions options;
    options["restartinterval"] = 64;
    writer.CopyFromImage(*picture, options);
  }
  const std::vector<Region> regions = RandomRegions(kThreads * kRegionsPerThread);

  std::vector<std::vector<std::uint8_t>> expected;
  {
    std::unique_ptr<qixFileImage> single = OpenImage(path.string());
    ASSERT_EQ(single->GetRawPixelDimensions(), (qixSize{kSide, kSide}));
    for (const Region& r : regions)
      expected.push_back(Decode(*single, r));
  }

  // A fresh image: its row table starts with the first row only, and the
  // threads extend it while they read.
  std::unique_ptr<qixFileImage> shared = OpenImage(path.string());
  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread in its own order, so that rows are claimed from both ends.
      std::vector<int> order;
      for (int i = t; i < static_cast<int>(regions.size()); i += kThreads)
        order.push_back(i);
      if (t % 2)
        std::reverse(order.begin(), order.end());
      for (int i : order) {
        try {
          if (Decode(*shared, regions[static_cast<std::size_t>(i)]) != expected[static_cast<std::size_t>(i)])
            ++mismatches;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  for (std::thread& th : threads)
    th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(failures.load(), 0);
}
