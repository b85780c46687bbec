// Opening synthetic DICOM series (five files, one per level, 256 x 256 JPEG
// frames with a Basic Offset Table, written once per run by
// dicom_series_writer.py beside this file from the gcp-wsi2dcm-tests JPEG
// sample) against pydicom reading the same files up to their pixel data,
// timed by the same script in its own process (median of 5; ours the
// median of 20 after one untimed open, both wall time). Arguments:
// the level-0 side, 16384 and 4 x the pixels, 32768. Printed: both times,
// their ratio (ours / pydicom's) and its goal (1.5); for 32768 also the
// 16384 series opened in turn with it (series16384_ms) and the ratio
// over_16384, which tells whether opening stays flat in the number of
// frames (goal_over_16384 1.3). The sample comes from QIX_TESTDATA,
// else ../shared/testdata beside the source tree; a missing sample or
// Python module skips.
#include "formats/dicom/qixDicomFileImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path Sample()
{
  const char* env = std::getenv("QIX_TESTDATA");
  return std::filesystem::path(env != nullptr && *env != '\0' ? env : QIX_BENCH_TESTDATA) /
         "dicom/gcp-wsi2dcm-tests/jpeg.dcm";
}

std::string Script(const std::string& arguments)
{
  return std::string("/usr/bin/python3 '") + QIX_DICOM_WRITER + "' " + arguments;
}

// The series' folder, written when absent; empty when the writer fails.
std::filesystem::path Series(int side)
{
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qix-dicom-open-bench-" + std::to_string(side));
  if (!std::filesystem::exists(dir / "level-4.dcm")) {
    std::filesystem::remove_all(dir);
    const std::string command =
        Script("write '" + Sample().string() + "' '" + dir.string() + "' " + std::to_string(side) + " 5 bot");
    if (std::system(command.c_str()) != 0)
      return {};
  }
  return dir;
}

double PydicomMilliseconds(const std::filesystem::path& dir)
{
  FILE* pipe = popen(Script("time '" + dir.string() + "' 5").c_str(), "r");
  if (pipe == nullptr)
    return 0.0;
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
  pclose(pipe);
  return read ? std::atof(text) : 0.0;
}

void BM_OpenSyntheticSeries(benchmark::State& state)
{
  if (!std::filesystem::exists(Sample())) {
    state.SkipWithError("sample file absent");
    return;
  }
  const std::filesystem::path dir = Series(static_cast<int>(state.range(0)));
  if (dir.empty()) {
    state.SkipWithError("the series writer failed (python3-pydicom?)");
    return;
  }
  // The larger series is also measured against the 16384 one, opened in
  // turn with it so that both see the same machine load.
  const int side = static_cast<int>(state.range(0));
  const std::filesystem::path base = side > 16384 ? Series(16384) : std::filesystem::path();
  const auto opener = [](const std::filesystem::path& folder) {
    const std::string level0 = (folder / "level-0.dcm").string();
    return [level0] {
      return CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(level0)), qixEmptyOptions);
    };
  };
  const auto open = opener(dir);
  const auto openBase = opener(base);
  const auto timed = [](const auto& how) {
    const auto start = std::chrono::steady_clock::now();
    auto image = how();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(image);
    return elapsed;
  };
  // Once untimed, as the script's first read: the data dictionary and the
  // files' pages are loaded once a process.
  benchmark::DoNotOptimize(open());
  if (!base.empty())
    benchmark::DoNotOptimize(openBase());
  std::vector<double> times;
  std::vector<double> baseTimes;
  for (auto _ : state) {
    const double elapsed = timed(open);
    times.push_back(elapsed);
    state.SetIterationTime(elapsed);
    if (!base.empty())
      baseTimes.push_back(timed(openBase));
  }
  // Medians, as the script's figure.
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2] * 1e3;
  };
  const double ours = median(times);
  const double theirs = PydicomMilliseconds(dir);
  state.counters["ours_ms"] = ours;
  state.counters["pydicom_ms"] = theirs;
  state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
  state.counters["goal_ratio"] = 1.5;
  if (!base.empty()) {
    const double smaller = median(baseTimes);
    state.counters["series16384_ms"] = smaller;
    state.counters["over_16384"] = smaller > 0.0 ? ours / smaller : 0.0;
    state.counters["goal_over_16384"] = 1.3;
  }
}

}  // namespace

BENCHMARK(BM_OpenSyntheticSeries)->Arg(16384)->Arg(32768)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
