// The histogram of a 1024 x 1024 square of the sample slide's level 0 (the
// largest raster a graph counts at full resolution), beside numpy on the
// same pixels:
//   - Count: the counting alone, on pixels already read
//     (qixRawBufferImage::CalculateHistograms against numpy.bincount of the
//     same bytes);
//   - Region: what the graph loader runs for a rectangle
//     (qixHistogramData::Calculate: reading and decoding the square, then
//     counting) against OpenSlide's read_region and numpy.bincount.
// numpy's times are the best of 20 runs of the same work in one Python
// process (/usr/bin/python3 with python3-openslide and numpy; the counters
// are absent without them). "differing" is the share of the pixels by which
// the two histograms differ (0 when they count the same pixels alike).
#include "bench/viewer/BenchSlide.h"

#include "foundation/qixBuffer.h"
#include "image/qixGraphData.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSide = 1024;
// The square's top-left pixel on level 0 (inside the 2220 x 2967 sample).
constexpr int kLeft = 600, kTop = 1000;

// The square as a graph shape, in annotation coordinates (pixels from the
// image's centre).
class Square final : public qixGraphShape {
 public:
  explicit Square(const qixRect& rect) : m_rect(rect) {}
  qixRect GetBoundingRect() const override { return m_rect; }
  bool Contains(float x, float y, float) const override
  {
    return x >= static_cast<float>(m_rect.left) && x < static_cast<float>(m_rect.right) &&
           y >= static_cast<float>(m_rect.top) && y < static_cast<float>(m_rect.bottom);
  }
  std::vector<qixPointF> GetProfilePoints() const override { return {}; }

 private:
  qixRect m_rect;
};

using Counts = std::array<std::array<std::uint32_t, 256>, 3>;  // red, green, blue

// The result buffer's tables are blue, green, red.
Counts CountsOf(const qixBuffer& result)
{
  Counts counts{};
  for (int c = 0; c < 3; ++c)
    std::memcpy(counts[static_cast<std::size_t>(2 - c)].data(), result.GetData() + c * 1024, 1024);
  return counts;
}

struct Numpy {
  bool ran = false;
  double countMs = 0, regionMs = 0;
  Counts counts{};
};

// numpy's side: the best times of bincount alone and of read_region plus
// bincount, and numpy's counts of the square.
Numpy RunNumpy(const std::string& slide)
{
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qixv-histogram-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path script = folder / "numpy_side.py";
  const std::filesystem::path output = folder / "numpy.txt";
  std::ofstream(script) << "import sys, time\n"
                           "import numpy, openslide\n"
                           "from PIL import Image\n"
                           "slide = openslide.OpenSlide(sys.argv[1])\n"
                           "x, y, side = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])\n"
                           "def read():\n"
                           "    rgba = slide.read_region((x, y), 0, (side, side))\n"
                           "    white = Image.new('RGBA', rgba.size, (255, 255, 255, 255))\n"
                           "    return numpy.asarray(Image.alpha_composite(white, rgba).convert('RGB'))\n"
                           "def count(p):\n"
                           "    return [numpy.bincount(p[..., c].ravel(), minlength=256) for c in range(3)]\n"
                           "def best(work):\n"
                           "    times = []\n"
                           "    for _ in range(20):\n"
                           "        start = time.perf_counter(); work(); times.append(time.perf_counter() - start)\n"
                           "    return min(times) * 1000.0\n"
                           "pixels = read()\n"
                           "counting = best(lambda: count(pixels))\n"
                           "region = best(lambda: count(read()))\n"
                           "with open(sys.argv[2], 'w') as out:\n"
                           "    out.write('%f %f\\n' % (counting, region))\n"
                           "    for h in count(pixels):\n"
                           "        out.write(' '.join(str(int(v)) for v in h) + '\\n')\n";
  std::string ignored;
  Numpy numpy;
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + slide + "' '" + output.string() +
                              "' " + std::to_string(kLeft) + " " + std::to_string(kTop) + " " +
                              std::to_string(kSide) + " 2>&1";
  if (qixvbench::RunCommand(command, ignored) == 0) {
    std::ifstream in(output);
    in >> numpy.countMs >> numpy.regionMs;
    for (auto& channel : numpy.counts)
      for (auto& v : channel) in >> v;
    numpy.ran = static_cast<bool>(in);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return numpy;
}

const Numpy& NumpyOnce(const std::string& slide)
{
  static const Numpy numpy = RunNumpy(slide);
  return numpy;
}

// The share of the pixels by which the worst channel's counts differ.
double Differing(const Counts& ours, const Counts& theirs)
{
  double worst = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    double diff = 0;
    for (std::size_t b = 0; b < 256; ++b)
      diff += std::abs(static_cast<double>(ours[c][b]) - static_cast<double>(theirs[c][b]));
    worst = std::max(worst, diff / (static_cast<double>(kSide) * kSide));
  }
  return worst;
}

void Report(benchmark::State& state, const std::string& slide, const qixBuffer& result, bool region)
{
  const Numpy& numpy = NumpyOnce(slide);
  if (!numpy.ran) return;
  state.counters["numpy_ms"] = region ? numpy.regionMs : numpy.countMs;
  state.counters["differing"] = Differing(CountsOf(result), numpy.counts);
}

std::unique_ptr<qixImage> OpenSample(benchmark::State& state, std::string& slide)
{
  std::string why;
  slide = qixvbench::SampleSlide(why);
  if (slide.empty()) {
    state.SkipWithError(why.c_str());
    return nullptr;
  }
  return OpenImage(slide);
}

// The square in annotation coordinates of the image.
Square SquareOf(const qixImage& image)
{
  const qixSize size = image.GetRawPixelDimensions();
  const int dx = static_cast<int>(std::lround(size.width / 2.0)), dy = static_cast<int>(std::lround(size.height / 2.0));
  return Square({kLeft - dx, kTop - dy, kLeft + kSide - dx, kTop + kSide - dy});
}

void BM_HistogramCount1024(benchmark::State& state)
{
  std::string slide;
  const std::unique_ptr<qixImage> image = OpenSample(state, slide);
  if (!image) return;
  qixRawBufferImage pixels({kSide, kSide}, qixPixelFormatDefault);
  image->ScaleFromROIToROI(pixels, {kLeft, kTop, kLeft + kSide, kTop + kSide}, pixels.GetBounds(), qixEmptyOptions);
  qixBuffer result;
  for (auto _ : state) {
    pixels.CalculateHistograms(result, nullptr, true);
    benchmark::DoNotOptimize(result.GetData());
  }
  Report(state, slide, result, false);
}
BENCHMARK(BM_HistogramCount1024)->Unit(benchmark::kMillisecond);

void BM_HistogramRegion1024(benchmark::State& state)
{
  std::string slide;
  const std::unique_ptr<qixImage> image = OpenSample(state, slide);
  if (!image) return;
  const Square square = SquareOf(*image);
  const qixLutSettings neutral;
  qixHistogramData data;
  qixBuffer result;
  for (auto _ : state) {
    data.Calculate(result, *image, &square, neutral, qixEmptyOptions, 0, {256, 225});
    benchmark::DoNotOptimize(result.GetData());
  }
  Report(state, slide, result, true);
}
BENCHMARK(BM_HistogramRegion1024)->Unit(benchmark::kMillisecond);

}  // namespace
