// Region reads of a real Aperio slide with JPEG 2000 tiles (TIFF
// compression 33005, 256 x 256 tiles, 4443 x 3567 pixels at level 0), ours
// against libopenslide's openslide_read_region in the same run, both on one
// handle each that lives through the benchmark (so both keep their decoded
// tiles); the counters give our and their milliseconds a read, ours over
// theirs (ratio) and the goal for that ratio (goal_ratio):
//   - SvsJ2kRegionAgain: a 1024 x 1024 region of level 0 read once, then
//     again: the second read is timed (goal 1.0);
//   - SvsJ2kRandomWarm: 512 x 512 regions of level 0 at random places (one
//     fixed sequence for both), after the file's bytes are in memory and
//     each handle has read one region (goal 1.0);
//   - SvsJ2kCold: a 1024 x 1024 region read from a handle opened just
//     before (the opening untimed, nothing kept by either side).
// The slide is the sample file svs/tcga-cr-7395-01a-01-ts1.svs, found
// through QIX_TESTDATA or ../shared/testdata; the benchmarks skip without it.
#include "files/qixFile.h"
#include "formats/svs/qixSvsImage.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>

#ifdef QIX_HAVE_OPENSLIDE
#include <openslide/openslide.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string SlidePath()
{
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("QIX_TESTDATA"); dir && *dir)
    folders.emplace_back(dir);
  folders.emplace_back("../shared/testdata");
  folders.emplace_back(std::filesystem::path(QIX_SOURCE_DIR) / "../shared/testdata");
  for (const auto& folder : folders) {
    const auto path = folder / "svs" / "tcga-cr-7395-01a-01-ts1.svs";
    if (std::filesystem::exists(path)) {
      // The file's bytes into the page cache, for both sides alike.
      std::ifstream in(path, std::ios::binary);
      std::vector<char> bytes(1 << 20);
      while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.gcount() > 0) {
      }
      return path.string();
    }
  }
  return {};
}

struct Region {
  int x, y, side;
};

double Seconds(Clock::time_point since)
{
  return std::chrono::duration<double>(Clock::now() - since).count();
}

class Ours {
 public:
  explicit Ours(const std::string& path) : m_slide(std::make_unique<qixLocalFile>(qixFilename(path))) {}
  double Read(const Region& r)
  {
    if (m_side != r.side) {
      m_view.Init({r.side, r.side}, qixPixelFormatDefault);
      m_side = r.side;
    }
    const auto start = Clock::now();
    m_slide.ScaleFromROIToROI(m_view, {r.x, r.y, r.x + r.side, r.y + r.side}, m_view.GetBounds(), qixEmptyOptions);
    benchmark::DoNotOptimize(m_view.GetBuffer().GetData());
    return Seconds(start);
  }

 private:
  qixSvsImage m_slide;
  qixRawBufferImage m_view;
  int m_side = 0;
};

#ifdef QIX_HAVE_OPENSLIDE
class Theirs {
 public:
  explicit Theirs(const std::string& path) : m_slide(openslide_open(path.c_str())) {}
  ~Theirs()
  {
    if (m_slide)
      openslide_close(m_slide);
  }
  Theirs(const Theirs&) = delete;
  Theirs& operator=(const Theirs&) = delete;
  bool Ok() const { return m_slide != nullptr && openslide_get_error(m_slide) == nullptr; }
  double Read(const Region& r)
  {
    m_pixels.resize(static_cast<std::size_t>(r.side) * static_cast<std::size_t>(r.side));
    const auto start = Clock::now();
    openslide_read_region(m_slide, m_pixels.data(), r.x, r.y, 0, r.side, r.side);
    benchmark::DoNotOptimize(m_pixels.data());
    return Seconds(start);
  }

 private:
  openslide_t* m_slide;
  std::vector<std::uint32_t> m_pixels;
};
#endif

// Times ours through the benchmark's clock and theirs beside it, one read
// each an iteration; next gives the iteration's region.
template <class Next>
void Compare(benchmark::State& state, Ours& ours, [[maybe_unused]] void* theirsHandle, Next next, double goal)
{
  double ourTime = 0.0;
  double theirTime = 0.0;
  std::int64_t reads = 0;
  for (auto _ : state) {
    const Region r = next();
    const double t = ours.Read(r);
    state.SetIterationTime(t);
    ourTime += t;
#ifdef QIX_HAVE_OPENSLIDE
    theirTime += static_cast<Theirs*>(theirsHandle)->Read(r);
#endif
    ++reads;
  }
  if (reads == 0)
    return;
  state.counters["ours_ms"] = ourTime / static_cast<double>(reads) * 1000.0;
  if (theirTime > 0.0) {
    state.counters["openslide_ms"] = theirTime / static_cast<double>(reads) * 1000.0;
    state.counters["ratio"] = ourTime / theirTime;
  }
  if (goal > 0.0)
    state.counters["goal_ratio"] = goal;
}

#ifdef QIX_HAVE_OPENSLIDE
#define QIX_THEIRS(path)                                        \
  Theirs theirs(path);                                          \
  if (!theirs.Ok()) {                                           \
    state.SkipWithError("OpenSlide cannot open the slide");     \
    return;                                                     \
  }                                                             \
  void* theirsHandle = &theirs
#else
#define QIX_THEIRS(path) void* theirsHandle = nullptr
#endif

#define QIX_SLIDE()                                                 \
  const std::string path = SlidePath();                             \
  if (path.empty()) {                                               \
    state.SkipWithError("svs/tcga-cr-7395-01a-01-ts1.svs is absent"); \
    return;                                                         \
  }

void SvsJ2kRegionAgain(benchmark::State& state)
{
  QIX_SLIDE();
  Ours ours(path);
  QIX_THEIRS(path);
  const Region region{1700, 1300, 1024};
  ours.Read(region);
#ifdef QIX_HAVE_OPENSLIDE
  theirs.Read(region);
#endif
  Compare(state, ours, theirsHandle, [&] { return region; }, 1.0);
}

void SvsJ2kRandomWarm(benchmark::State& state)
{
  QIX_SLIDE();
  Ours ours(path);
  QIX_THEIRS(path);
  std::mt19937 random(7395);
  std::uniform_int_distribution<int> x(0, 4443 - 512);
  std::uniform_int_distribution<int> y(0, 3567 - 512);
  const Region first{x(random), y(random), 512};
  ours.Read(first);
#ifdef QIX_HAVE_OPENSLIDE
  theirs.Read(first);
#endif
  Compare(state, ours, theirsHandle, [&] { return Region{x(random), y(random), 512}; }, 1.0);
}

void SvsJ2kCold(benchmark::State& state)
{
  QIX_SLIDE();
  double ourTime = 0.0;
  double theirTime = 0.0;
  std::int64_t reads = 0;
  std::mt19937 random(33005);
  std::uniform_int_distribution<int> x(0, 4443 - 1024);
  std::uniform_int_distribution<int> y(0, 3567 - 1024);
  for (auto _ : state) {
    const Region r{x(random), y(random), 1024};
    Ours ours(path);
    const double t = ours.Read(r);
    state.SetIterationTime(t);
    ourTime += t;
#ifdef QIX_HAVE_OPENSLIDE
    Theirs theirs(path);
    if (!theirs.Ok()) {
      state.SkipWithError("OpenSlide cannot open the slide");
      return;
    }
    theirTime += theirs.Read(r);
#endif
    ++reads;
  }
  if (reads == 0)
    return;
  state.counters["ours_ms"] = ourTime / static_cast<double>(reads) * 1000.0;
  if (theirTime > 0.0) {
    state.counters["openslide_ms"] = theirTime / static_cast<double>(reads) * 1000.0;
    state.counters["ratio"] = ourTime / theirTime;
  }
}

}  // namespace

// Our reads of a held region are far shorter than theirs, which the
// benchmark's clock does not see: a fixed count keeps the run short.
BENCHMARK(SvsJ2kRegionAgain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
BENCHMARK(SvsJ2kRandomWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(SvsJ2kCold)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
