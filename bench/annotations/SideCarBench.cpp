// Loading and saving large side-car files: one freehand outline of many
// points (the tester's case: 60 MB), at three sizes so that the time per
// megabyte shows whether the cost grows linearly. Besides the time each run
// reports the file size and the peak memory of one operation (the process's
// resident high-water mark, reset before it, less the memory resident
// before it), in megabytes and as a multiple of the file size; the goal is
// a peak of at most six times the file. For saving, with_document_per_file
// also counts the loaded document the save works on.
#include "annotations/qixAnnotationFile.h"
#include "annotations/qixFreehandAnnotation.h"
#include "annotations/qixRulerAnnotation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const qixAnnotationTransform kTransform{1000000, -2000000, 250.0f, 250.0f, 40.0f};

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
double StatusMegabytes(const char* key)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(status, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::stod(line.substr(n + 1)) / 1024.0;
  return 0.0;
}

// Resets the resident high-water mark to the current resident size.
void ResetPeak()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The side-car of an image in a temporary folder, holding one closed
// outline of the given number of points.
fs::path MakeSideCar(std::int64_t points)
{
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() / ("qix-sidecar-bench-" + std::to_string(::getpid()));
    static struct Cleanup {
      fs::path path;
      ~Cleanup()
      {
        std::error_code error;
        fs::remove_all(path, error);
      }
    } cleanup{path};
    return path;
  }();
  fs::create_directories(folder);
  const fs::path image = folder / ("slide" + std::to_string(points) + ".qixi");
  if (fs::exists(image.string() + ".qixa"))
    return image;
  std::vector<qixPointF> vertices;
  vertices.reserve(static_cast<std::size_t>(points));
  for (std::int64_t i = 0; i < points; ++i) {
    const float angle = static_cast<float>(i) * 6.2831853f / static_cast<float>(points);
    const float radius = 40000.0f + static_cast<float>((i * 7919) % 1000);
    vertices.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  auto outline = std::make_unique<qixFreehandAnnotation>(kTransform, 3, true);
  outline->SetVertices(vertices);
  qixAnnotationState state(kTransform, {0.0f, 0.0f}, 1.0f, std::move(outline));
  state.SetTitle("large outline");
  qixAnnotationFile file(qixFilename(image.string()));
  file.SetMaxFileBytes(std::int64_t(1) << 40);
  file.SaveAnnotation(state);
  return image;
}

void Report(benchmark::State& state, const fs::path& image, double peakMegabytes)
{
  const double fileMegabytes = static_cast<double>(fs::file_size(image.string() + ".qixa")) / 1048576.0;
  state.counters["file_MB"] = fileMegabytes;
  state.counters["peak_MB"] = peakMegabytes;
  state.counters["peak_per_file"] = peakMegabytes / fileMegabytes;
  state.counters["MB_per_s"] = benchmark::Counter(fileMegabytes * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void LoadSideCar(benchmark::State& state)
{
  const fs::path image = MakeSideCar(state.range(0));
  double peak = 0.0;
  for (auto _ : state) {
    qixAnnotationFile file(qixFilename(image.string()));
    file.SetMaxFileBytes(std::int64_t(1) << 40);
    const double before = StatusMegabytes("VmRSS");
    ResetPeak();
    qixAnnotationStateList states = file.LoadAnnotations(kTransform);
    peak = std::max(peak, StatusMegabytes("VmHWM") - before);
    benchmark::DoNotOptimize(states.data());
  }
  Report(state, image, peak);
}

void SaveSideCar(benchmark::State& state)
{
  const fs::path image = MakeSideCar(state.range(0));
  const std::string original = image.string() + ".qixa";
  const std::string copy = original + ".bench";
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
  double peak = 0.0;
  double withDocument = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(copy, original, fs::copy_options::overwrite_existing);
    const double empty = StatusMegabytes("VmRSS");
    ResetPeak();
    auto file = std::make_unique<qixAnnotationFile>(qixFilename(image.string()));
    file->SetMaxFileBytes(std::int64_t(1) << 40);
    file->LoadAnnotations(kTransform);
    auto ruler = std::make_unique<qixRulerAnnotation>(kTransform, 1);
    ruler->SetEnds({0.0f, 0.0f}, {3.0f, 4.0f});
    qixAnnotationState added(kTransform, {1.0f, 2.0f}, 1.0f, std::move(ruler));
    const double before = StatusMegabytes("VmRSS");
    ResetPeak();
    state.ResumeTiming();
    file->SaveAnnotation(added);
    state.PauseTiming();
    peak = std::max(peak, StatusMegabytes("VmHWM") - before);
    withDocument = std::max(withDocument, StatusMegabytes("VmHWM") - empty);
    file.reset();
    state.ResumeTiming();
  }
  fs::copy_file(copy, original, fs::copy_options::overwrite_existing);
  Report(state, image, peak);
  // The whole peak of loading and then saving, document included.
  state.counters["with_document_per_file"] =
      withDocument / (static_cast<double>(fs::file_size(original)) / 1048576.0);
}

// Points for about 15, 30 and 60 MB of file.
BENCHMARK(LoadSideCar)->Arg(215000)->Arg(430000)->Arg(860000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveSideCar)->Arg(215000)->Arg(430000)->Arg(860000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
