// The cost of one review frame: the position of a frame of a 5183-frame
// stepped tour (70 stops, 69 transitions), as the image document asks for
// it every rendered frame. Goal: well under 1 microsecond a frame.
#include "viewer/documents/qixvReviewPath.h"

#include <benchmark/benchmark.h>

namespace {

void ReviewPathPositions(benchmark::State& state)
{
  qixvReviewPath path;
  path.area = qixPolygon(qixRect{-5000, -2500, 5000, 2500});
  path.fieldWidth = 1000.0f;
  path.fieldHeight = 800.0f;
  path.framesPerField = 8;
  path.transitionFrames = 67;
  path.direction = qixvReviewPath::kVertical;
  path.stepped = true;
  path.Build();
  const std::int32_t total = path.GetTotalFrames();
  for (auto _ : state) {
    for (std::int32_t f = 0; f < total; ++f) benchmark::DoNotOptimize(path.GetPositionAt(f));
  }
  state.SetItemsProcessed(state.iterations() * total);
  state.counters["frames"] = total;
}
BENCHMARK(ReviewPathPositions)->Unit(benchmark::kMicrosecond);

}  // namespace
