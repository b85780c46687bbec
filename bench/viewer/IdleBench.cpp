// The viewer's main loop while nothing happens: the program (qixvApp and
// its view: tabs, toolbar, GUI) shows the built-in slide, settled, then the
// loop runs for an idle minute (QIX_IDLE_SECONDS
// shortens it) and the process's CPU time over that span is reported
// (counters "cpu_s_per_idle_minute", beside it "goal_cpu_s" = 0.4, and
// "passes_per_s"):
//   - OpenGL: SDL windows and the OpenGL device under a display (run under
//     xvfb-run, where the swap does not wait; without a display it skips);
//   - CPU: the fake window system and the CPU device, no display needed.
// Nothing is asserted.
#include "platform/registry/Registry.h"
#include "platform/window/FakeWindow.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int IdleSeconds()
{
  const char* text = std::getenv("QIX_IDLE_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 60;
  return seconds > 0 ? seconds : 60;
}

// Settings and runtime folders of the benchmark's own.
class BenchFolders {
 public:
  BenchFolders()
  {
    m_folder = std::filesystem::temp_directory_path() / ("qixv-idle-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    platform::registry::SetStoreFolder(m_folder / "registry");
  }
  ~BenchFolders()
  {
    platform::registry::SetStoreFolder({});
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

 private:
  std::filesystem::path m_folder;
};

void RunIdle(benchmark::State& state, platform::window::WindowSystem& system, qixvRootFactory makeRoot)
{
  BenchFolders folders;
  qixvApp app(system, std::move(makeRoot), [](qixvApp& a) {
    return std::make_unique<qixvView>(a, a.GetServices());
  });
  app.SetFirstStartWindow(qixvFirstStartWindow(system));
  app.SetMessageBox([&state](const qixString&, const qixString& text) { state.SkipWithError(text.c_str()); });
  if (!app.Init("-open Mandelbrot")) return;
  // Settle: the slide opens, its visible tiles arrive and nothing moves.
  const auto settleEnd = Clock::now() + std::chrono::seconds(60);
  int quiet = 0;
  while (quiet < 30 && Clock::now() < settleEnd) {
    const bool changed = app.PumpEvents() | app.IdlePass();
    quiet = changed ? 0 : quiet + 1;
  }
  const int seconds = IdleSeconds();
  for (auto _ : state) {
    long passes = 0;
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    // The loop sleeps until something happens: the end is asked for.
    app.RequestPassAt(end);
    app.SetPassHook([&] {
      ++passes;
      if (Clock::now() >= end) app.CloseAllWindows();
      return false;
    });
    app.RunMainLoop();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu0;
    state.SetIterationTime(wall);
    state.counters["cpu_s_per_idle_minute"] = cpu / wall * 60.0;
    state.counters["goal_cpu_s"] = 0.4;
    state.counters["passes_per_s"] = static_cast<double>(passes) / wall;
  }
  app.Exit();
}

void BM_IdleMinuteOpenGL(benchmark::State& state)
{
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    state.SkipWithError("no display (run under xvfb-run)");
    for (auto _ : state) {
    }
    return;
  }
  RunIdle(state, platform::window::SdlWindowSystem(), [] { return std::make_unique<qixvGLRoot>(); });
}

void BM_IdleMinuteCpu(benchmark::State& state)
{
  platform::window::FakeWindowSystem system;
  system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
  RunIdle(state, system, [] {
    return std::make_unique<qixvSoftwareRoot>(std::vector<qixvMonitorInfo>{{0, 1920, 1080, 0, 0}}, qixvSize{1280, 800});
  });
}

}  // namespace

BENCHMARK(BM_IdleMinuteOpenGL)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMinuteCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
