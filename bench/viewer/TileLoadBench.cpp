// Reading 512 x 512 full-resolution tiles of the replicated slide as the
// tile loader does (one region scaled 1:1 into a tile buffer of the display
// format), against OpenSlide's read_region of the same regions in a Python
// child process that times itself. Each pass reads from a freshly opened
// slide on both sides, so neither reader's tile cache helps.
#include "bench/viewer/BenchSlide.h"

#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 512;
constexpr int kGrid = 8;  // 8 x 8 regions spread over the slide
// OpenSlide's time over ours for the same regions: at least what it was
// before the entropy decoder's one-eighth change.
constexpr double kGoalSpeed = 14.5;

// Seconds a pass of BM_TileLoaderRead took (0 until it ran), for the
// comparison that BM_OpenSlideReadRegion prints.
double g_oursSecondsPerPass = 0.0;

struct Region {
  int x;
  int y;
};

std::vector<Region> SpreadRegions(int width, int height)
{
  std::vector<Region> regions;
  const int columns = width / kTile;
  const int rows = height / kTile;
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i)
      regions.push_back({(i * columns / kGrid) * kTile, (j * rows / kGrid) * kTile});
  return regions;
}

const char kOpenSlideScript[] = R"(
import sys, time, openslide
s = openslide.OpenSlide(sys.argv[1])
regions = [tuple(map(int, a.split(','))) for a in sys.argv[2:]]
s.read_region((0, 0), 0, (16, 16))
t = time.perf_counter()
for x, y in regions:
    s.read_region((x, y), 0, (512, 512))
print(time.perf_counter() - t)
)";

void BM_TileLoaderRead(benchmark::State& state)
{
  std::string why;
  const std::string path = qixvbench::ReplicatedSlide(why);
  if (path.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::unique_ptr<qixFileImage> image = OpenImage(path);
  const std::vector<Region> regions = SpreadRegions(image->GetRawPixelDimensions().width, image->GetRawPixelDimensions().height);
  qixRawBufferImage tile(kTile, kTile, qixPixelFormatDefault);
  double seconds = 0.0;
  for (auto _ : state) {
    // A freshly opened slide each pass, as the OpenSlide side has: no tile
    // comes from a cache.
    state.PauseTiming();
    image = OpenImage(path);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (const Region& r : regions)
      image->ScaleFromROIToROI(tile, {r.x, r.y, r.x + kTile, r.y + kTile}, {0, 0, kTile, kTile}, qixEmptyOptions);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(regions.size()));
  g_oursSecondsPerPass = seconds / static_cast<double>(state.iterations());
  state.SetLabel("speed against OpenSlide's and its goal: see BM_OpenSlideReadRegion");
}
BENCHMARK(BM_TileLoaderRead)->Unit(benchmark::kMillisecond)->Iterations(10);

// The root tile that the tile loader reads while the slide opens: the whole
// slide (a square of 32768 pixels around its centre) scaled into one tile.
void BM_RootTileRead(benchmark::State& state)
{
  std::string why;
  const std::string path = qixvbench::ReplicatedSlide(why);
  if (path.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  qixRawBufferImage tile(kTile, kTile, qixPixelFormatDefault);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<qixFileImage> image = OpenImage(path);
    const qixSize size = image->GetRawPixelDimensions();
    int span = kTile;
    while (span < size.width || span < size.height)
      span *= 2;
    const qixRect square{size.width / 2 - span / 2, size.height / 2 - span / 2, size.width / 2 + span / 2,
                         size.height / 2 + span / 2};
    state.ResumeTiming();
    image->ScaleFromROIToROI(tile, square, {0, 0, kTile, kTile}, qixEmptyOptions);
  }
}
BENCHMARK(BM_RootTileRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenSlideReadRegion(benchmark::State& state)
{
  std::string why;
  const std::string path = qixvbench::ReplicatedSlide(why);
  if (path.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::unique_ptr<qixFileImage> image = OpenImage(path);
  std::string command = "/usr/bin/python3 -c \"$QIXV_SCRIPT\" '" + path + "'";
  for (const Region& r : SpreadRegions(image->GetRawPixelDimensions().width, image->GetRawPixelDimensions().height))
    command += " " + std::to_string(r.x) + "," + std::to_string(r.y);
  setenv("QIXV_SCRIPT", kOpenSlideScript, 1);
  std::int64_t regions = 0;
  double theirs = 0.0;
  for (auto _ : state) {
    std::string output;
    if (qixvbench::RunCommand(command + " 2>&1", output) != 0) {
      state.SkipWithError(("python3-openslide failed: " + output).c_str());
      return;
    }
    const double seconds = std::stod(output);
    state.SetIterationTime(seconds);
    theirs += seconds;
    regions += kGrid * kGrid;
  }
  state.SetItemsProcessed(regions);
  if (g_oursSecondsPerPass > 0.0 && state.iterations() > 0) {
    const double speed = theirs / static_cast<double>(state.iterations()) / g_oursSecondsPerPass;
    state.counters["ours_speed_over_openslide"] = speed;
    state.counters["goal_speed"] = kGoalSpeed;
    state.SetLabel(speed >= kGoalSpeed ? "goal met" : "goal NOT met");
  }
}
BENCHMARK(BM_OpenSlideReadRegion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
