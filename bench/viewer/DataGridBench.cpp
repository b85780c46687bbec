// The data grid over a source of 100,000 rows on the CPU device: building
// the grid (the header and the row elements of the first page of 60) and
// drawing that page; the same without the drawing (the grid's own share);
// the same drawn through a device that rasterises nothing, which is what
// the main thread does for the OpenGL device of the viewer (its GPU
// rasterises; the CPU device stands in for it in the first case);
// drawing the page alone; a filter change that re-evaluates every row, once
// with the rows' records already read (the usual case) and once as the
// first filter after a build, which reads every row from the source; and a
// sort by a column. Proposed goals: a page built and drawn in 5 ms, a
// filter change in 50 ms. The UI reads the documents from the source tree
// (QIX_RESOURCE_DIR).
#include "bench/viewer/CountingRenderDevice.h"
#include "foundation/qixColor.h"
#include "foundation/qixLanguageManager.h"
#include "rocket/Core/Context.h"
#include "rocket/Core/Core.h"
#include "rocket/Core/ElementDocument.h"
#include "viewer/gui/ShellSystemInterface.h"
#include "viewer/gui/qixvDataView.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 640, kHeight = 1600;

class BenchSource final : public qixvDataSource {
 public:
  BenchSource() : qixvDataSource("bench")
  {
    qixvDataColumn name;
    name.id = "name";
    name.caption = "Name";
    name.filterKind = 1;
    name.alwaysShown = true;
    qixvDataColumn order;
    order.id = "order";
    order.caption = "Order";
    order.alwaysShown = true;
    SetColumns({name, order});
  }
  qixvDataRow GetRow(std::int32_t row) override
  {
    qixvDataRow data;
    data.cells.push_back({FormatString("Slide %06d", row), qixVariant()});
    data.cells.push_back({FormatString("%d", (row * 7919) % kRows), qixVariant(static_cast<std::int64_t>((row * 7919) % kRows))});
    return data;
  }
  std::int32_t GetRowCount() override { return kRows; }
  void OnRowCreated(std::int32_t, Rocket::Core::Element*) override {}
  void OnRowRemoved(std::int32_t, Rocket::Core::Element*) override {}
  std::vector<qixvFilterValue> GetFilterValues(std::int32_t) override { return {}; }
};

// The UI started as the viewer starts it, with one context on the CPU device
// (or on the device that rasterises nothing).
class Ui {
 public:
  explicit Ui(bool counting = false)
      : languages("english", qixFilename()), system(languages, nullptr), cpu({kWidth, kHeight}),
        counter({kWidth, kHeight}), device(counting ? static_cast<qixvRenderDevice&>(counter) : cpu)
  {
    ::setenv("QIX_RESOURCE_DIR", QIX_BENCH_SOURCE_DIR, 0);
    SetUiScripts(&system, 1.0f);
    device.SetViewport({0, 0, kWidth, kHeight});
    context = system.CreateContext(device, nullptr, nullptr, "bench");
    document = context->LoadDocumentFromMemory(
        "<rml><head><link type='text/rcss' href='" QIX_BENCH_SOURCE_DIR "/gui/datagrid.rcss'/>"
        "<style>body { font-family: Latin; display: block; width: 100%; height: 100%; } div { display: block; }"
        "</style></head><body><div id='scroller'><div id='grid'></div></div></body></rml>");
    document->Show(0);
  }
  ~Ui()
  {
    document->RemoveReference();
    system.DestroyContext(context);
    ShutdownUiScripts();
  }
  void Draw()
  {
    context->Update();
    device.BeginFrame();
    device.SetViewport({0, 0, kWidth, kHeight});
    device.Clear(qixColor(1.0f, 1.0f, 1.0f));
    device.SetDrawMode(qixvDrawDiffuse, 0xFFFFFFFFu);
    device.SetMatrix(0, qixvMatrix::PixelProjection(static_cast<float>(kWidth), static_cast<float>(kHeight)));
    device.SetMatrix(1, qixvMatrix());
    device.SetMatrix(2, qixvMatrix());
    context->Render();
    device.EndFrame();
  }
  Rocket::Core::Element* Container() const { return document->GetElementById("grid"); }

  qixLanguageManager languages;
  ShellSystemInterface system;
  qixvSoftwareRenderDevice cpu;
  qixvbench::CountingRenderDevice counter;
  qixvRenderDevice& device;
  Rocket::Core::Context* context = nullptr;
  Rocket::Core::ElementDocument* document = nullptr;
};

// Building the grid and drawing its page ("draw:1"), or only laying the
// page out ("draw:0", the context's update): the grid's own share without
// the CPU device's drawing; "draw:2" draws through the device that
// rasterises nothing (the geometry and draw calls of the page).
void BM_DataGridBuildPage(benchmark::State& state)
{
  const bool draw = state.range(0) != 0;
  Ui ui(state.range(0) == 2);
  BenchSource source;
  for (auto _ : state) {
    qixvDataView grid;
    grid.Build(ui.Container(), &source);
    if (draw)
      ui.Draw();
    else
      ui.context->Update();
  }
}
BENCHMARK(BM_DataGridBuildPage)->ArgName("draw")->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DataGridDrawPage(benchmark::State& state)
{
  Ui ui;
  BenchSource source;
  qixvDataView grid;
  grid.Build(ui.Container(), &source);
  ui.Draw();
  for (auto _ : state) ui.Draw();
}
BENCHMARK(BM_DataGridDrawPage)->Unit(benchmark::kMillisecond);

qixvFilterSelections Narrow()
{
  return {{0, {"builtin_alphaQ-Z"}}};
}

void BM_DataGridFilterChange(benchmark::State& state)
{
  Ui ui;
  BenchSource source;
  qixvDataView grid;
  grid.Build(ui.Container(), &source);
  // One filter first, so that every row's record has been read.
  grid.GetFilterMenu().SetFilters(Narrow());
  grid.GetFilterMenu().SetFilters({});
  bool narrow = false;
  for (auto _ : state) {
    narrow = !narrow;
    grid.GetFilterMenu().SetFilters(narrow ? Narrow() : qixvFilterSelections{});
  }
}
BENCHMARK(BM_DataGridFilterChange)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DataGridFirstFilterAfterBuild(benchmark::State& state)
{
  Ui ui;
  BenchSource source;
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<qixvDataView>();
    grid->Build(ui.Container(), &source);
    state.ResumeTiming();
    grid->GetFilterMenu().SetFilters(Narrow());
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DataGridFirstFilterAfterBuild)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_DataGridSort(benchmark::State& state)
{
  Ui ui;
  BenchSource source;
  qixvDataView grid;
  grid.Build(ui.Container(), &source);
  // One sort first, so that every row's record has been read; then each
  // click flips the direction and sorts every row again.
  grid.Sort(1);
  for (auto _ : state) grid.Sort(1);
}
BENCHMARK(BM_DataGridSort)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
