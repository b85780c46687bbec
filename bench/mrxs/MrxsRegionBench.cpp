// Random 512 x 512 regions of levels 0 and 2 of a 16384 x 16384 synthetic
// MRXS slide (256 x 256 JPEG tiles, camera fields of 4 x 4 tiles), read by
// this reader and by libopenslide in the same run, the same regions in the
// same order, at positions that are whole pixels of the level drawn (a
// position between them makes OpenSlide resample the region). Reported:
// milliseconds per region of each, and the ratio (this reader's time /
// OpenSlide's) beside its goal. The slide is written once per run
// into a temporary folder by the tests' writer (system Python 3 with PIL).
#include "formats/mrxs/qixMrxsImage.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>
#include <openslide/openslide.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& SlidePath()
{
  static const std::filesystem::path path = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qix-mrxs-bench";
    const std::filesystem::path slide = dir / "bench.mrxs";
    if (!std::filesystem::exists(dir / "bench" / "Index.dat")) {
      std::filesystem::create_directories(dir);
      const std::string command = std::string("/usr/bin/python3 '") + QIX_MRXS_WRITER + "' '" + dir.string() +
                                  "' '{\"name\": \"bench\", \"tile\": [256, 256], \"nx\": 64, \"ny\": 64, "
                                  "\"gap\": 0, \"levels\": 4, \"quality\": 80}'";
      if (std::system(command.c_str()) != 0)
        return std::filesystem::path();
    }
    return slide;
  }();
  return path;
}

void Regions(benchmark::State& state)
{
  const int level = static_cast<int>(state.range(0));
  const std::filesystem::path& path = SlidePath();
  if (path.empty()) {
    state.SkipWithError("the slide writer failed (python3-pil?)");
    return;
  }
  qixMrxsImage ours(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
  openslide_t* theirs = openslide_open(path.c_str());
  if (theirs == nullptr || openslide_get_error(theirs) != nullptr) {
    state.SkipWithError("OpenSlide cannot open the slide");
    return;
  }
  const int span = 512 << level;
  const int size = ours.GetPixelWidth();
  qixRawBufferImage canvas(512, 512, qixPixelFormatDefault);
  std::vector<std::uint32_t> buffer(512 * 512);
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> place(0, (size - span) >> level);
  double oursSeconds = 0.0;
  double theirsSeconds = 0.0;
  for (auto _ : state) {
    const int x = place(random) << level;
    const int y = place(random) << level;
    const auto start = std::chrono::steady_clock::now();
    ours.ScaleFromROIToROI(canvas, {x, y, x + span, y + span}, canvas.GetBounds(), qixEmptyOptions);
    const auto middle = std::chrono::steady_clock::now();
    openslide_read_region(theirs, buffer.data(), x, y, level, 512, 512);
    const auto end = std::chrono::steady_clock::now();
    const double a = std::chrono::duration<double>(middle - start).count();
    const double b = std::chrono::duration<double>(end - middle).count();
    oursSeconds += a;
    theirsSeconds += b;
    state.SetIterationTime(a);
    benchmark::DoNotOptimize(buffer.data());
  }
  openslide_close(theirs);
  const double n = static_cast<double>(state.iterations());
  state.counters["qix_ms"] = oursSeconds / n * 1000.0;
  state.counters["openslide_ms"] = theirsSeconds / n * 1000.0;
  state.counters["ratio"] = theirsSeconds > 0.0 ? oursSeconds / theirsSeconds : 0.0;
  // Level 0: no slower than before the entropy decoder's one-eighth change
  // (0.514 of OpenSlide's time then); the reduced level: OpenSlide's time.
  const double goal = level == 0 ? 0.514 : 1.0;
  state.counters["goal_ratio"] = goal;
  state.SetLabel(theirsSeconds > 0.0 && oursSeconds / theirsSeconds <= goal ? "goal met" : "goal NOT met");
}

}  // namespace

BENCHMARK(Regions)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
