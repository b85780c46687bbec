// The annotation list window over 10,000 annotations of the built-in slide
// (circles, rectangles and rulers with titles, in a view of the program's
// own documents on the CPU device, no display needed):
//   - an unchanged frame: the list's own per-frame work (toolbar states,
//     graphs, selection) with nothing changed since the last frame;
//   - the same with the GUI context's update (layout of the shown page);
//   - a filter change: a filter text typed and taken back, each time the
//     grid filtering every row and building the new page, with the hiding
//     of excluded annotations off ("hiding:0") and on ("hiding:1").
// Proposed goals: an unchanged frame 0.2 ms, a filter change 50 ms. The UI
// reads its documents from the source tree (QIX_RESOURCE_DIR). Nothing is
// asserted.
#include "annotations/qixCircleAnnotation.h"
#include "annotations/qixRectangleAnnotation.h"
#include "annotations/qixRulerAnnotation.h"
#include "platform/registry/Registry.h"
#include "platform/window/FakeWindow.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvState.h"
#include "viewer/app/qixvApp.h"
#include "viewer/app/qixvCommandRunner.h"
#include "viewer/app/qixvView.h"
#include "viewer/gui/qixvWindow.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/windows/qixvAnnotationList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kAnnotations = 10000;
constexpr int kWidth = 1280, kHeight = 800;
constexpr int kGroupHiding = 31;

// A top-level window that only answers what the view asks of it.
class BenchWindow final : public qixvWindow {
 public:
  BenchWindow(qixvWindowApp& app, qixvWindowView& view) : m_app(app), m_view(view) {}
  void Minimize() override {}
  void Close(bool) override {}
  qixvWindow* GetCurrentWindow() override { return this; }
  qixvWindowApp& GetApp() override { return m_app; }
  qixRect GetRect() const override { return {0, 0, kWidth, kHeight}; }
  void SetRect(const qixRect&) override {}
  bool CanSyncAll() override { return false; }
  bool IsSyncedAll() override { return false; }
  void SyncAll() override {}
  void DesyncAll() override {}
  bool ToggleMaximize() override { return false; }
  bool IsMaximized() const override { return false; }
  void SavePlacement(int) override {}
  qixvWindowView& GetView() override { return m_view; }

 private:
  qixvWindowApp& m_app;
  qixvWindowView& m_view;
};

// The view with the built-in slide open, 10,000 annotations on it and the
// list shown over them; settings in a folder of its own.
class ListedSlide {
 public:
  ListedSlide()
  {
    m_folder = std::filesystem::temp_directory_path() / ("qixv-annotationlist-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    ::setenv("QIX_CONFIG_DIR", m_folder.c_str(), 1);
    platform::registry::SetStoreFolder(m_folder / "registry");
    ::setenv("QIX_RESOURCE_DIR", QIX_BENCH_SOURCE_DIR, 0);
    system.SetDisplays({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}});
    app = std::make_unique<qixvApp>(system, nullptr, nullptr);
    qixvAppServices& services = app->GetServices();
    if (!services.uiSystem) return;
    services.uiStarted = SetUiScripts(services.uiSystem.get(), 1.0f);
    view = std::make_unique<qixvView>(*app, services);
    window = std::make_unique<BenchWindow>(*app, *view);
    view->Setup(*window, device, kWidth, kHeight);
    runner.Queue("-open Mandelbrot");
    for (int i = 0; i < 3000 && (!runner.IsEmpty() || document == nullptr); ++i) {
      runner.Step(*view->GetCommandTarget());
      view->Render();
      document = dynamic_cast<qixvImageDocument*>(view->GetActiveDocument());
    }
    list = dynamic_cast<qixvAnnotationList*>(view->GetWindowSet().Find("annotationlist"));
    if (document == nullptr || list == nullptr) return;
    list->Show(qixvGuiDocument::kShow, false, false);
    const qixAnnotationTransform transform = document->Annotations().GetAnnotationTransform();
    for (int i = 0; i < kAnnotations; ++i) {
      const float x = static_cast<float>((i * 7919) % 20000 - 10000), y = static_cast<float>((i * 104729) % 16000 - 8000);
      const float size = 20.0f + static_cast<float>(i % 97) * 10.0f;
      std::unique_ptr<qixvAnnotation> shape;
      if (i % 3 == 0) {
        qixCircleAnnotation circle(transform, 0);
        circle.SetCircle({x, y}, size);
        shape = WrapAnnotation(circle);
      } else if (i % 3 == 1) {
        shape = WrapAnnotation(qixRectangleAnnotation(x, y, x + size, y + size * 0.5f, 0, transform, 0.0f));
      } else {
        qixRulerAnnotation ruler(transform, 0);
        ruler.SetEnds({x, y}, {x + size, y});
        shape = WrapAnnotation(ruler);
      }
      auto state = std::make_unique<qixvState>(qixPointF{x, y}, 1.0f, transform, std::move(shape));
      // One in ten titles holds "gland": the filter of the benchmark.
      state->SetTitle(FormatString(i % 10 == 0 ? "gland %d" : "region %d", i));
      document->Annotations().AddAnnotation(std::move(state), false, false);
    }
    view->Render();
    ready = list->GetRowStates().size() == static_cast<std::size_t>(kAnnotations);
  }
  ~ListedSlide()
  {
    view.reset();
    window.reset();
    app.reset();
    platform::registry::SetStoreFolder({});
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  platform::window::FakeWindowSystem system;
  qixvSoftwareRenderDevice device{qixvSize{kWidth, kHeight}};
  std::unique_ptr<qixvApp> app;
  std::unique_ptr<qixvView> view;
  std::unique_ptr<BenchWindow> window;
  qixvCommandRunner runner;
  qixvImageDocument* document = nullptr;
  qixvAnnotationList* list = nullptr;
  bool ready = false;

 private:
  std::filesystem::path m_folder;
};

bool Skipped(benchmark::State& state, const ListedSlide& slide)
{
  if (slide.ready) return false;
  state.SkipWithError("the view, the built-in slide or its 10,000 rows did not come up");
  for (auto _ : state) {
  }
  return true;
}

// "layout:0": the list's Update alone; "layout:1": with the context's
// update that lays the window out, as every frame does.
void BM_AnnotationListUnchangedFrame(benchmark::State& state)
{
  ListedSlide slide;
  if (Skipped(state, slide)) return;
  const bool layout = state.range(0) != 0;
  Rocket::Core::Context* context = slide.list->GetDocument()->GetContext();
  for (auto _ : state) {
    slide.list->Update(slide.device);
    if (layout) context->Update();
  }
  state.SetLabel("10,000 annotations, page of 60 shown");
}
BENCHMARK(BM_AnnotationListUnchangedFrame)->ArgName("layout")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AnnotationListFilterChange(benchmark::State& state)
{
  ListedSlide slide;
  if (Skipped(state, slide)) return;
  slide.app->GetSettings().SetSetting(kGroupHiding, qixVariant(state.range(0) != 0));
  Rocket::Core::Context* context = slide.list->GetDocument()->GetContext();
  bool narrow = false;
  for (auto _ : state) {
    narrow = !narrow;
    slide.list->ApplyFilter(narrow ? "gland" : "");
    context->Update();
  }
  state.SetLabel("10,000 annotations; \"gland\" keeps 1,000");
}
BENCHMARK(BM_AnnotationListFilterChange)->ArgName("hiding")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
