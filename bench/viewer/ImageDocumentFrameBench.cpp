// The main thread's share of an image document's frame while the view pans
// a slide: Render (everything the document gathers, the scene renderer's
// selection and draw) and RequestTiles (the request pass and the uploads).
// The tiles are decoded by the loader's workers, outside the measured time.
// The CPU device stands in for the window, so no display is needed; the
// drawing of the CPU device is part of the time, which makes the small
// viewport the closer measure of the document's own cost.
//
// Slides: the sample SVS (CMU-1-Small-Region, from QIX_TESTDATA or
// ../shared/testdata; skipped when absent) and the built-in slide. Each
// iteration is one frame, panning 8 pixels. Goal: under 2 ms a frame.
#include "foundation/qixSettingsManager.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMandelbrotImage.h"
#include "viewer/documents/qixvDocumentContainer.h"
#include "viewer/documents/qixvDocumentServices.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLogos.h"
#include "viewer/documents/qixvRenderingResources.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"
#include "viewer/render/qixvTextureCache.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace {

class BenchServices final : public qixvDocumentServices {
 public:
  qixSettingsManager* GetSettingsManager() override { return nullptr; }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
};

// A container with nothing to show but the one document.
class BenchContainer final : public qixvDocumentContainer {
 public:
  BenchContainer(qixvDocumentServices& services, qixvRenderingResources& resources, qixvLogos& logos)
      : qixvDocumentContainer(nullptr, services, resources, logos)
  {
  }
  // The panes' documents ask their owner for its tool manager as they go.
  ~BenchContainer() override
  {
    for (std::int32_t i = 0; i < kPaneCount; ++i) GetPane(i).document.reset();
  }
  bool OpenInPane(const qixString&, std::int32_t*, std::int32_t) override { return false; }
  bool ClosePanes(const std::vector<qixvPaneCloseRequest>&) override { return false; }
  void UpdateActiveDocument(qixvRenderDevice&) override {}
  void AfterPane(qixvRenderDevice&, std::int32_t) override {}
  void LayoutPanes(const qixvSize&) override {}
  qixvDocument* GetCurrentDocument(bool) override { return nullptr; }
  void ShowError(const qixString&, const qixException&) override {}
  void ShowMessage(const qixString&, const qixString&) override {}
  qixvDocumentReferences* GetToolManager() override { return nullptr; }
  qixServeConnectionManager* GetServeConnectionManager() override { return nullptr; }
  bool ExportScreen(const qixString&, const qixvRect&) override { return false; }
  bool ShowFileDialog(qixString&, std::int32_t, const qixString&, const qixString&, const qixString&) override
  {
    return false;
  }
  qixLanguageManager* GetLanguageManager() override { return nullptr; }
  bool AcceptsDrops() override { return false; }
  void OnDragEvent(Rocket::Core::Event&, std::int32_t) override {}
  void ReplaceDocument(std::int32_t, std::unique_ptr<qixvDocument>, bool) override {}
  void ShowPaneError(std::int32_t, const qixvDocumentError&) override {}
  qixvInsets GetInsets() override { return {}; }
  void SetActivePane(std::int32_t) override {}
  void ScheduleUrl(const qixString&) override {}
};

std::filesystem::path SampleSlide()
{
  const char* env = std::getenv("QIX_TESTDATA");
  const std::filesystem::path folder = env != nullptr ? std::filesystem::path(env) : "../shared/testdata";
  return folder / "svs" / "CMU-1-Small-Region.svs";
}

// Frames of a pan at scale 1 across the slide and back, `size` the
// viewport's width (height 5/8 of it).
void PanFrames(benchmark::State& state, std::unique_ptr<qixImage> image)
{
  const std::int32_t width = static_cast<std::int32_t>(state.range(0));
  const std::int32_t height = width * 5 / 8;
  BenchServices services;
  qixvTextureCache cache(512);
  qixvRenderingResources resources;
  resources.textureCache = &cache;
  qixvLogos logos;
  BenchContainer container(services, resources, logos);
  qixvSoftwareRenderDevice device({width, height});
  const qixSize size = image->GetRawPixelDimensions();
  qixvImageDocument document(std::move(image), services, &cache, container, device.GetPixelFormat());
  document.Render(device, nullptr);
  document.RequestTiles(device);
  const float left = -0.4f * static_cast<float>(size.width), right = -left;
  float x = left, step = 8.0f;
  document.MoveTo(qixPosition(x, 0.0f, 1.0f), 0);
  for (auto _ : state) {
    x += step;
    if (x > right || x < left) step = -step;
    document.MoveTo(qixPosition(x, 0.0f, 1.0f), 0);
    benchmark::DoNotOptimize(document.Render(device, nullptr));
    document.RequestTiles(device);
  }
  state.counters["frames"] = static_cast<double>(document.GetFrameCount());
}

void BM_PanSampleSlide(benchmark::State& state)
{
  const std::filesystem::path path = SampleSlide();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("sample slide svs/CMU-1-Small-Region.svs not found (set QIX_TESTDATA)");
    return;
  }
  PanFrames(state, OpenImage(path.string()));
}

void BM_PanBuiltInSlide(benchmark::State& state)
{
  PanFrames(state, std::make_unique<qixMandelbrotImage>(65536, 49152));
}

}  // namespace

BENCHMARK(BM_PanSampleSlide)->Arg(320)->Arg(1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanBuiltInSlide)->Arg(320)->Arg(1280)->Unit(benchmark::kMillisecond);
