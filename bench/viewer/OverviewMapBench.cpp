// The overview map's frame: the whole of a 100000 x 50000 slide drawn into
// the medium map (300 x 150) of a 1200 x 900 pane, with the view's red
// outline and the map's frame, once per frame (qixvMap::Render alone).
//
// Two cases side by side:
//   - cached: nothing changes between frames, so the frame's vertex buffer
//     made for the last frame is drawn again;
//   - rebuilt: the size factor alternates between two values that give the
//     same map (4 and 4.0001), so the frame's vertex buffer is made anew in
//     every frame; the picture drawn is the same.
// Two devices: the CPU device (rasterises on the main thread) and the
// counting device (draws nothing: the map's own work). The map's tiles are
// loaded before the measured frames. "buffers" is the vertex buffers made
// per frame (counting device).
#include "bench/viewer/BenchDocument.h"
#include "bench/viewer/CountingRenderDevice.h"
#include "image/qixMandelbrotImage.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvMap.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr qixvSize kPane{1200, 900};

void MapFrames(benchmark::State& state, qixvRenderDevice& device, const qixvbench::RenderCounts* counts)
{
  const bool rebuilt = state.range(0) != 0;
  qixvbench::BenchDocumentHost host;
  qixvImageDocument document(std::make_unique<qixMandelbrotImage>(100000, 50000), host.services, &host.cache,
                             host.container, device.GetPixelFormat());
  // The view at a corner of the slide, so the outline is clipped; frames
  // until the map's tiles are loaded (at most a minute).
  document.MoveTo(qixPosition(-30000.0f, -15000.0f, 10.0f), 0);
  const auto whole = [&] {
    device.BeginFrame();
    document.Render(device, nullptr);
    document.RenderOverlays(device, nullptr);
    document.RequestTiles(device);
    device.EndFrame();
  };
  for (int i = 0; i < 12000; ++i) {
    whole();
    if (i > 10 && document.IsSettled()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  qixvMap* map = document.Widgets().GetMap();
  if (map == nullptr || map->GetMapSize().width != 300) {
    state.SkipWithError("no medium map of 300 x 150");
    return;
  }
  const qixvbench::RenderCounts before = counts != nullptr ? *counts : qixvbench::RenderCounts{};
  bool odd = false;
  for (auto _ : state) {
    if (rebuilt) {
      odd = !odd;
      map->SetSize(odd ? 4.0001f : 4.0f);
    }
    device.BeginFrame();
    map->Render(device);
    device.EndFrame();
  }
  if (counts != nullptr && state.iterations() > 0)
    state.counters["buffers"] =
        static_cast<double>(counts->buffers - before.buffers) / static_cast<double>(state.iterations());
}

void BM_MapCpu(benchmark::State& state)
{
  qixvSoftwareRenderDevice device(kPane);
  MapFrames(state, device, nullptr);
}

void BM_MapCounting(benchmark::State& state)
{
  qixvbench::CountingRenderDevice device(kPane);
  MapFrames(state, device, &device.GetCounts());
}

}  // namespace

BENCHMARK(BM_MapCpu)->ArgName("rebuilt")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapCounting)->ArgName("rebuilt")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
