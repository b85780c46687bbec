// Frames of the viewer shell on the replicated slide, in a 1280 x 800
// window with the OpenGL device (run under xvfb-run; without a display these
// skip), the swap not waiting for the display and 4 tile workers:
//   - a pan of 600 frames at scale 1, 8 pixels a frame: median and 95th
//     percentile frame time;
//   - open to the first frame that shows every visible tile current at
//     full resolution (scale 1).
// And, on the CPU device without a display, the tile loader's memory on the
// built-in slide after fitting it and zooming into four places.
// Nothing is asserted; the numbers are counters of the reports.
#include "bench/viewer/BenchSlide.h"

#include "platform/registry/Registry.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvShellApp.h"
#include "image/qixMandelbrotImage.h"
#include "rocket/gl/SdlGlWindow.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/render/qixvRenderSettings.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kPanFrames = 600;
constexpr int kWorkers = 4;

double Ms(Clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

// Settings of the benchmarks' own, in a folder of the build.
class BenchSettings {
 public:
  BenchSettings()
  {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qixv-bench-" + std::to_string(getpid()));
    platform::registry::SetStoreFolder(folder);
    m_folder = folder;
    m_settings = std::make_unique<qixvSettingsManager>();
    m_settings->SetSetting(qixvRenderSettings::kConcurrentThreads, qixVariant(kWorkers));
  }
  ~BenchSettings()
  {
    m_settings.reset();
    platform::registry::SetStoreFolder({});
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  qixvSettingsManager& Get() { return *m_settings; }

 private:
  std::filesystem::path m_folder;
  std::unique_ptr<qixvSettingsManager> m_settings;
};

// Passes until the view shows the position's scale with every tile current;
// false after the time limit.
bool PassUntilComplete(qixvShellApp& app, float scale, std::chrono::seconds limit)
{
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    app.Pass();
    qixvShellView& view = app.GetView();
    if (view.HasSlide() && view.GetPosition().scale == scale && view.IsComplete())
      return true;
  }
  return false;
}

// A visible OpenGL window of the benchmark's size with its render device,
// presenting without waiting for the display.
struct BenchWindow {
  Rocket::GL::SdlGlWindow window;
  std::unique_ptr<qixvGLRoot> root;
  std::unique_ptr<qixvRenderDevice> device;

  ~BenchWindow()
  {
    device.reset();
    root.reset();
  }
  qixvRenderDevice& GetDevice() const { return *device; }
};

bool OpenWindow(benchmark::State& state, BenchWindow& bench)
{
  Rocket::Core::String error;
  if (!bench.window.Open("QIX.view 2", kWidth, kHeight, false, &error)) {
    state.SkipWithError(("no window (run under xvfb-run): " + std::string(error)).c_str());
    return false;
  }
  try {
    bench.root = std::make_unique<qixvGLRoot>();
    bench.device = bench.root->CreateRenderDevice({bench.window.GetWindow(), SDL_GL_GetCurrentContext()});
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("no OpenGL device: ") + e.what()).c_str());
    return false;
  }
  SDL_GL_SetSwapInterval(0);
  return true;
}

void BM_PanAtScaleOne(benchmark::State& state)
{
  std::string why;
  const std::string slide = qixvbench::ReplicatedSlide(why);
  if (slide.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  BenchSettings settings;
  BenchWindow window;
  if (!OpenWindow(state, window))
    return;
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    qixvShellApp app(window.GetDevice(), settings.Get());
    app.Start({"-open " + QuoteCommandArgument(slide) + " -setx -6000 -setscale 1 -go 0"});
    if (!PassUntilComplete(app, 1.0f, std::chrono::seconds(120))) {
      state.SkipWithError("the view never became complete");
      return;
    }
    state.ResumeTiming();
    frames.clear();
    for (int i = 0; i < kPanFrames; ++i) {
      const Clock::time_point start = Clock::now();
      app.GetView().DragBy(-8, 0);
      app.Pass();
      frames.push_back(Ms(Clock::now() - start));
    }
  }
  std::sort(frames.begin(), frames.end());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
  state.counters["max_ms"] = frames.back();
}
BENCHMARK(BM_PanAtScaleOne)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenToCompleteFrame(benchmark::State& state)
{
  std::string why;
  const std::string slide = qixvbench::ReplicatedSlide(why);
  if (slide.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  BenchSettings settings;
  BenchWindow window;
  if (!OpenWindow(state, window))
    return;
  double total = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    qixvShellApp app(window.GetDevice(), settings.Get());
    app.Start({"-open " + QuoteCommandArgument(slide) + " -setscale 1 -go 0"});
    if (!PassUntilComplete(app, 1.0f, std::chrono::seconds(120))) {
      state.SkipWithError("the view never became complete");
      return;
    }
    const double ms = Ms(Clock::now() - start);
    state.SetIterationTime(ms / 1000.0);
    total += ms;
  }
  state.counters["open_to_complete_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenToCompleteFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

std::int64_t ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void BM_LoaderMemoryOnBuiltInSlide(benchmark::State& state)
{
  BenchSettings settings;
  for (auto _ : state) {
    const std::int64_t before = ResidentBytes();
    qixvSoftwareRenderDevice device({kWidth, kHeight});
    qixvShellApp app(device, settings.Get());
    app.Start({"-open Mandelbrot"});
    qixvShellView& view = app.GetView();
    const float fitted = std::max(static_cast<float>(qixMandelbrotImage::kSlideWidth) / kWidth,
                                  static_cast<float>(qixMandelbrotImage::kSlideHeight) / kHeight);
    bool complete = PassUntilComplete(app, fitted, std::chrono::seconds(300));
    const float places[][3] = {{-262144, 0, 16}, {100000, 50000, 4}, {-400000, -200000, 64}, {0, 0, 1}};
    for (const auto& p : places) {
      view.JumpTo(qixPosition(p[0], p[1], p[2]));
      complete = complete && PassUntilComplete(app, p[2], std::chrono::seconds(300));
    }
    if (!complete) {
      state.SkipWithError("the view never became complete");
      return;
    }
    qixvTileLoader* loader = view.GetLoader();
    state.counters["nodes"] = static_cast<double>(loader->GetNodeCount());
    state.counters["node_bytes"] = static_cast<double>(loader->GetNodeCount() * sizeof(qixvTileNode));
    state.counters["loaded_tiles"] = static_cast<double>(loader->GetLoadedCount());
    state.counters["textures"] =
        static_cast<double>(loader->GetPrivateCache().GetCount() + app.GetSharedCache().GetCount());
    state.counters["texture_MiB"] = state.counters["textures"] * 1.0;  // 512 x 512 x 4 bytes each
    state.counters["rss_growth_MiB"] = static_cast<double>(ResidentBytes() - before) / (1 << 20);
  }
}
BENCHMARK(BM_LoaderMemoryOnBuiltInSlide)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
