// The JPEG library's decoder against libjpeg-turbo, in one run on the same
// streams: 512 x 512 tiles (4:2:0, 4:4:4 and grey) and a 4096 x 4096 image
// (4:2:0), decoded to BGR (grey to grey) at full size and at 1/2, 1/4 and
// 1/8; and the streams of real slides among the sample files (skipped when
// they are absent): 500 x 500 4:2:0 frames of a DICOM pyramid, 240 x 240
// 4:4:4 tiles of an SVS file (its shared tables spliced in) and 1024 x 1024
// grey frames of a DICOM slide, several of each decoded per iteration.
//
// Both decoders use the accurate integer inverse DCT. libjpeg-turbo runs in
// both of its modes: its default (smooth chroma upsampling of 4:2:0) and
// fast upsampling (chroma replicated, the work ours does); 4:4:4 and grey
// streams have no chroma to upsample, so there the two modes time the same
// work twice. Each benchmark times ours (the reported time) and
// libjpeg-turbo's decode of the same stream in the same iterations, and
// prints both, their ratio (ours / theirs), the goal for that ratio (at
// most 1.0 at every scale) and the ratio over its goal (at most 1 when the goal is met), so one run gives the whole
// table: stream x scale x mode. Run with --benchmark_repetitions=5 for
// medians.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::filesystem::path TestDataDir()
{
  if (const char* dir = std::getenv("QIX_TESTDATA"); dir && *dir)
    return dir;
  return QIX_BENCH_TESTDATA_DEFAULT;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first `count` JPEG streams of a DICOM file's encapsulated frames,
// found by their SOI and EOI markers (neither occurs inside coded data).
std::vector<std::vector<std::uint8_t>> DicomFrames(const std::filesystem::path& path, std::size_t count)
{
  const std::vector<std::uint8_t> file = ReadFile(path);
  const std::uint8_t soi[] = {0xFF, 0xD8, 0xFF};
  const std::uint8_t eoi[] = {0xFF, 0xD9};
  std::vector<std::vector<std::uint8_t>> frames;
  auto at = file.begin();
  while (frames.size() < count) {
    const auto first = std::search(at, file.end(), std::begin(soi), std::end(soi));
    if (first == file.end())
      break;
    const auto last = std::search(first, file.end(), std::begin(eoi), std::end(eoi));
    if (last == file.end())
      break;
    frames.emplace_back(first, last + 2);
    at = last + 2;
  }
  return frames;
}

// The first `count` tiles of a little-endian TIFF file's first directory
// as whole streams: the shared JPEG tables (tag 347) without their EOI,
// then the tile without its SOI.
std::vector<std::vector<std::uint8_t>> TiffTiles(const std::filesystem::path& path, std::size_t count)
{
  const std::vector<std::uint8_t> f = ReadFile(path);
  auto u16 = [&](std::size_t o) { return o + 2 <= f.size() ? static_cast<std::uint32_t>(f[o] | f[o + 1] << 8) : 0u; };
  auto u32 = [&](std::size_t o) { return o + 4 <= f.size() ? u16(o) | u16(o + 2) << 16 : 0u; };
  std::vector<std::vector<std::uint8_t>> tiles;
  if (f.size() < 8 || f[0] != 'I' || u16(2) != 42)
    return tiles;
  const std::size_t ifd = u32(4);
  std::uint32_t offsets = 0, counts = 0, n = 0, tablesAt = 0, tablesSize = 0;
  for (std::uint32_t i = 0; i < u16(ifd); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = u16(e);
    if (tag == 324) {
      n = u32(e + 4);
      offsets = u32(e + 8);
    } else if (tag == 325) {
      counts = u32(e + 8);
    } else if (tag == 347) {
      tablesSize = u32(e + 4);
      tablesAt = u32(e + 8);
    }
  }
  if (tablesSize < 4 || std::size_t{tablesAt} + tablesSize > f.size())
    return tiles;
  for (std::uint32_t t = 0; t < n && tiles.size() < count; ++t) {
    const std::size_t at = u32(offsets + 4 * t);
    const std::size_t size = u32(counts + 4 * t);
    if (size < 4 || at + size > f.size())
      break;
    std::vector<std::uint8_t> s(f.begin() + tablesAt, f.begin() + tablesAt + tablesSize - 2);
    s.insert(s.end(), f.begin() + static_cast<std::ptrdiff_t>(at + 2), f.begin() + static_cast<std::ptrdiff_t>(at + size));
    tiles.push_back(std::move(s));
  }
  return tiles;
}

// The real streams of one kind (empty when the sample files are absent).
const std::vector<std::vector<std::uint8_t>>& RealStreams(const std::string& name)
{
  static std::map<std::string, std::vector<std::vector<std::uint8_t>>> sets;
  auto it = sets.find(name);
  if (it != sets.end())
    return it->second;
  const std::filesystem::path data = TestDataDir();
  std::vector<std::vector<std::uint8_t>> s;
  if (name == "real420")
    s = DicomFrames(data / "dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm", 8);
  else if (name == "real444")
    s = TiffTiles(data / "svs/CMU-1-Small-Region.svs", 24);
  else
    s = DicomFrames(data / "dicom/wg26-BPAEC/5_0.dcm", 4);
  return sets.emplace(name, std::move(s)).first->second;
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

// Times ours and libjpeg-turbo on the same streams (all of them in each
// iteration, ours first), each decoded to its own buffer of the scaled size.
void CompareStreams(benchmark::State& state, const std::vector<std::vector<std::uint8_t>>& streams, bool grey)
{
  const int divisor = static_cast<int>(state.range(0));
  const bool fastUpsample = state.range(1) != 0;
  if (streams.empty()) {
    state.SkipWithError("sample files absent");
    return;
  }
  tjhandle tj = tjInitDecompress();
  struct Job {
    std::vector<std::uint8_t> jpeg;
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> ours;
    std::vector<std::uint8_t> theirs;
  };
  std::vector<Job> jobs;
  double bytes = 0.0;
  for (const std::vector<std::uint8_t>& jpeg : streams) {
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height, &subsamp,
                            &colorspace) != 0)
      throw std::runtime_error(tjGetErrorStr2(tj));
    Job j;
    j.jpeg = jpeg;
    j.w = (width + divisor - 1) / divisor;
    j.h = (height + divisor - 1) / divisor;
    j.ours.resize(static_cast<std::size_t>(j.w) * j.h * (grey ? 1 : 3));
    j.theirs.resize(j.ours.size());
    bytes += static_cast<double>(jpeg.size());
    jobs.push_back(std::move(j));
  }
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0.0;
  double theirSeconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (Job& j : jobs)
      DecodeOurs(j.jpeg, j.w, j.h, j.ours, divisor, grey);
    const auto t1 = Clock::now();
    for (Job& j : jobs)
      DecodeTurbo(tj, j.jpeg, j.w, j.h, j.theirs, grey, fastUpsample);
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    oursSeconds += mine;
    theirSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
    for (Job& j : jobs) {
      benchmark::DoNotOptimize(j.ours.data());
      benchmark::DoNotOptimize(j.theirs.data());
    }
  }
  tjDestroy(tj);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursSeconds / n * 1e3;
  state.counters["turbo_ms"] = theirSeconds / n * 1e3;
  const double goal = 1.0;
  state.counters["ratio"] = oursSeconds / theirSeconds;
  state.counters["goal"] = goal;
  state.counters["ratio_over_goal"] = oursSeconds / theirSeconds / goal;
  state.counters["bytes"] = bytes;
}

void Compare(benchmark::State& state, const char* name)
{
  CompareStreams(state, {Stream(name)}, std::string(name) == "tileGrey");
}

void BM_Tile420(benchmark::State& s) { Compare(s, "tile420"); }
void BM_Tile444(benchmark::State& s) { Compare(s, "tile444"); }
void BM_TileGrey(benchmark::State& s) { Compare(s, "tileGrey"); }
void BM_Image4096_420(benchmark::State& s) { Compare(s, "image4096"); }
void BM_Real420(benchmark::State& s) { CompareStreams(s, RealStreams("real420"), false); }
void BM_Real444(benchmark::State& s) { CompareStreams(s, RealStreams("real444"), false); }
void BM_RealGrey(benchmark::State& s) { CompareStreams(s, RealStreams("realGrey"), true); }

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
BENCHMARK(BM_Real420)->Apply(Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Real444)->Apply(Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealGrey)->Apply(Table)->Unit(benchmark::kMicrosecond);
