// Resizing as the viewer does it: a whole level shrunk by two, and the
// 256 x 256 tiles that are scaled on their way to the screen. Wall-clock
// time, since the imaging library spreads one call over several threads.
#include "platform/pixelops/PixelOps.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace platform::pixelops;

// An 8-bit colour image with rows padded to 4 bytes, filled with a pattern
// that is not uniform (so no kernel can shortcut it).
struct Image {
  Image(int width, int height)
      : stride((width * 3 + 3) / 4 * 4), pixels(static_cast<std::size_t>(stride) * height)
  {
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    view = {pixels.data(), width, height, stride, 3, 8};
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

}  // namespace
