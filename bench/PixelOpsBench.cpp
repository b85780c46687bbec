// Resizing as the viewer does it: a whole level shrunk by two, and the
// 256 x 256 tiles that are scaled on their way to the screen. Wall-clock
// time, since the imaging library spreads one call over several threads.
// The area averages of a view between two levels (1536 x 1536 into
// 1024 x 1024, 1, 3 and 4 channels; 2048 into 1024) run beside OpenCV's
// own area resize of the same pixels, on one thread (ours always runs on
// the calling thread) and on all cores.
#include "platform/pixelops/PixelOps.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace {

using namespace platform::pixelops;

// An 8-bit colour image with rows padded to 4 bytes, filled with a pattern
// that is not uniform (so no kernel can shortcut it).
struct Image {
  Image(int width, int height, int channels = 3)
      : stride((width * channels + 3) / 4 * 4), pixels(static_cast<std::size_t>(stride) * height)
  {
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    view = {pixels.data(), width, height, stride, channels, 8};
  }
  cv::Mat Mat()
  {
    return cv::Mat(view.height, view.width, CV_MAKETYPE(CV_8U, view.channels), pixels.data(),
                   static_cast<std::size_t>(stride));
  }
  std::ptrdiff_t stride;
  std::vector<std::uint8_t> pixels;
  ImageView view;
};

void ResizeBench(benchmark::State& state, int srcSize, int dstSize, Interpolation interpolation)
{
  Image src(srcSize, srcSize);
  Image dst(dstSize, dstSize);
  for (auto _ : state) {
    const Status status = Resize(src.view, dst.view, interpolation);
    if (status != Status::Ok) {
      state.SkipWithError(StatusText(status));
      break;
    }
    benchmark::DoNotOptimize(dst.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * srcSize * srcSize * 3);
}

void BM_Resize4096RgbHalfSuper(benchmark::State& state)
{
  ResizeBench(state, 4096, 2048, Interpolation::Super);
}
BENCHMARK(BM_Resize4096RgbHalfSuper)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resize4096RgbHalfLinear(benchmark::State& state)
{
  ResizeBench(state, 4096, 2048, Interpolation::Linear);
}
BENCHMARK(BM_Resize4096RgbHalfLinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeTile256HalfSuper(benchmark::State& state)
{
  ResizeBench(state, 256, 128, Interpolation::Super);
}
BENCHMARK(BM_ResizeTile256HalfSuper)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ResizeTile256EnlargeCubic(benchmark::State& state)
{
  ResizeBench(state, 256, 384, Interpolation::Cubic);
}
BENCHMARK(BM_ResizeTile256EnlargeCubic)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arguments: source side, destination side, channels, and 0 for ours, 1 for
// OpenCV's on one thread, 2 for OpenCV's on one thread per core.
void BM_AreaBetweenLevels(benchmark::State& state)
{
  const int srcSize = static_cast<int>(state.range(0));
  const int dstSize = static_cast<int>(state.range(1));
  const int channels = static_cast<int>(state.range(2));
  const bool reference = state.range(3) != 0;
  Image src(srcSize, srcSize, channels);
  Image dst(dstSize, dstSize, channels);
  SetWorkerThreads(state.range(3) == 2 ? 0 : 1);
  for (auto _ : state) {
    if (reference) {
      cv::Mat out = dst.Mat();
      cv::resize(src.Mat(), out, out.size(), 0, 0, cv::INTER_AREA);
    } else if (const Status status = Resize(src.view, dst.view, Interpolation::Super); status != Status::Ok) {
      state.SkipWithError(StatusText(status));
      break;
    }
    benchmark::DoNotOptimize(dst.pixels.data());
    benchmark::ClobberMemory();
  }
  SetWorkerThreads(0);
  state.SetLabel(!reference ? "ours" : state.range(3) == 2 ? "opencv, all cores" : "opencv");
}
BENCHMARK(BM_AreaBetweenLevels)
    ->ArgsProduct({{1536}, {1024}, {1, 3, 4}, {0, 1}})
    ->Args({2048, 1024, 3, 0})
    ->Args({2048, 1024, 3, 1})
    ->Args({1536, 1024, 3, 2})
    ->Args({4096, 1024, 3, 0})
    ->Args({4096, 1024, 3, 1})
    ->Args({3072, 1024, 3, 0})
    ->Args({3072, 1024, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
