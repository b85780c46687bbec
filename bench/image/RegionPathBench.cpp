// The region path of the image model as the viewer drives it: a whole
// 4096 x 4096 blue-first level scaled down by 2, 3 and 4 through
// qixRawBufferImage::ScaleFromROIToROI (the road of every displayed region),
// and 512 x 512 tiles rotated through qixRawBufferImage::Rotate. Reported
// in megapixels of source per second, wall-clock time. Also red-first strips
// of 8 rows drawn one by one into a blue-first destination 480 rows high
// (a stripped label decoded into the slide's colour format), whose cost
// must grow with the destination's area, not with its area times the
// number of strips.
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// A blue-first 8-bit image filled with a pattern that is not uniform.
void FillPattern(qixRawBufferImage& image)
{
  qixBuffer& buffer = image.GetBuffer();
  std::uint8_t* data = buffer.GetData();
  for (std::uint32_t i = 0; i < buffer.GetSize(); ++i)
    data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
}

void ReportMegapixels(benchmark::State& state, double pixelsPerIteration)
{
  state.counters["MPixels"] = benchmark::Counter(pixelsPerIteration * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void ScaleLevel(benchmark::State& state)
{
  const int divisor = static_cast<int>(state.range(0));
  const int size = 4096;
  qixRawBufferImage source(size, size, qixPixelFormatDefault);
  FillPattern(source);
  qixRawBufferImage destination(size / divisor, size / divisor, qixPixelFormatDefault);
  const qixRect whole{0, 0, size, size};
  const qixRect target{0, 0, size / divisor, size / divisor};
  for (auto _ : state) {
    source.ScaleFromROIToROI(destination, whole, target, qixEmptyOptions);
    benchmark::DoNotOptimize(destination.GetBuffer().GetData());
  }
  ReportMegapixels(state, static_cast<double>(size) * size);
}

void StripsIntoAnotherFormat(benchmark::State& state)
{
  const int width = static_cast<int>(state.range(0));
  const int height = 480;
  const int rows = 8;
  qixRawBufferImage strip(width, rows, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelRGB});
  FillPattern(strip);
  qixRawBufferImage destination(width, height, qixPixelFormatDefault);
  for (auto _ : state) {
    for (int y = 0; y < height; y += rows)
      strip.ScaleFromROIToROI(destination, strip.GetBounds(), {0, y, width, y + rows}, qixEmptyOptions);
    benchmark::DoNotOptimize(destination.GetBuffer().GetData());
  }
  ReportMegapixels(state, static_cast<double>(width) * height);
}

void RotateTile(benchmark::State& state)
{
  const double angle = static_cast<double>(state.range(0));
  qixRawBufferImage source(512, 512, qixPixelFormatDefault);
  FillPattern(source);
  qixRawBufferImage destination(512, 512, qixPixelFormatDefault);
  for (auto _ : state) {
    source.Rotate(destination, angle, qixEmptyOptions);
    benchmark::DoNotOptimize(destination.GetBuffer().GetData());
  }
  ReportMegapixels(state, 512.0 * 512.0);
}

}  // namespace

BENCHMARK(ScaleLevel)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StripsIntoAnotherFormat)->Arg(400)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateTile)->Arg(90)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();
