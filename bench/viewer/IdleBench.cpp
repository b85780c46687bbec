// The viewer's main loop while nothing happens: the program (qixvApp and
// its view: tabs, toolbar, GUI) shows the built-in slide, settled, then the
// loop runs for an idle minute (QIX_IDLE_SECONDS
// shortens it) and the process's CPU time over that span is reported
// (counters "cpu_s_per_idle_minute", beside it "goal_cpu_s" = 0.4, and
// "passes_per_s"):
//   - OpenGL: SDL windows and the OpenGL device under a display (run under
//     xvfb-run, where the swap does not wait; without a display it skips);
//   - CPU: the fake window system and the CPU device, no display needed.
// And a script's "-wait 3000ms" on the same settled slide (BM_ScriptWaitCpu):
// the frames presented a second while the runner waits ("frames_per_s",
// beside "goal_frames_per_s" = 1: a wait for time asks for none), the CPU
// time over the wait and how late the word after it ran ("late_ms").
// Nothing is asserted.
#include "platform/registry/Registry.h"
#include "platform/window/FakeWindow.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvTopLevelWindow.h"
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

// The presents of the first window's device so far: the OpenGL device
// counts none, so its frames are the passes that drew (its caller's count).
std::int64_t Presents(qixvApp& app)
{
  qixvWin32Window* window = app.GetWindowAt(0);
  auto* device = window != nullptr ? dynamic_cast<qixvSoftwareRenderDevice*>(window->GetRenderDevice()) : nullptr;
  return device != nullptr ? device->GetPresentCount() : -1;
}

// A "-wait 3000ms" handed over to the settled viewer, then a one-frame
// wait: the loop runs until the runner has done both.
void RunScriptWait(benchmark::State& state, qixvApp& app)
{
  constexpr int kWaitMs = 3000;
  qixvCommandRunner& runner = app.GetServices().commandRunner;
  for (auto _ : state) {
    const std::int64_t presents0 = Presents(app);
    std::int64_t presents = presents0;
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    std::string text = "-wait " + std::to_string(kWaitMs) + "ms -wait 1";
    text.push_back('\0');
    app.OnHandOver(text);
    app.SetPassHook([&] {
      presents = Presents(app);
      if (runner.IsEmpty() && runner.GetFramesToWait() == 0) app.CloseAllWindows();
      return false;
    });
    app.RunMainLoop();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_s"] = CpuSeconds() - cpu0;
    state.counters["late_ms"] = wall * 1000.0 - kWaitMs;
    if (presents0 >= 0) state.counters["frames_per_s"] = static_cast<double>(presents - presents0) / wall;
    state.counters["goal_frames_per_s"] = 1.0;
  }
}

void RunIdle(benchmark::State& state, platform::window::WindowSystem& system, qixvRootFactory makeRoot,
             bool scriptWait = false)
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
  if (scriptWait) {
    RunScriptWait(state, app);
    app.Exit();
    return;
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

void BM_ScriptWaitCpu(benchmark::State& state)
{
  platform::window::FakeWindowSystem system;
  system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
  RunIdle(
      state, system,
      [] {
        return std::make_unique<qixvSoftwareRoot>(std::vector<qixvMonitorInfo>{{0, 1920, 1080, 0, 0}},
                                                  qixvSize{1280, 800});
      },
      true);
}

}  // namespace

BENCHMARK(BM_IdleMinuteOpenGL)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMinuteCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ScriptWaitCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
