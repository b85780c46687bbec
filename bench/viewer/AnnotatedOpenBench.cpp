// A slide with many annotations, as a pathologist's cell count leaves it:
// the sample slide (CMU-1-Small-Region) with a side-car of 0, 2,000, 20,000
// and 50,000 closed freehand outlines of four points each
// (tests/viewer/support/ShapeSideCar.h), opened in the viewer (qixvApp and
// its view, 1280 x 800, the OpenGL device; run under xvfb-run, without a
// display these skip). Each run reports:
//   - library_read_ms: the library's read of the side-car (the file image's
//     LoadAnnotations), the floor of the open;
//   - open_ms: from the hand-over of "-open" to the first pass that shows
//     the slide's own document (the loader's fade over), and
//     open_to_settled_ms to the settled fitted view;
//   - pan_median_ms: a pan frame at scale 1 (8 pixels a frame, 120 frames)
//     over the outlines, and pan_fit_median_ms the same at the fitted
//     scale, where every outline is on the screen;
//   - list_open_ms: the annotation list (L) shown until it holds a row per
//     outline, and tracker_open_ms the count tracker (X) until it holds a
//     row per outline (each closed outline is a counting region).
// Goals (two cores): open_ms within 2 s of the run without outlines at
// 50,000 and 0.3 s at 2,000; a pan frame within twice the one without
// outlines; the list and the tracker within 1 s. Nothing is asserted: each
// run after the one without outlines prints its figures beside the goals
// (open_over_none_ms, pan_ratio and pan_fit_ratio against that run).
#include "bench/viewer/BenchSlide.h"
#include "tests/viewer/support/ShapeSideCar.h"

#include "image/qixImage.h"
#include "image/qixImageFormatRegistry.h"
#include "platform/registry/Registry.h"
#include "platform/window/Window.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCommand.h"
#include "viewer/app/qixvView.h"
#include "viewer/documents/qixvDocumentAnnotations.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/gui/qixvWindowLayouts.h"
#include "viewer/render/qixvGLRoot.h"
#include "viewer/tools/qixvCountTracker.h"
#include "viewer/windows/qixvAnnotationList.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Settings and the slide's copy in a temporary folder of the run's own.
class BenchFolder {
 public:
  BenchFolder() : m_folder(fs::temp_directory_path() / ("qixv-annotated-bench-" + std::to_string(getpid())))
  {
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    fs::create_directories(m_folder / "config");
    ::setenv("QIX_CONFIG_DIR", (m_folder / "config").c_str(), 1);
    platform::registry::SetStoreFolder(m_folder / "config" / "registry");
  }
  ~BenchFolder()
  {
    platform::registry::SetStoreFolder({});
    ::unsetenv("QIX_CONFIG_DIR");
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  const fs::path& Path() const { return m_folder; }

 private:
  fs::path m_folder;
};

void Pass(qixvApp& app)
{
  app.PumpEvents();
  app.IdlePass();
}

// Passes until the condition holds; false after the limit.
template <typename Condition>
bool PassUntil(qixvApp& app, Condition condition, std::chrono::seconds limit = std::chrono::seconds(300))
{
  for (const Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
    Pass(app);
    if (condition()) return true;
  }
  return false;
}

// The figures of the run without outlines, which the goals are measured
// against (the benchmark runs it first).
struct NoneFigures {
  bool known = false;
  double open = 0.0;
  double pan = 0.0;
  double panFit = 0.0;
};
NoneFigures g_none;

// The figures of a run beside their goals, one line each.
void PrintGoals(int shapes, double open, double pan, double panFit, double list, double tracker)
{
  if (shapes == 0) {
    g_none = {true, open, pan, panFit};
    return;
  }
  if (!g_none.known) return;
  const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
  const double openGoal = shapes >= 50000 ? 2000.0 : shapes <= 2000 ? 300.0 : -1.0;
  std::printf("  %d shapes: open %.0f ms, %+.0f ms over none", shapes, open, open - g_none.open);
  if (openGoal > 0.0)
    std::printf(" (goal %+.0f ms: %s)", openGoal, verdict(open - g_none.open <= openGoal));
  std::printf("\n  %d shapes: pan %.1f ms at scale 1 = %.1f x none, %.1f ms fitted = %.1f x none (goal 2 x: %s, %s)\n",
              shapes, pan, pan / g_none.pan, panFit, panFit / g_none.panFit, verdict(pan <= 2.0 * g_none.pan),
              verdict(panFit <= 2.0 * g_none.panFit));
  std::printf("  %d shapes: list %.0f ms, tracker %.0f ms (goal 1000 ms: %s, %s)\n", shapes, list, tracker,
              verdict(list <= 1000.0), verdict(tracker <= 1000.0));
  std::fflush(stdout);
}

// The median pass while the view pans 8 pixels a frame at the scale.
double PanMedian(qixvApp& app, qixvImageDocument& document, float scale)
{
  document.MoveTo(qixPosition(0.0f, 0.0f, scale), 0);
  Pass(app);
  PassUntil(app, [&] { return document.IsSettled(); }, std::chrono::seconds(120));
  qixPosition position = document.GetViewPosition();
  std::vector<double> frames;
  for (int i = 0; i < 120; ++i) {
    const Clock::time_point start = Clock::now();
    position.x += (i / 30) % 2 == 0 ? 8.0f : -8.0f;
    document.MoveTo(position, 0);
    Pass(app);
    frames.push_back(Ms(Clock::now() - start));
  }
  return Median(frames);
}

void BM_OpenAnnotatedSlide(benchmark::State& state)
{
  const int shapes = static_cast<int>(state.range(0));
  std::string why;
  const std::string sample = qixvbench::SampleSlide(why);
  if (sample.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  BenchFolder folder;
  const fs::path slide = qixtest::WriteShapeSlide(sample, folder.Path() / "slide", shapes);
  std::vector<double> reads, opens, settles, pans, fitPans, lists, trackers;
  for (auto _ : state) {
    {
      const Clock::time_point start = Clock::now();
      std::unique_ptr<qixFileImage> image = OpenImage(slide.string(), 0, qixEmptyOptions);
      const qixAnnotationStateList states = image->LoadAnnotations();
      reads.push_back(Ms(Clock::now() - start));
      benchmark::DoNotOptimize(states.data());
    }
    platform::window::WindowSystem& system = platform::window::SdlWindowSystem();
    auto app = std::make_unique<qixvApp>(system, [] { return std::make_unique<qixvGLRoot>(); },
                                         [](qixvApp& a) { return std::make_unique<qixvView>(a, a.GetServices()); });
    app->SetFirstStartWindow(qixvFirstStartWindow(system));
    if (!app->Init("")) {
      state.SkipWithError("the viewer did not start");
      app->Exit();
      return;
    }
    SDL_GL_SetSwapInterval(0);
    auto* view = dynamic_cast<qixvView*>(app->GetViewOf(app->GetWindowAt(0)));
    for (int i = 0; i < 200 && view != nullptr && view->IsBusy(); ++i) Pass(*app);
    std::string message(("-open " + QuoteCommandArgument(slide.string())).c_str());
    message.push_back('\0');
    const Clock::time_point start = Clock::now();
    app->OnHandOver(message);
    qixvImageDocument* document = nullptr;
    const bool shown = PassUntil(*app, [&] {
      document = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
      return document != nullptr;
    });
    opens.push_back(Ms(Clock::now() - start));
    if (!shown || !PassUntil(*app, [&] { return document->IsSettled(); })) {
      state.SkipWithError("the slide was not shown");
      app->Exit();
      return;
    }
    settles.push_back(Ms(Clock::now() - start));
    const float fitted = document->GetViewPosition().scale;
    fitPans.push_back(PanMedian(*app, *document, fitted));
    pans.push_back(PanMedian(*app, *document, 1.0f));
    const Clock::time_point listStart = Clock::now();
    view->GetWindowSet().ShowByName("annotationlist", 1);
    auto* list = dynamic_cast<qixvAnnotationList*>(view->GetWindowSet().Find("annotationlist"));
    if (list != nullptr &&
        PassUntil(*app, [&] { return list->GetRowStates().size() == static_cast<std::size_t>(shapes); })) {
      Pass(*app);
      lists.push_back(Ms(Clock::now() - listStart));
    }
    const Clock::time_point trackerStart = Clock::now();
    view->GetWindowSet().ShowByName("counttracker", 1);
    auto* tracker = dynamic_cast<qixvCountTracker*>(view->GetWindowSet().Find("counttracker"));
    if (tracker != nullptr &&
        PassUntil(*app, [&] { return tracker->GetContainerRows().size() == static_cast<std::size_t>(shapes); })) {
      Pass(*app);
      trackers.push_back(Ms(Clock::now() - trackerStart));
    }
    app->Exit();
  }
  state.counters["tracker_open_ms"] = Median(trackers);
  state.counters["library_read_ms"] = Median(reads);
  state.counters["open_ms"] = Median(opens);
  state.counters["open_to_settled_ms"] = Median(settles);
  state.counters["pan_median_ms"] = Median(pans);
  state.counters["pan_fit_median_ms"] = Median(fitPans);
  state.counters["list_open_ms"] = Median(lists);
  PrintGoals(shapes, Median(opens), Median(pans), Median(fitPans), Median(lists), Median(trackers));
  if (shapes > 0 && g_none.known) {
    state.counters["open_over_none_ms"] = Median(opens) - g_none.open;
    state.counters["pan_ratio"] = Median(pans) / g_none.pan;
    state.counters["pan_fit_ratio"] = Median(fitPans) / g_none.panFit;
  }
}
BENCHMARK(BM_OpenAnnotatedSlide)
    ->ArgName("shapes")
    ->Arg(0)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
