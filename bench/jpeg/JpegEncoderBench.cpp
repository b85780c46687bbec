// The JPEG library's encoder against libjpeg-turbo, in one run on the same
// pixels: 512 x 512 BGR tiles at 4:2:0, 4:2:2 and 4:4:4 and a grey tile,
// quality 80 (what the JPEG images write), into memory.
//
// Both encoders use an accurate forward DCT (ours: floating point;
// libjpeg-turbo: its accurate integer DCT) and the Annex K Huffman tables.
// Each benchmark times ours (the reported time) and libjpeg-turbo's encode
// of the same tile in the same iterations, and prints both and their
// ratio (ours / theirs; the goal is at most 1.1).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "codecs/jpeg/JpegLibrary.h"

namespace {

// Both encoders and the buffer sizes take the tile side from here, and both get the same quality
// number, so the two sides stay comparable.
constexpr int kTile = 512;
constexpr int kQuality = 80;

// A stand-in for a stained tissue tile: a pale background, soft-edged
// cell-like blobs of two hues, fine texture and sensor noise.
std::vector<std::uint8_t> TissueTile()
{
  // The fixed seed repeats the same picture on every run. Blobs are first merged into a shade map
  // and a kind map, and the pixels are coloured from those in a second pass, so overlapping blobs
  // don't add up.
  const int w = kTile;
  const int h = kTile;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
  std::mt19937 rng(42);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  std::vector<float> shade(static_cast<std::size_t>(w) * h, 0.0f);
  std::vector<std::uint8_t> kind(shade.size(), 0);
  // For a 512 x 512 tile this makes 262144 / 900 = 291 blobs, with radii from 4 to 15.
  for (int i = 0; i < w * h / 900; ++i) {
    const float bx = static_cast<float>(rng() % w);
    const float by = static_cast<float>(rng() % h);
    const float br = 4.0f + static_cast<float>(rng() % 12);
    const std::uint8_t bk = static_cast<std::uint8_t>(rng() % 2);
    // The shade reaches zero at 1.5 radii, so a box of that half-width is enough: a radius of 4
    // gives 6 pixels each way. The loops clip the box to the tile.
    const int r = static_cast<int>(br * 1.5f);
    for (int y = std::max(0, static_cast<int>(by) - r); y < std::min(h, static_cast<int>(by) + r); ++y)
      for (int x = std::max(0, static_cast<int>(bx) - r); x < std::min(w, static_cast<int>(bx) + r); ++x) {
        const float d = std::hypot(x - bx, y - by) / br;
        // Full shade inside the radius, then a linear fall: d = 1.25 gives 0.5 and d = 1.5 gives
        // 0.
        const float v = d < 1.0f ? 1.0f : std::max(0.0f, 1.5f - d) * 2.0f;
        const std::size_t i2 = static_cast<std::size_t>(y) * w + x;
        // The strongest blob decides both shade and hue of a pixel; on a tie the earlier one
        // stays.
        if (v > shade[i2]) {
          shade[i2] = v;
          kind[i2] = bk;
        }
      }
  }
  for (std::size_t i = 0; i < shade.size(); ++i) {
    const int x = static_cast<int>(i % w);
    const int y = static_cast<int>(i / w);
    const float texture = 6.0f * std::sin(x * 0.21f) * std::cos(y * 0.17f);
    const float base[3] = {235.0f, 225.0f, 240.0f};  // B, G, R
    const float stain[2][3] = {{150.0f, 60.0f, 90.0f}, {200.0f, 120.0f, 220.0f}};
    for (int c = 0; c < 3; ++c) {
      const float v = base[c] * (1.0f - shade[i]) + stain[kind[i]][c] * shade[i] + texture + noise(rng);
      // Base 240 plus texture and noise can pass 255, and converting an out-of-range float to a
      // byte is undefined, so the clamp has to come first.
      bgr[i * 3 + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
  }
  return bgr;
}

// Both tiles are built once, on the first call, and the returned reference stays valid for later
// benchmarks. colour must be declared before grey, whose initialiser reads it.
const std::vector<std::uint8_t>& Tile(int channels)
{
  static const std::vector<std::uint8_t> colour = TissueTile();
  static const std::vector<std::uint8_t> grey = [] {
    std::vector<std::uint8_t> g(static_cast<std::size_t>(kTile) * kTile);
    for (std::size_t i = 0; i < g.size(); ++i)
      g[i] = colour[i * 3 + 1];
    return g;
  }();
  return channels == 1 ? grey : colour;
}

// Library sampling code of a libjpeg-turbo subsampling.
int OurSampling(int subsamp)
{
  switch (subsamp) {
    case TJSAMP_420:
      return 1;
    case TJSAMP_422:
      return 2;
    default:
      return 0;
  }
}

// Returns the coded length and throws on failure. A new record is set up and freed on each call,
// so that cost is part of our measured time.
int EncodeOurs(const std::vector<std::uint8_t>& pixels, int channels, int subsamp, std::vector<std::uint8_t>& out)
{
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  // The record's pointer is not const, but these pixels are shared by the other benchmarks and
  // must not be written to.
  rec.imageBytes = const_cast<std::uint8_t*>(pixels.data());
  rec.imageWidth = rec.jpegWidth = kTile;
  rec.imageHeight = rec.jpegHeight = kTile;
  rec.imageChannels = channels;
  rec.imageColor = channels == 1 ? vjl::kColorGrey : vjl::kColorBgr;
  rec.jpegChannels = channels;
  rec.jpegColor = channels == 1 ? vjl::kColorGrey : vjl::kColorYcc;
  rec.jpegSubsampling = channels == 1 ? 0 : OurSampling(subsamp);
  rec.quality = kQuality;
  rec.jpegBytes = out.data();
  // jpegSize goes in as the capacity of out and comes back as the length written, so it is read
  // before the record is freed.
  rec.jpegSize = static_cast<int>(out.size());
  const int st = vjlWrite(&rec, vjl::kWriteMemory);
  const int size = rec.jpegSize;
  // Freeing comes before the status check so that the throw doesn't leak the record.
  vjlFree(&rec);
  if (st != vjl::kOk)
    throw std::runtime_error(vjlGetErrorString(st));
  return size;
}

unsigned long EncodeTurbo(tjhandle tj, const std::vector<std::uint8_t>& pixels, int channels, int subsamp,
                          std::vector<std::uint8_t>& out)
{
  // With TJFLAG_NOREALLOC the library writes into out and never replaces dst, so out must already
  // be large enough. The pitch of 0 means tightly packed rows.
  unsigned char* dst = out.data();
  unsigned long size = out.size();
  if (tjCompress2(tj, pixels.data(), kTile, 0, kTile, channels == 1 ? TJPF_GRAY : TJPF_BGR, &dst, &size,
                  channels == 1 ? TJSAMP_GRAY : subsamp, kQuality, TJFLAG_ACCURATEDCT | TJFLAG_NOREALLOC) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
  return size;
}

void Compare(benchmark::State& state, int channels, int subsamp)
{
  // The tile, both output buffers and the compressor handle are prepared before the loop, which
  // keeps them out of the timings.
  const std::vector<std::uint8_t>& pixels = Tile(channels);
  std::vector<std::uint8_t> ours(static_cast<std::size_t>(kTile) * kTile * 3 + 8192);
  // 4:4:4 needs the largest bound, so this size also covers 4:2:0, 4:2:2 and grey.
  std::vector<std::uint8_t> theirs(tjBufSize(kTile, kTile, TJSAMP_444));
  tjhandle tj = tjInitCompress();
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0.0;
  double theirSeconds = 0.0;
  int ourBytes = 0;
  unsigned long theirBytes = 0;
  for (auto _ : state) {
    // The encoders run back to back in each iteration, so a slow spell of the machine tends to
    // affect both sums rather than only one.
    const auto t0 = Clock::now();
    ourBytes = EncodeOurs(pixels, channels, subsamp, ours);
    const auto t1 = Clock::now();
    theirBytes = EncodeTurbo(tj, pixels, channels, subsamp, theirs);
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    oursSeconds += mine;
    theirSeconds += std::chrono::duration<double>(t2 - t1).count();
    // Only our time is reported to the framework; libjpeg-turbo's appears in the counters alone.
    state.SetIterationTime(mine);
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
  }
  tjDestroy(tj);
  const double n = static_cast<double>(state.iterations());
  // The sums are averaged over the iterations: 0.5 s over 1000 iterations shows as 0.5 ms.
  state.counters["ours_ms"] = oursSeconds / n * 1e3;
  state.counters["turbo_ms"] = theirSeconds / n * 1e3;
  state.counters["ratio"] = oursSeconds / theirSeconds;
  // Printed for comparison only; a ratio above it fails nothing.
  state.counters["goal_ratio"] = 1.1;
  state.counters["our_bytes"] = ourBytes;
  state.counters["turbo_bytes"] = static_cast<double>(theirBytes);
}

void BM_EncodeTile420(benchmark::State& s) { Compare(s, 3, TJSAMP_420); }
void BM_EncodeTile422(benchmark::State& s) { Compare(s, 3, TJSAMP_422); }
void BM_EncodeTile444(benchmark::State& s) { Compare(s, 3, TJSAMP_444); }
// With one channel, both encode functions choose their grey settings from the channel count, so
// the subsampling passed here has no effect.
void BM_EncodeTileGrey(benchmark::State& s) { Compare(s, 1, TJSAMP_GRAY); }

}  // namespace

// UseManualTime is what makes the framework use the value from SetIterationTime; without it the
// reported time would include libjpeg-turbo's encode.
BENCHMARK(BM_EncodeTile420)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeTile422)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeTile444)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeTileGrey)->UseManualTime()->Unit(benchmark::kMicrosecond);
