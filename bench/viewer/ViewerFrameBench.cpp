// Frames of the viewer (qixvApp and its view: tabs, toolbar, GUI) on the
// replicated slide, in a 1280 x 800 window with the OpenGL device (run
// under xvfb-run; without a display these skip), the swap not waiting for
// the display and 4 tile workers:
//   - a pan of 600 frames at scale 1, 8 pixels a frame: median and 95th
//     percentile of a pass (events, a runner step, the frame drawn and
//     presented);
//   - open to the first frame that shows every visible tile current at
//     full resolution (scale 1), from the command line handed to a started
//     viewer (as a second start hands it over);
//   - a fitted open handed to a started viewer, of the replicated slide and
//     of the sample slide: each pass of the hand-over fade timed, open to
//     the settled fitted view, then a pan at scale 1 as above: the fade
//     frame's median beside the pan frame's (goal: at most 1.2 times) and
//     the open beside its goal (at most 450 ms on two cores, 300 on four).
//   - a drag at scale 1 while a second slide (the sample) is handed over
//     and opens: the longest pass of the drag until that slide settles,
//     over the pan's median (goal: at most 2 times), and the main thread's
//     processor time in its costliest pass beside a pan pass's median (a
//     figure that other programs on the machine hardly move). With
//     QIX_BENCH_PASS_LOG=FILE every pass of the drag goes into FILE, one
//     line each: its start (CLOCK_MONOTONIC seconds, as perf record -k
//     CLOCK_MONOTONIC stamps samples), what the pane shows as it begins
//     (pan; fadeN while the loader stands in, N the hand-over frames it has
//     counted; slide), its time and the processor time of the
//     program's threads by kind (main, rasteriser, tile workers, slide
//     loader, others); with QIX_BENCH_PERF_CONTROL=FIFO, "enable" and
//     "disable" go to that perf --control FIFO around the opening (from the
//     last ten passes of the pan on).
// And, on the CPU device without a display, the tile loader's memory on the
// built-in slide after fitting it and zooming into four places.
// Nothing is asserted; the numbers are counters of the reports, each time
// beside its goal (goal_p95_ms, goal_ms). The pan goes on for 60 frames
// more that count the fragments and draws of each (GLFrameCounts.h).
#include "bench/viewer/BenchSlide.h"
#include "bench/viewer/GLFrameCounts.h"

#include "platform/registry/Registry.h"
#include "platform/window/FakeWindow.h"
#include "platform/window/Window.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvSettingsManager.h"
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/settings/qixvRenderSettings.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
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

// Settings of the benchmarks' own (4 tile workers), in a temporary folder.
class BenchSettings {
 public:
  BenchSettings()
      : m_folder(std::filesystem::temp_directory_path() / ("qixv-bench-" + std::to_string(getpid())))
  {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    std::filesystem::create_directories(m_folder);
    ::setenv("QIX_CONFIG_DIR", m_folder.c_str(), 1);
    platform::registry::SetStoreFolder(m_folder / "registry");
    qixvSettingsManager settings;
    settings.SetSetting(qixvRenderSettings::kConcurrentThreads, qixVariant(kWorkers));
  }
  ~BenchSettings()
  {
    platform::registry::SetStoreFolder({});
    ::unsetenv("QIX_CONFIG_DIR");
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }

 private:
  std::filesystem::path m_folder;
};

// The program over the window system and the root's device, started with
// the command line; null (with the reason given to the state) when it did
// not start.
std::unique_ptr<qixvApp> StartViewer(benchmark::State& state, platform::window::WindowSystem& system,
                                     qixvRootFactory makeRoot, const qixString& commandLine)
{
  auto app = std::make_unique<qixvApp>(system, std::move(makeRoot), [](qixvApp& a) {
    return std::make_unique<qixvView>(a, a.GetServices());
  });
  app->SetFirstStartWindow(qixvFirstStartWindow(system));
  if (!app->Init(commandLine)) {
    state.SkipWithError("the viewer did not start");
    app->Exit();
    return nullptr;
  }
  return app;
}

// The same over SDL's window system and the OpenGL device, started with
// the command line (without one it shows the file browser); null without a
// display or OpenGL 3.3.
std::unique_ptr<qixvApp> StartGLViewer(benchmark::State& state, const qixString& commandLine = qixString())
{
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display (run under xvfb-run)");
    return nullptr;
  }
  std::unique_ptr<qixvApp> app = StartViewer(state, platform::window::SdlWindowSystem(),
                                             [] { return std::make_unique<qixvGLRoot>(); }, commandLine);
  if (app)
    SDL_GL_SetSwapInterval(0);
  return app;
}

// Hands the command text to the running viewer as a second start would.
void HandOver(qixvApp& app, const qixString& text)
{
  std::string message(text.c_str());
  message.push_back('\0');
  app.OnHandOver(message);
}

// Passes until the active document is a slide shown at the scale (any
// scale for 0) with every visible tile current and nothing moving; that
// slide, or null after the time limit.
qixvImageDocument* PassUntilComplete(qixvApp& app, float scale, std::chrono::seconds limit)
{
  qixvAppView* view = app.GetViewOf(app.GetWindowAt(0));
  const Clock::time_point end = Clock::now() + limit;
  while (view != nullptr && Clock::now() < end) {
    app.PumpEvents();
    app.IdlePass();
    auto* slide = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    if (slide != nullptr && (scale == 0 || slide->GetViewPosition().scale == scale) && slide->IsSettled())
      return slide;
  }
  return nullptr;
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
  // Started as the program starts with a slide: no file browser over the
  // pane, so that the frames are the ones a user panning the slide sees.
  std::unique_ptr<qixvApp> app = StartGLViewer(state, QuoteCommandArgument(slide));
  if (!app)
    return;
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    qixvImageDocument* document = PassUntilComplete(*app, 0.0f, std::chrono::seconds(120));
    if (document != nullptr) {
      document->MoveTo(qixPosition(-6000.0f, 0.0f, 1.0f), 0);
      document = PassUntilComplete(*app, 1.0f, std::chrono::seconds(120));
    }
    if (document == nullptr) {
      state.SkipWithError("the view never became complete");
      break;
    }
    if (static_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)))->GetWindowSet().IsVisible("browser")) {
      state.SkipWithError("the file browser covers the slide");
      break;
    }
    state.ResumeTiming();
    frames.clear();
    qixPosition position = document->GetViewPosition();
    for (int i = 0; i < kPanFrames; ++i) {
      const Clock::time_point start = Clock::now();
      position.x += 8.0f;
      document->MoveTo(position, 0);
      app->PumpEvents();
      app->IdlePass();
      frames.push_back(Ms(Clock::now() - start));
    }
    qixvbench::CountFrames(state, *app, 60, [&] {
      position.x += 8.0f;
      document->MoveTo(position, 0);
      app->PumpEvents();
      app->IdlePass();
    });
  }
  app->Exit();
  if (frames.empty())
    return;
  std::sort(frames.begin(), frames.end());
  state.counters["median_ms"] = frames[frames.size() / 2];
  state.counters["p95_ms"] = frames[frames.size() * 95 / 100];
  state.counters["max_ms"] = frames.back();
  // A pan frame's 95th percentile within 16 ms (one frame of a 60 Hz display).
  state.counters["goal_p95_ms"] = 16.0;
  // What the running program draws panning at scale 1 with nothing over the
  // slide; a count above it means the bench draws something the program does
  // not (a window over the slide, as the browser was).
  state.counters["goal_fragments_per_pixel"] = 1.07;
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
  double total = 0;
  for (auto _ : state) {
    std::unique_ptr<qixvApp> app = StartGLViewer(state);
    if (!app)
      return;
    const Clock::time_point start = Clock::now();
    HandOver(*app, "-open " + QuoteCommandArgument(slide));
    // The slide is moved to scale 1 as soon as it is there.
    qixvImageDocument* document = nullptr;
    qixvAppView* view = app->GetViewOf(app->GetWindowAt(0));
    for (const Clock::time_point end = start + std::chrono::seconds(120);
         view != nullptr && document == nullptr && Clock::now() < end;) {
      app->PumpEvents();
      app->IdlePass();
      document = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    }
    if (document != nullptr) document->MoveTo(qixPosition(0.0f, 0.0f, 1.0f), 0);
    const bool complete = document != nullptr && PassUntilComplete(*app, 1.0f, std::chrono::seconds(120)) != nullptr;
    const double ms = Ms(Clock::now() - start);
    app->Exit();
    if (!complete) {
      state.SkipWithError("the view never became complete");
      return;
    }
    state.SetIterationTime(ms / 1000.0);
    total += ms;
  }
  state.counters["open_to_complete_ms"] = total / static_cast<double>(state.iterations());
  state.counters["goal_ms"] = 500.0;
}
BENCHMARK(BM_OpenToCompleteFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The calling thread's processor time (with LP_NUM_THREADS=0 Mesa's
// llvmpipe draws on it too): a pass's own cost, whatever else the machine
// runs meanwhile.
double ThreadCpuMs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The processor time (ms) of the process's threads by kind, from each
// thread's schedstat: the calling thread, Mesa's llvmpipe rasteriser, the
// tile workers, the slide loader and the others.
struct ThreadTimes {
  double main = 0, raster = 0, tiles = 0, loader = 0, other = 0;
};

// Each thread's kind (0 to 4, in the order above) and time (ms), by id.
std::map<std::string, std::pair<int, double>> ReadThreads()
{
  std::map<std::string, std::pair<int, double>> threads;
  const std::string self = std::to_string(static_cast<long>(gettid()));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream commFile(entry.path() / "comm");
    std::string comm;
    std::getline(commFile, comm);
    std::ifstream schedstat(entry.path() / "schedstat");
    double ns = 0;
    if (!(schedstat >> ns)) continue;
    const std::string id = entry.path().filename();
    int kind = 4;
    if (id == self)
      kind = 0;
    else if (comm.rfind("llvmpipe", 0) == 0)
      kind = 1;
    else if (comm.rfind("Tile loader", 0) == 0)
      kind = 2;
    else if (comm.rfind("Image document", 0) == 0)
      kind = 3;
    threads[id] = {kind, ns / 1e6};
  }
  return threads;
}

// The time between two readings of the threads that both saw (a thread
// that ended between them is left out).
ThreadTimes Between(const std::map<std::string, std::pair<int, double>>& before,
                    const std::map<std::string, std::pair<int, double>>& after)
{
  ThreadTimes times;
  double* slots[] = {&times.main, &times.raster, &times.tiles, &times.loader, &times.other};
  for (const auto& [id, thread] : after) {
    const auto it = before.find(id);
    if (it != before.end()) *slots[thread.first] += thread.second - it->second.second;
  }
  return times;
}

// The pass log of QIX_BENCH_PASS_LOG (nothing without it).
class PassLog {
 public:
  PassLog()
  {
    if (const char* path = std::getenv("QIX_BENCH_PASS_LOG"); path != nullptr && *path != '\0')
      m_file = std::fopen(path, "a");
  }
  ~PassLog()
  {
    if (m_file != nullptr) std::fclose(m_file);
  }
  PassLog(const PassLog&) = delete;
  PassLog& operator=(const PassLog&) = delete;

  // Runs the pass (answering its time in ms) and logs it as `phase`.
  template <class Pass>
  double Run(const std::string& phase, Pass pass)
  {
    if (m_file == nullptr) return pass();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const auto before = ReadThreads();
    const double ms = pass();
    const ThreadTimes t = Between(before, ReadThreads());
    std::fprintf(m_file, "%ld.%09ld %s %.2f main %.2f raster %.2f tiles %.2f loader %.2f other %.2f\n",
                 static_cast<long>(start.tv_sec), start.tv_nsec, phase.c_str(), ms, t.main, t.raster, t.tiles,
                 t.loader, t.other);
    return ms;
  }

 private:
  std::FILE* m_file = nullptr;
};

// Writes the word to the perf --control FIFO of QIX_BENCH_PERF_CONTROL.
void ControlPerf(const char* word)
{
  const char* path = std::getenv("QIX_BENCH_PERF_CONTROL");
  if (path == nullptr || *path == '\0') return;
  std::ofstream control(path);
  control << word << std::endl;
}

void HandOverFadeAgainstPan(benchmark::State& state, bool sample)
{
  std::string why;
  const std::string slide = sample ? qixvbench::SampleSlide(why) : qixvbench::ReplicatedSlide(why);
  if (slide.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  BenchSettings settings;
  std::vector<double> fade, pan, opens, fadeCpu, panCpu;
  for (auto _ : state) {
    std::unique_ptr<qixvApp> app = StartGLViewer(state);
    if (!app)
      return;
    qixvAppView* view = app->GetViewOf(app->GetWindowAt(0));
    // The started viewer at rest first, as a second start finds it.
    for (int i = 0; i < 200 && view != nullptr && view->IsBusy(); ++i) {
      app->PumpEvents();
      app->IdlePass();
    }
    const Clock::time_point start = Clock::now();
    HandOver(*app, "-open " + QuoteCommandArgument(slide));
    qixvImageDocument* document = nullptr;
    for (const Clock::time_point end = start + std::chrono::seconds(120);
         view != nullptr && document == nullptr && Clock::now() < end;) {
      auto* loader = dynamic_cast<qixvLoaderDocument*>(view->GetActiveDocument());
      const bool fading = loader != nullptr && loader->HasFinishedDocument() &&
                          loader->GetHandOverCounter() < qixvLoaderDocument::kHandOverFrames;
      const Clock::time_point passStart = Clock::now();
      const double cpuStart = ThreadCpuMs();
      app->PumpEvents();
      app->IdlePass();
      if (fading) {
        fade.push_back(Ms(Clock::now() - passStart));
        fadeCpu.push_back(ThreadCpuMs() - cpuStart);
      }
      auto* shown = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
      if (shown != nullptr && shown->IsSettled())
        document = shown;
    }
    if (document == nullptr) {
      state.SkipWithError("the fitted view never settled");
      app->Exit();
      return;
    }
    opens.push_back(Ms(Clock::now() - start));
    // The pan stays over the slide (the sample is 2220 pixels wide).
    document->MoveTo(qixPosition(sample ? -480.0f : -6000.0f, 0.0f, 1.0f), 0);
    document = PassUntilComplete(*app, 1.0f, std::chrono::seconds(120));
    if (document == nullptr) {
      state.SkipWithError("the view never became complete at scale 1");
      app->Exit();
      return;
    }
    qixPosition position = document->GetViewPosition();
    for (int i = 0; i < 120; ++i) {
      const Clock::time_point passStart = Clock::now();
      const double cpuStart = ThreadCpuMs();
      position.x += 8.0f;
      document->MoveTo(position, 0);
      app->PumpEvents();
      app->IdlePass();
      pan.push_back(Ms(Clock::now() - passStart));
      panCpu.push_back(ThreadCpuMs() - cpuStart);
    }
    app->Exit();
  }
  if (fade.empty() || pan.empty())
    return;
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  state.counters["fade_frames"] = static_cast<double>(fade.size()) / static_cast<double>(state.iterations());
  state.counters["fade_median_ms"] = median(fade);
  state.counters["pan_median_ms"] = median(pan);
  state.counters["fade_over_pan"] = median(fade) / median(pan);
  state.counters["fade_cpu_median_ms"] = median(fadeCpu);
  state.counters["pan_cpu_median_ms"] = median(panCpu);
  state.counters["fade_over_pan_cpu"] = median(fadeCpu) / median(panCpu);
  state.counters["goal_fade_over_pan"] = 1.2;
  state.counters["open_to_settled_ms"] = median(opens);
  state.counters["goal_ms_2_cores"] = 450.0;
  state.counters["goal_ms_4_cores"] = 300.0;
}

void BM_HandOverFadeAgainstPan(benchmark::State& state) { HandOverFadeAgainstPan(state, false); }
BENCHMARK(BM_HandOverFadeAgainstPan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HandOverFadeAgainstPanSample(benchmark::State& state) { HandOverFadeAgainstPan(state, true); }
BENCHMARK(BM_HandOverFadeAgainstPanSample)->Unit(benchmark::kMillisecond)->Iterations(3);

// A drag over the replicated slide at scale 1 (8 pixels a pass, as in the
// pan above) while the sample slide is handed over and opens: every pass
// from the hand-over until the sample has settled is timed, the pan's
// median before it beside them. Goal: no pass of the drag above twice a pan
// pass ("goal_max_over_pan" 2.0).
void BM_PanWhileASlideOpens(benchmark::State& state)
{
  std::string why;
  const std::string slide = qixvbench::ReplicatedSlide(why);
  const std::string second = slide.empty() ? std::string() : qixvbench::SampleSlide(why);
  if (second.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  BenchSettings settings;
  PassLog log;
  std::vector<double> pan, opening, panCpu;
  double worstCpu = 0;
  for (auto _ : state) {
    std::unique_ptr<qixvApp> app = StartGLViewer(state, QuoteCommandArgument(slide));
    if (!app)
      return;
    qixvAppView* view = app->GetViewOf(app->GetWindowAt(0));
    qixvImageDocument* document = PassUntilComplete(*app, 0.0f, std::chrono::seconds(120));
    if (document != nullptr) {
      document->MoveTo(qixPosition(-6000.0f, 0.0f, 1.0f), 0);
      document = PassUntilComplete(*app, 1.0f, std::chrono::seconds(120));
    }
    if (document == nullptr) {
      state.SkipWithError("the view never became complete");
      app->Exit();
      return;
    }
    qixPosition position = document->GetViewPosition();
    // The drag moves whatever slide the pane shows.
    double passCpu = 0;
    const auto dragPass = [&] {
      const Clock::time_point passStart = Clock::now();
      const double cpuStart = ThreadCpuMs();
      position.x += 8.0f;
      if (auto* shown = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument())) shown->MoveTo(position, 0);
      app->PumpEvents();
      app->IdlePass();
      passCpu = ThreadCpuMs() - cpuStart;
      return Ms(Clock::now() - passStart);
    };
    for (int i = 0; i < 120; ++i) {
      // A perf record starts before the opening (it takes a moment).
      if (i == 110) ControlPerf("enable");
      pan.push_back(log.Run("pan", dragPass));
      panCpu.push_back(passCpu);
    }
    HandOver(*app, "-open " + QuoteCommandArgument(second));
    bool settled = false;
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(120); !settled && Clock::now() < end;) {
      std::string phase = "slide";
      if (auto* loader = dynamic_cast<qixvLoaderDocument*>(view->GetActiveDocument())) {
        phase = "fade";
        phase.append(std::to_string(loader->GetHandOverCounter()));
      }
      opening.push_back(log.Run(phase, dragPass));
      worstCpu = std::max(worstCpu, passCpu);
      auto* shown = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
      settled = shown != nullptr && shown != document && shown->IsSettled();
    }
    ControlPerf("disable");
    app->Exit();
    if (!settled) {
      state.SkipWithError("the second slide never settled");
      return;
    }
  }
  std::sort(pan.begin(), pan.end());
  const double panMedian = pan[pan.size() / 2];
  const double worst = *std::max_element(opening.begin(), opening.end());
  state.counters["pan_median_ms"] = panMedian;
  state.counters["opening_passes"] = static_cast<double>(opening.size()) / static_cast<double>(state.iterations());
  state.counters["opening_max_ms"] = worst;
  state.counters["max_over_pan"] = worst / panMedian;
  state.counters["goal_max_over_pan"] = 2.0;
  std::sort(panCpu.begin(), panCpu.end());
  state.counters["pan_median_main_cpu_ms"] = panCpu[panCpu.size() / 2];
  state.counters["opening_max_main_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_PanWhileASlideOpens)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    platform::window::FakeWindowSystem system;
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    std::unique_ptr<qixvApp> app = StartViewer(state, system, [] {
      return std::make_unique<qixvSoftwareRoot>(std::vector<qixvMonitorInfo>{{0, 1920, 1080, 0, 0}},
                                                qixvSize{kWidth, kHeight});
    }, "-open Mandelbrot");
    if (!app)
      return;
    qixvImageDocument* document = PassUntilComplete(*app, 0.0f, std::chrono::seconds(300));
    const float places[][3] = {{-262144, 0, 16}, {100000, 50000, 4}, {-400000, -200000, 64}, {0, 0, 1}};
    for (const auto& p : places) {
      if (document == nullptr)
        break;
      document->MoveTo(qixPosition(p[0], p[1], p[2]), 0);
      document = PassUntilComplete(*app, p[2], std::chrono::seconds(300));
    }
    qixvWin32Window* window = app->GetWindowAt(0);
    qixvAppView* view = window != nullptr ? app->GetViewOf(window) : nullptr;
    qixvRenderDevice* device = window != nullptr ? window->GetRenderDevice() : nullptr;
    if (document == nullptr || view == nullptr || device == nullptr) {
      state.SkipWithError("the view never became complete");
      app->Exit();
      return;
    }
    qixvTileLoader& loader = document->Frame().GetTileLoader(*device);
    state.counters["nodes"] = static_cast<double>(loader.GetNodeCount());
    state.counters["node_bytes"] = static_cast<double>(loader.GetNodeCount() * sizeof(qixvTileNode));
    state.counters["loaded_tiles"] = static_cast<double>(loader.GetLoadedCount());
    state.counters["textures"] = static_cast<double>(loader.GetPrivateCache().GetCount() +
                                                     dynamic_cast<qixvView&>(*view).GetTextureCache()->GetCount());
    state.counters["texture_MiB"] = state.counters["textures"] * 1.0;  // 512 x 512 x 4 bytes each
    state.counters["rss_growth_MiB"] = static_cast<double>(ResidentBytes() - before) / (1 << 20);
    app->Exit();
  }
}
BENCHMARK(BM_LoaderMemoryOnBuiltInSlide)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
