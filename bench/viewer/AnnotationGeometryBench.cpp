// Annotation line geometry: building strips of long freehand lines, and one
// frame's geometry requests for many annotations whose buffers are cached
// (the renderer asks every drawn annotation each frame; the goal for 1,000
// cached annotations is well under a millisecond).
#include "viewer/annotations/qixvAnnotation.h"
#include "viewer/annotations/qixvPolylineGeometry.h"
#include "viewer/render/qixvSoftwareRenderDevice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::vector<qixPointF> Wiggle(std::size_t count)
{
  std::vector<qixPointF> points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({t * 3.0f, 40.0f * std::sin(t * 0.05f)});
  }
  return points;
}

void BM_PolylineStrip(benchmark::State& state)
{
  const std::vector<qixPointF> points = Wiggle(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::int32_t count = 0;
    std::vector<qixvVertex> strip = BuildPolylineVertices(points, 4.0f, false, count);
    benchmark::DoNotOptimize(strip.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolylineStrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CachedFrameGeometry(benchmark::State& state)
{
  qixvSoftwareRenderDevice device({64, 64});
  qixAnnotationTransform transform;
  std::vector<std::unique_ptr<qixvAnnotation>> annotations;
  for (int i = 0; i < state.range(0); ++i) {
    qixCircleAnnotation circle(transform, 3);
    circle.SetCircle({static_cast<float>(i * 10), 0.0f}, 25.0f);
    annotations.push_back(std::make_unique<qixvCircleAnnotation>(circle));
    annotations.back()->GetGeometry(3.0f, device, true, 0);
  }
  for (auto _ : state) {
    for (const auto& annotation : annotations)
      benchmark::DoNotOptimize(annotation->GetGeometry(3.0f, device, true, 0));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CachedFrameGeometry)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
