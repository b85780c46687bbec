// Rows through a built-in profile's transform at 8, 12 and 16 bits. Deep
// rows take the unoptimised pipeline (see image/qixColorTransform.cpp), so
// their cost per pixel is the one to watch.
#include "image/qixColorProfile.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_TransformRow(benchmark::State& state)
{
  const int bits = static_cast<int>(state.range(0));
  const char* key = state.range(1) == 0 ? "GAMMA_1_8" : "K22317_MI_00";
  const qixColorProfilePtr profile = FindBuiltInColorProfile(key);
  const qixPixelFormat format{bits, 3, 2, 0, 2};
  const qixColorTransform transform = GetColorTransform(*profile, format, format);
  constexpr std::uint32_t kPixels = 256 * 256;
  std::vector<std::uint8_t> row(kPixels * 3 * (bits > 8 ? 2 : 1));
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = static_cast<std::uint8_t>(i * 37);
  for (auto _ : state) {
    RunColorTransform(transform, row.data(), row.data(), kPixels);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels);
}

}  // namespace

BENCHMARK(BM_TransformRow)->ArgsProduct({{8, 12, 16}, {0, 1}})->ArgNames({"bits", "factory"});
