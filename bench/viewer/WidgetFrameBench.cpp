// The viewer's whole frame on the OpenGL device with and without the widget
// column and the magnifier: the program as it starts (qixvApp over SDL's
// window system, a 1280 x 800 window, its view, tabs, toolbar and GUI), on
// the sample slide at scale 1, its settings in a folder of their own
// (QIX_CONFIG_DIR) with settings 53 (widgets) and 74 (magnifier) on or off.
// Run under xvfb-run; without a display the benchmarks skip.
//
// "pictures_kept" 0 draws the magnifier's and the map's pictures anew every
// frame, 1 keeps them while they do not change (qixvCachedPicture).
//
// Each iteration is one pass of the program (events, a runner step, the
// frame drawn and presented) after the view moved 8 pixels along a pan back
// and forth across the slide's middle; the route is panned once before the
// measured passes so its tiles are in the caches. The time is the pass's
// (manual time); "median_ms" and "p95_ms" are those of the measured passes,
// beside the goal for the 95th percentile ("goal_p95_ms", 16 ms: one frame
// of a 60 Hz display, on two cores).
// After them 60 passes more count the fragments and draws of each frame
// ("fragments_per_pixel", "draws"; GLFrameCounts.h). Nothing is asserted.
#include "bench/viewer/BenchSlide.h"
#include "bench/viewer/GLFrameCounts.h"

#include "platform/registry/Registry.h"
#include "platform/window/Window.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvCachedPicture.h"
#include "viewer/render/qixvGLRoot.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSettingWidgets = 53, kSettingMagnifier = 74;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A settings folder of the benchmark's own, holding the two switches.
class BenchConfig {
 public:
  explicit BenchConfig(bool shown)
      : m_folder(std::filesystem::temp_directory_path() / ("qixv-widget-bench-" + std::to_string(getpid())))
  {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    std::filesystem::create_directories(m_folder);
    ::setenv("QIX_CONFIG_DIR", m_folder.c_str(), 1);
    qixvSettingsManager settings;
    settings.SetSetting(kSettingWidgets, qixVariant(shown));
    settings.SetSetting(kSettingMagnifier, qixVariant(shown));
  }
  ~BenchConfig()
  {
    ::unsetenv("QIX_CONFIG_DIR");
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }

 private:
  std::filesystem::path m_folder;
};

// Passes until the view has nothing more to do by itself, at most `limit`.
bool PassUntilSettled(qixvApp& app, qixvAppView& view, std::chrono::seconds limit)
{
  const Clock::time_point end = Clock::now() + limit;
  int quiet = 0;
  while (Clock::now() < end && quiet < 10) {
    app.PumpEvents();
    app.IdlePass();
    quiet = view.IsBusy() ? 0 : quiet + 1;
  }
  return quiet >= 10;
}

void BM_WholeFrame(benchmark::State& state)
{
  const bool shown = state.range(0) != 0;
  // Keeping is switched back on however the benchmark ends.
  struct Keeping {
    explicit Keeping(bool on) { qixvCachedPicture::SetKeeping(on); }
    ~Keeping() { qixvCachedPicture::SetKeeping(true); }
  } keeping(state.range(1) != 0);
  std::string why;
  const std::string slide = qixvbench::SampleSlide(why);
  if (slide.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  BenchConfig config(shown);
  platform::window::WindowSystem& system = platform::window::SdlWindowSystem();
  qixvApp app(
      system, [] { return std::make_unique<qixvGLRoot>(); },
      [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
  app.SetFirstStartWindow(qixvFirstStartWindow(system));
  if (!app.Init(qixString(JoinCommandLine(SplitProgramArguments({qixString(slide), "-setscale", "1", "-go", "0"}))))) {
    state.SkipWithError("the viewer did not start (no OpenGL 3.3?)");
    app.Exit();
    return;
  }
  SDL_GL_SetSwapInterval(0);
  qixvAppView* view = app.GetViewOf(app.GetWindowAt(0));
  qixvImageDocument* document = nullptr;
  const Clock::time_point openEnd = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < openEnd &&
         (document = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument())) == nullptr) {
    app.PumpEvents();
    app.IdlePass();
  }
  if (document == nullptr) {
    state.SkipWithError("the slide did not open");
    app.Exit();
    return;
  }
  if (!PassUntilSettled(app, *view, std::chrono::seconds(120))) {
    state.SkipWithError("the view never settled");
    app.Exit();
    return;
  }

  const float left = -600.0f, right = 600.0f;
  float x = left, step = 8.0f;
  const auto pass = [&] {
    x += step;
    if (x > right || x < left) step = -step;
    document->MoveTo(qixPosition(x, 0.0f, 1.0f), 0);
    const Clock::time_point start = Clock::now();
    app.PumpEvents();
    app.IdlePass();
    return Clock::now() - start;
  };
  // The route once, each step waiting (up to a second) for its tiles.
  for (int i = 0; i < 2 * static_cast<int>((right - left) / 8.0f) + 2; ++i) {
    pass();
    for (int wait = 0; wait < 100 && view->IsBusy(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      app.PumpEvents();
      app.IdlePass();
    }
  }
  std::vector<double> frames;
  for (auto _ : state) {
    const Clock::duration spent = pass();
    frames.push_back(Ms(spent));
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
    state.counters["goal_p95_ms"] = 16.0;
  }
  qixvbench::CountFrames(state, app, 60, pass);
  app.Exit();
}
BENCHMARK(BM_WholeFrame)
    ->ArgNames({"widgets_and_magnifier", "pictures_kept"})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
