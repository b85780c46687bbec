// The JPEG library's decoder against libjpeg-turbo, in one run on the same
// streams: 512 x 512 tiles (4:2:0, 4:4:4 and grey) and a 4096 x 4096 image
// (4:2:0), decoded to BGR (grey to grey) at full size and at 1/2, 1/4 and
// 1/8.
//
// Both decoders use the accurate integer inverse DCT. libjpeg-turbo runs in
// both of its modes: its default (smooth chroma upsampling of 4:2:0) and
// fast upsampling (chroma replicated, the work ours does); 4:4:4 and grey
// streams have no chroma to upsample, so there the two modes time the same
// work twice. Each benchmark times ours (the reported time) and
// libjpeg-turbo's decode of the same stream in the same iterations, and
// prints both, their ratio (ours / theirs), the goal for that ratio (at
// most 1.0 at full size and at 1/8, 1.2 at 1/2 and 1/4) and the ratio over
// its goal (at most 1 when the goal is met), so one run gives the whole
// table: stream x scale x mode. Run with --benchmark_repetitions=5 for
// medians.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/jpeg/JpegLibrary.h"

namespace {

// A stand-in for a stained tissue tile: a pale background, soft-edged
// cell-like blobs of two hues, fine texture and sensor noise.
std::vector<std::uint8_t> TissueImage(int w, int h)
{
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
  std::mt19937 rng(42);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  struct Blob {
    float x, y, r;
    int kind;
  };
  std::vector<Blob> blobs;
  const int count = w * h / 900;
  for (int i = 0; i < count; ++i)
    blobs.push_back({static_cast<float>(rng() % w), static_cast<float>(rng() % h),
                     4.0f + static_cast<float>(rng() % 12), static_cast<int>(rng() % 2)});
  std::vector<float> shade(static_cast<std::size_t>(w) * h, 0.0f);
  std::vector<std::uint8_t> kind(static_cast<std::size_t>(w) * h, 0);
  for (const Blob& b : blobs) {
    const int r = static_cast<int>(b.r * 1.5f);
    for (int y = std::max(0, static_cast<int>(b.y) - r); y < std::min(h, static_cast<int>(b.y) + r); ++y)
      for (int x = std::max(0, static_cast<int>(b.x) - r); x < std::min(w, static_cast<int>(b.x) + r); ++x) {
        const float d = std::hypot(x - b.x, y - b.y) / b.r;
        const float v = d < 1.0f ? 1.0f : std::max(0.0f, 1.5f - d) * 2.0f;
        float& s = shade[static_cast<std::size_t>(y) * w + x];
        if (v > s) {
          s = v;
          kind[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(b.kind);
        }
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const float texture = 6.0f * std::sin(x * 0.21f) * std::cos(y * 0.17f);
      const float s = shade[i];
      const float base[3] = {235.0f, 225.0f, 240.0f};  // B, G, R
      const float stain[2][3] = {{150.0f, 60.0f, 90.0f}, {200.0f, 120.0f, 220.0f}};
      for (int c = 0; c < 3; ++c) {
        const float v = base[c] * (1.0f - s) + stain[kind[i]][c] * s + texture + noise(rng);
        bgr[i * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  return bgr;
}

std::vector<std::uint8_t> Compress(int w, int h, int subsamp)
{
  const std::vector<std::uint8_t> bgr = TissueImage(w, h);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A grey stream from the same picture (libjpeg-turbo takes the luma).
  if (tjCompress2(tj, bgr.data(), w, 0, h, TJPF_BGR, &out, &size, subsamp, 85, TJFLAG_ACCURATEDCT) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
  std::vector<std::uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

const std::vector<std::uint8_t>& Stream(const std::string& name)
{
  static std::map<std::string, std::vector<std::uint8_t>> streams;
  auto it = streams.find(name);
  if (it != streams.end())
    return it->second;
  std::vector<std::uint8_t> s;
  if (name == "tile420")
    s = Compress(512, 512, TJSAMP_420);
  else if (name == "tile444")
    s = Compress(512, 512, TJSAMP_444);
  else if (name == "tileGrey")
    s = Compress(512, 512, TJSAMP_GRAY);
  else
    s = Compress(4096, 4096, TJSAMP_420);
  return streams.emplace(name, std::move(s)).first->second;
}

int OurReadType(int divisor)
{
  switch (divisor) {
    case 2:
      return vjl::kReadHalfMemory;
    case 4:
      return vjl::kReadQuarterMemory;
    case 8:
      return vjl::kReadEighthMemory;
    default:
      return vjl::kReadMemory;
  }
}

void DecodeOurs(std::vector<std::uint8_t>& jpeg, int w, int h, std::vector<std::uint8_t>& out, int divisor,
                bool grey)
{
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  rec.jpegBytes = jpeg.data();
  rec.jpegSize = static_cast<int>(jpeg.size());
  rec.imageBytes = out.data();
  rec.imageWidth = w;
  rec.imageHeight = h;
  rec.imageChannels = grey ? 1 : 3;
  rec.imageColor = grey ? vjl::kColorGrey : vjl::kColorBgr;
  const int st = vjlRead(&rec, OurReadType(divisor));
  vjlFree(&rec);
  if (st != vjl::kOk)
    throw std::runtime_error(vjlGetErrorString(st));
}

void DecodeTurbo(tjhandle tj, const std::vector<std::uint8_t>& jpeg, int w, int h, std::vector<std::uint8_t>& out,
                 bool grey, bool fastUpsample)
{
  if (tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), w, 0, h,
                    grey ? TJPF_GRAY : TJPF_BGR,
                    TJFLAG_ACCURATEDCT | (fastUpsample ? TJFLAG_FASTUPSAMPLE : 0)) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
}

void Compare(benchmark::State& state, const char* name, int size)
{
  const int divisor = static_cast<int>(state.range(0));
  const bool fastUpsample = state.range(1) != 0;
  std::vector<std::uint8_t> jpeg = Stream(name);
  const int w = (size + divisor - 1) / divisor;
  const int h = w;
  const bool grey = std::string(name) == "tileGrey";
  std::vector<std::uint8_t> ours(static_cast<std::size_t>(w) * h * (grey ? 1 : 3));
  std::vector<std::uint8_t> theirs(ours.size());
  tjhandle tj = tjInitDecompress();
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0.0;
  double theirSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    DecodeOurs(jpeg, w, h, ours, divisor, grey);
    const auto t1 = Clock::now();
    DecodeTurbo(tj, jpeg, w, h, theirs, grey, fastUpsample);
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    oursSeconds += mine;
    theirSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
  }
  tjDestroy(tj);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursSeconds / n * 1e3;
  state.counters["turbo_ms"] = theirSeconds / n * 1e3;
  const double goal = divisor == 1 || divisor == 8 ? 1.0 : 1.2;
  state.counters["ratio"] = oursSeconds / theirSeconds;
  state.counters["goal"] = goal;
  state.counters["ratio_over_goal"] = oursSeconds / theirSeconds / goal;
  state.counters["bytes"] = static_cast<double>(jpeg.size());
}

void BM_Tile420(benchmark::State& s) { Compare(s, "tile420", 512); }
void BM_Tile444(benchmark::State& s) { Compare(s, "tile444", 512); }
void BM_TileGrey(benchmark::State& s) { Compare(s, "tileGrey", 512); }
void BM_Image4096_420(benchmark::State& s) { Compare(s, "image4096", 4096); }

// Scales 1, 1/2, 1/4, 1/8 (div 1, 2, 4, 8) against libjpeg-turbo's default (fastup 0) and
// fast-upsampling (fastup 1) modes.
void Table(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"div", "fastup"});
  for (int fast : {0, 1})
    for (int divisor : {1, 2, 4, 8})
      b->Args({divisor, fast});
  b->UseManualTime();
  // On a shared machine the fastest repetition is the steadiest figure:
  // with --benchmark_repetitions, min(ours_ms) / min(turbo_ms).
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace

BENCHMARK(BM_Tile420)->Apply(Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tile444)->Apply(Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TileGrey)->Apply(Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Image4096_420)->Apply(Table)->Unit(benchmark::kMillisecond);
