// The built-in Mandelbrot slide as the viewer reads it: one 512 x 512 tile
// rendered at several reductions (1, 4, 32, 256 and 2048 source pixels per
// tile pixel; 2048 shows the whole slide), centred on the neck between the
// main body and the period-2 disc, where escaping points, slow edges and
// the set's interior meet. Also the slow case: a tile entirely inside a
// small bulb. Reported in tile pixels per second.
#include "image/qixMandelbrotImage.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kTile = 512;

void RenderTile(benchmark::State& state, double re, double im, std::int64_t reduction)
{
  qixMandelbrotImage image(qixMandelbrotImage::kSlideWidth, qixMandelbrotImage::kSlideHeight);
  const double w = qixMandelbrotImage::kSlideWidth;
  const double h = qixMandelbrotImage::kSlideHeight;
  const auto x = static_cast<std::int64_t>((re + 2.0) / 3.0 * (w - 1));
  const auto y = static_cast<std::int64_t>((1.5 * h / w - im) / (3.0 * h / w) * (h - 1));
  const std::int64_t half = kTile * reduction / 2;
  const qixRect source{static_cast<std::int32_t>(x - half), static_cast<std::int32_t>(y - half),
                       static_cast<std::int32_t>(x + half), static_cast<std::int32_t>(y + half)};
  qixRawBufferImage tile(kTile, kTile, qixPixelFormatDefault);
  for (auto _ : state) {
    image.ScaleFromROIToROI(tile, source, tile.GetBounds(), qixEmptyOptions);
    benchmark::DoNotOptimize(tile.GetBuffer().GetData());
  }
  state.counters["MPixels"] = benchmark::Counter(static_cast<double>(kTile) * kTile *
                                                     static_cast<double>(state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void NeckTile(benchmark::State& state)
{
  RenderTile(state, -0.75, 0.1, state.range(0));
}

void InsideBulbTile(benchmark::State& state)
{
  RenderTile(state, -0.1226, 0.80, state.range(0));
}

}  // namespace

BENCHMARK(NeckTile)->Arg(1)->Arg(4)->Arg(32)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(InsideBulbTile)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);
