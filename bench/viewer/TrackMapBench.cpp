// The track map's two hot paths: recording the visible tiles of one frame
// (the scene renderer calls RecordVisit for every leaf tile it draws; the
// goal is under 50 us per frame of 1,000 tiles on one core), and the
// loader's fill of one 256 x 256 texel block.
#include "viewer/documents/qixvTrackMap.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::int32_t kImageWidth = 160000;
constexpr std::int32_t kImageHeight = 90000;
constexpr int kTilesPerFrame = 1000;

struct Frame {
  std::vector<qixPoint> tiles;
  qixPolygon visible;
};

// 1,000 leaf tile centres inside the visible area of a frame.
Frame MakeFrame()
{
  Frame frame;
  frame.visible = qixPolygon(qixRect{-40000, -25000, 40000, 25000});
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int32_t> x(-39000, 39000);
  std::uniform_int_distribution<std::int32_t> y(-24000, 24000);
  for (int i = 0; i < kTilesPerFrame; ++i)
    frame.tiles.push_back({x(random), y(random)});
  return frame;
}

void StartMap(qixvTrackMap& map)
{
  map.Start(qixvTrackMap::GridSizeFor(kImageWidth, kImageHeight), {kImageWidth, kImageHeight}, 10, 40.0f);
}

// A frame of tiles already recorded at their depth: one comparison each.
void BM_RecordVisitFrameSeen(benchmark::State& state)
{
  qixvTrackMap map;
  StartMap(map);
  const Frame frame = MakeFrame();
  for (const qixPoint& p : frame.tiles)
    map.RecordVisit(p, 9, frame.visible);
  for (auto _ : state) {
    for (const qixPoint& p : frame.tiles)
      benchmark::DoNotOptimize(map.RecordVisit(p, 9, frame.visible));
  }
  state.SetItemsProcessed(state.iterations() * kTilesPerFrame);
}
BENCHMARK(BM_RecordVisitFrameSeen)->Unit(benchmark::kMicrosecond);

// A frame of tiles seen for the first time: the area test, the cell, the
// tile marks and the outline flags.
void BM_RecordVisitFrameNew(benchmark::State& state)
{
  qixvTrackMap map;
  StartMap(map);
  const Frame frame = MakeFrame();
  for (auto _ : state) {
    state.PauseTiming();
    map.Reset();
    state.ResumeTiming();
    for (const qixPoint& p : frame.tiles)
      benchmark::DoNotOptimize(map.RecordVisit(p, 9, frame.visible));
  }
  state.SetItemsProcessed(state.iterations() * kTilesPerFrame);
}
BENCHMARK(BM_RecordVisitFrameNew)->Unit(benchmark::kMicrosecond);

// The loader's fill of one full block.
void BM_FillBlock(benchmark::State& state)
{
  qixvTrackMap map;
  map.Start({512, 512}, {262144, 262144}, 10, 40.0f);
  qixvTextureData block(qixvTrackMap::kTileCells, qixvTrackMap::kTileCells, 1);
  for (auto _ : state) {
    map.FillBlock(block, 1, 1, qixvTrackMap::kTileCells, qixvTrackMap::kTileCells);
    benchmark::DoNotOptimize(block.pixels.GetData());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
