// Random 256 x 256 regions of 8192 x 8192 OME-TIFFs (8-bit grey or RGB,
// 256 x 256 deflate tiles, three SubIFD levels), made once by tifffile in
// the temporary folder, read through the format registry at level 0 or 2
// (arguments: samples, level; level-2 regions at whole level-2 pixels).
// After the run tifffile reads regions of the same level tile by tile in
// its own process (the script measures inside the process, so the
// interpreter's start is not counted); the counter "reader_over_tifffile"
// is the ratio of the mean times per region, beside its goal (1.0).
// BM_OmeRegionsCold: the grey file at level 0 on a handle opened afresh
// for every pass (the first regions after an open), goal 0.85. Its figure
// depends on whether the fresh tile cache's memory is new to the process
// (the counter faults_per_region: about 64 when every decoded tile faults
// its 16 pages in): run it in a process of its own
// (--benchmark_filter=BM_OmeRegionsCold) for the reading of a slide opened
// after another in one program, not after the warm cases.
// BM_OmeRegionsFreshHandle/N: the open, N regions and the close timed
// together, against tifffile doing the same. BM_OmeWholeTiles: whole tiles
// (regions on the tile grid) on one handle. BM_OmeRegions keeps one
// handle (warm). BM_TiffRegions reads the grey file's regions through the
// generic TIFF reader.
// BM_OmeTexturedRegions: the same at level 0 of a 16384 x 16384 RGB file of
// tissue-like deflate tiles (bench/ome/make_textured_ome.py), where zlib
// does real work on every tile; its goal is 0.85 of tifffile's time. Run
// with --benchmark_repetitions=5 for medians.
//
// Needs /usr/bin/python3 with tifffile and numpy; reports an error without.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "files/qixFile.h"
#include "formats/tiff/qixTiffImage.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kSide = 8192;
constexpr int kRegion = 256;
constexpr int kOracleRegions = 200;

std::string Xml(int samples)
{
  const std::string n = std::to_string(samples);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\"><Image ID=\"Image:0\" Name=\"bench\">"
         "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYZCT\" Type=\"uint8\" SizeX=\"8192\" SizeY=\"8192\" SizeC=\"" +
         n +
         "\" SizeZ=\"1\" SizeT=\"1\" PhysicalSizeX=\"0.25\" PhysicalSizeY=\"0.25\"><Channel ID=\"Channel:0:0\" "
         "SamplesPerPixel=\"" +
         n + "\"/><TiffData IFD=\"0\" PlaneCount=\"1\"/></Pixels></Image></OME>";
}

std::string Oracle()
{
  return std::string("/usr/bin/python3 ") + QIX_SOURCE_DIR + "/tests/formats/ome/ome_oracle.py ";
}

std::string Run(const std::string& command)
{
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
      out += buffer;
    if (::pclose(pipe) != 0)
      out.clear();
  }
  return out;
}

// Page faults of this process so far (minor ones: fresh memory touched).
std::int64_t MinorFaults()
{
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

std::string BenchScript(const char* name)
{
  return std::string("/usr/bin/python3 ") + QIX_SOURCE_DIR + "/bench/ome/" + name + " ";
}

// The file of 1 or 3 samples, made on first use.
fs::path BenchFile(int samples)
{
  const std::string name = "qix-ome-regions-bench-" + std::to_string(samples);
  const fs::path p = fs::temp_directory_path() / (name + ".ome.tif");
  if (fs::exists(p))
    return p;
  const fs::path layout = fs::temp_directory_path() / (name + ".json");
  std::string xml;
  for (const char c : Xml(samples))
    xml += c == '"' ? std::string("\\\"") : std::string(1, c);
  std::ofstream(layout) << "{\"description\": \"" << xml << "\", \"pages\": [{\"width\": " << kSide
                        << ", \"height\": " << kSide << ", \"samples\": " << samples
                        << ", \"tile\": [256, 256], \"compression\": \"zlib\", \"subifds\": 3}]}";
  if (std::system((Oracle() + "make " + p.string() + " " + layout.string()).c_str()) != 0)
    return fs::path();
  fs::remove(layout);
  return p;
}

void BM_OmeRegions(benchmark::State& state)
{
  const int samples = static_cast<int>(state.range(0));
  const int level = static_cast<int>(state.range(1));
  const fs::path path = BenchFile(samples);
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("tifffile could not make the file");
    return;
  }
  // The registry keeps the format disabled until a program enables it.
  EnableImageFormat("ome.tiff");
  std::unique_ptr<qixFileImage> slide = OpenImage(qixString(path.string()));
  std::mt19937 random(7);
  const qixPixelFormat format = samples == 1 ? qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0,
                                                                qixPixelFormat::ModelGrey}
                                             : qixPixelFormatDefault;
  qixRawBufferImage target(kRegion, kRegion, format);
  const int span = kRegion << level;
  double seconds = 0.0;
  std::int64_t regions = 0;
  for (auto _ : state) {
    const int x = static_cast<int>(random() % static_cast<unsigned>((kSide - span) >> level)) << level;
    const int y = static_cast<int>(random() % static_cast<unsigned>((kSide - span) >> level)) << level;
    const auto start = std::chrono::steady_clock::now();
    slide->ScaleFromROIToROI(target, {x, y, x + span, y + span}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, false));
    ++regions;
  }
  const std::string oracle =
      Run(Oracle() + "regions " + path.string() + " " + std::to_string(kOracleRegions) + " 7 " +
          std::to_string(kRegion) + " " + std::to_string(level));
  const double tifffile = oracle.empty() ? 0.0 : std::atof(oracle.c_str());
  const double ours = regions > 0 ? seconds / static_cast<double>(regions) : 0.0;
  state.counters["tifffile_ms_per_region"] = tifffile * 1000.0;
  state.counters["reader_ms_per_region"] = ours * 1000.0;
  state.counters["reader_over_tifffile"] = tifffile > 0.0 ? ours / tifffile : 0.0;
  state.counters["goal_ratio"] = 1.0;
}
BENCHMARK(BM_OmeRegions)->Args({1, 0})->Args({3, 0})->Args({3, 2})->Unit(benchmark::kMillisecond);

// The grey file's level-0 regions on cold handles: every pass opens the
// file afresh (not timed) and reads kColdRegions regions into its empty
// tile cache, so that every tile is decoded into new cache memory as when a
// slide has just been opened; tifffile's figure is as above (it keeps no
// decoded tiles). Goal 0.85 of tifffile's time.
constexpr int kColdRegions = 32;

void BM_OmeRegionsCold(benchmark::State& state)
{
  const fs::path path = BenchFile(1);
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("tifffile could not make the file");
    return;
  }
  EnableImageFormat("ome.tiff");
  std::mt19937 random(7);
  qixRawBufferImage target(kRegion, kRegion,
                           qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey});
  double seconds = 0.0;
  std::int64_t regions = 0;
  std::int64_t faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<qixFileImage> slide = OpenImage(qixString(path.string()));
    state.ResumeTiming();
    for (int i = 0; i < kColdRegions; ++i) {
      const int x = static_cast<int>(random() % static_cast<unsigned>(kSide - kRegion));
      const int y = static_cast<int>(random() % static_cast<unsigned>(kSide - kRegion));
      const std::int64_t faultsBefore = MinorFaults();
      const auto start = std::chrono::steady_clock::now();
      slide->ScaleFromROIToROI(target, {x, y, x + kRegion, y + kRegion}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      faults += MinorFaults() - faultsBefore;
      benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, false));
      ++regions;
    }
    state.PauseTiming();
    slide.reset();
    state.ResumeTiming();
  }
  state.counters["faults_per_region"] = regions > 0 ? static_cast<double>(faults) / static_cast<double>(regions) : 0.0;
  const std::string oracle = Run(Oracle() + "regions " + path.string() + " " + std::to_string(kOracleRegions) +
                                 " 7 " + std::to_string(kRegion) + " 0");
  const double tifffile = oracle.empty() ? 0.0 : std::atof(oracle.c_str());
  const double ours = regions > 0 ? seconds / static_cast<double>(regions) : 0.0;
  state.counters["tifffile_ms_per_region"] = tifffile * 1000.0;
  state.counters["reader_ms_per_region"] = ours * 1000.0;
  state.counters["reader_over_tifffile"] = tifffile > 0.0 ? ours / tifffile : 0.0;
  state.counters["goal_ratio"] = 0.85;
}
BENCHMARK(BM_OmeRegionsCold)->Unit(benchmark::kMillisecond);

// The grey file's level-0 regions on fresh handles with the open and the
// close timed too: every pass opens the file, reads `per` regions (the
// argument: 1 or 32) and closes it, against tifffile doing the same
// (bench/ome/fresh_handle_regions.py); a handle's whole life, divided by
// its regions. Goal 0.85 of tifffile's time.
void BM_OmeRegionsFreshHandle(benchmark::State& state)
{
  const int per = static_cast<int>(state.range(0));
  const fs::path path = BenchFile(1);
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("tifffile could not make the file");
    return;
  }
  EnableImageFormat("ome.tiff");
  std::mt19937 random(7);
  qixRawBufferImage target(kRegion, kRegion,
                           qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey});
  double seconds = 0.0;
  std::int64_t regions = 0;
  std::int64_t faults = 0;
  for (auto _ : state) {
    const std::int64_t faultsBefore = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<qixFileImage> slide = OpenImage(qixString(path.string()));
    for (int i = 0; i < per; ++i) {
      const int x = static_cast<int>(random() % static_cast<unsigned>(kSide - kRegion));
      const int y = static_cast<int>(random() % static_cast<unsigned>(kSide - kRegion));
      slide->ScaleFromROIToROI(target, {x, y, x + kRegion, y + kRegion}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
      benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, false));
    }
    slide.reset();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    faults += MinorFaults() - faultsBefore;
    regions += per;
  }
  state.counters["faults_per_region"] = regions > 0 ? static_cast<double>(faults) / static_cast<double>(regions) : 0.0;
  const int oracleHandles = std::max(1, kOracleRegions / per);
  const std::string oracle = Run(BenchScript("fresh_handle_regions.py") + path.string() + " " +
                                 std::to_string(oracleHandles) + " " + std::to_string(per) + " 7 " +
                                 std::to_string(kRegion));
  const double tifffile = oracle.empty() ? 0.0 : std::atof(oracle.c_str());
  const double ours = regions > 0 ? seconds / static_cast<double>(regions) : 0.0;
  state.counters["tifffile_ms_per_region"] = tifffile * 1000.0;
  state.counters["reader_ms_per_region"] = ours * 1000.0;
  state.counters["reader_over_tifffile"] = tifffile > 0.0 ? ours / tifffile : 0.0;
  state.counters["goal_ratio"] = 0.85;
}
BENCHMARK(BM_OmeRegionsFreshHandle)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

// Whole tiles of the grey file at level 0 on one handle, as a view at
// scale one on the file's tile grid reads them: random 256 x 256 regions
// at whole multiples of 256, against tifffile reading the same on one
// handle (its open counted once in 1000 reads). Half the level's tiles fit
// the tile cache, so most reads find it full. Goal 1.0.
void BM_OmeWholeTiles(benchmark::State& state)
{
  const fs::path path = BenchFile(1);
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("tifffile could not make the file");
    return;
  }
  EnableImageFormat("ome.tiff");
  std::unique_ptr<qixFileImage> slide = OpenImage(qixString(path.string()));
  std::mt19937 random(7);
  qixRawBufferImage target(kRegion, kRegion,
                           qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey});
  constexpr unsigned kAcross = kSide / kRegion;
  double seconds = 0.0;
  std::int64_t regions = 0;
  for (auto _ : state) {
    const int x = static_cast<int>(random() % kAcross) * kRegion;
    const int y = static_cast<int>(random() % kAcross) * kRegion;
    const auto start = std::chrono::steady_clock::now();
    slide->ScaleFromROIToROI(target, {x, y, x + kRegion, y + kRegion}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, false));
    ++regions;
  }
  const std::string oracle = Run(BenchScript("fresh_handle_regions.py") + path.string() + " 1 1000 7 " +
                                 std::to_string(kRegion) + " grid");
  const double tifffile = oracle.empty() ? 0.0 : std::atof(oracle.c_str());
  const double ours = regions > 0 ? seconds / static_cast<double>(regions) : 0.0;
  state.counters["tifffile_ms_per_region"] = tifffile * 1000.0;
  state.counters["reader_ms_per_region"] = ours * 1000.0;
  state.counters["reader_over_tifffile"] = tifffile > 0.0 ? ours / tifffile : 0.0;
  state.counters["goal_ratio"] = 1.0;
}
BENCHMARK(BM_OmeWholeTiles)->Unit(benchmark::kMillisecond);

// Regions of the file at level 0 through the format registry, against
// tifffile's reads of regions of the same size; the counters as above.
void ReadRegions(benchmark::State& state, const fs::path& path, int samples, int side, int level, double goal)
{
  EnableImageFormat("ome.tiff");
  std::unique_ptr<qixFileImage> slide = OpenImage(qixString(path.string()));
  std::mt19937 random(7);
  const qixPixelFormat format = samples == 1 ? qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0,
                                                                qixPixelFormat::ModelGrey}
                                             : qixPixelFormatDefault;
  qixRawBufferImage target(kRegion, kRegion, format);
  const int span = kRegion << level;
  double seconds = 0.0;
  std::int64_t regions = 0;
  for (auto _ : state) {
    const int x = static_cast<int>(random() % static_cast<unsigned>((side - span) >> level)) << level;
    const int y = static_cast<int>(random() % static_cast<unsigned>((side - span) >> level)) << level;
    const auto start = std::chrono::steady_clock::now();
    slide->ScaleFromROIToROI(target, {x, y, x + span, y + span}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, false));
    ++regions;
  }
  const std::string oracle =
      Run(Oracle() + "regions " + path.string() + " " + std::to_string(kOracleRegions) + " 7 " +
          std::to_string(kRegion) + " " + std::to_string(level));
  const double tifffile = oracle.empty() ? 0.0 : std::atof(oracle.c_str());
  const double ours = regions > 0 ? seconds / static_cast<double>(regions) : 0.0;
  state.counters["tifffile_ms_per_region"] = tifffile * 1000.0;
  state.counters["reader_ms_per_region"] = ours * 1000.0;
  state.counters["reader_over_tifffile"] = tifffile > 0.0 ? ours / tifffile : 0.0;
  state.counters["goal_ratio"] = goal;
}

void BM_OmeTexturedRegions(benchmark::State& state)
{
  constexpr int kTexturedSide = 16384;
  const fs::path path = fs::temp_directory_path() / "qix-ome-textured-16384.ome.tif";
  if (!fs::exists(path)) {
    const fs::path partial = fs::temp_directory_path() / "qix-ome-textured-16384.partial.ome.tif";
    if (std::system((BenchScript("make_textured_ome.py") + partial.string() + " " + std::to_string(kTexturedSide))
                        .c_str()) != 0) {
      state.SkipWithError("tifffile could not make the textured file");
      return;
    }
    fs::rename(partial, path);
  }
  ReadRegions(state, path, 3, kTexturedSide, 0, 0.85);
}
BENCHMARK(BM_OmeTexturedRegions)->Unit(benchmark::kMillisecond);

// The same regions through the generic TIFF reader: what the OME-TIFF
// layers add to the TIFF core.
void BM_TiffRegions(benchmark::State& state)
{
  const fs::path path = BenchFile(1);
  if (path.empty() || !fs::exists(path)) {
    state.SkipWithError("tifffile could not make the file");
    return;
  }
  qixTiffImage slide(std::make_unique<qixLocalFile>(qixFilename(path.string())), true);
  std::mt19937 random(7);
  qixRawBufferImage target(kRegion, kRegion, qixPixelFormat{8, 1, qixPixelFormat::PackingBytes, 0,
                                                            qixPixelFormat::ModelGrey});
  for (auto _ : state) {
    const int x = static_cast<int>(random() % static_cast<unsigned>(kSide - kRegion));
    const int y = static_cast<int>(random() % static_cast<unsigned>(kSide - kRegion));
    slide.ScaleFromROIToROI(target, {x, y, x + kRegion, y + kRegion}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
    benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, false));
  }
}
BENCHMARK(BM_TiffRegions)->Unit(benchmark::kMillisecond);

}  // namespace
