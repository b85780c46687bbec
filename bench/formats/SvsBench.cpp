// SVS slides of 256 x 256 JPEG tiles at quality 85, 4:2:0, with a
// thumbnail, a label and a macro, written once per run into the temporary
// folder: one of 40000 x 30000 pixels with two reduced levels four times
// apart (for the regions), and three of one recipe for the open - 25000 x
// 20000, 50000 x 40000 and 100000 x 80000, the same tiles repeated, each
// level half the one before until its longer side is at most 1024 (the
// largest 163,534 tiles in eight levels):
//   - SvsOpen: opening one of the three (argument: the width) and closing
//     it again without reading a pixel, against libopenslide's
//     openslide_open and openslide_close on the same file in the same
//     iterations (counters ours_ms and openslide_ms, over_openslide their
//     ratio, beside its goal goal_ratio 1.0). The larger two also open the
//     smallest in the same iterations (smallest_ms) and print their time
//     over it (over_smallest) beside its goal size_goal 1.5: an open costs
//     the same whatever the slide's size. Run with
//     --benchmark_repetitions=5 for medians;
//   - SvsRegion: a 1024 x 1024 view of level 0 read 1:1 (arg 0), a
//     1536 x 1536 level-0 area drawn into 1024 x 1024 (arg 1, a view between
//     two levels, decoded at full scale) and a 2048 x 2048 one (arg 2, zoom
//     1/2 between levels four times apart, decoded at 1/2); the scaled
//     ones also time the exact-level read of the same place (counter
//     exact_level_ms) and print their time over it (over_exact_level),
//     beside its goal for the view between two levels (goal_ratio 2.0).
// Tiles are a few distinct textured pictures repeated over the grid, so
// the file stays small while every tile is a real JPEG to decode.
#include "codecs/qixJpegBufferImage.h"
#include "files/qixFile.h"
#include "formats/svs/qixSvsImage.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>

#ifdef QIX_HAVE_OPENSLIDE
#include <openslide/openslide.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes EncodeTile(int width, int height, int seed, int sampling)
{
  qixRawBufferImage source({width, height}, {8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB});
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = source.GetPixelAddress({0, y}, true);
    for (int x = 0; x < width; ++x, p += 3) {
      const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
                         (static_cast<unsigned>(seed) * 83492791u);
      p[0] = static_cast<std::uint8_t>(150 + ((x + seed * 17) % 64) + (h >> 28));
      p[1] = static_cast<std::uint8_t>(90 + ((y * 3 + seed) % 80) + ((h >> 20) & 15));
      p[2] = static_cast<std::uint8_t>(170 + (((x ^ y) + seed) % 50) + ((h >> 12) & 15));
    }
  }
  qixJpegBufferImage jpeg;
  jpeg.SetQuality(85);
  jpeg.SetSamplingCode(sampling);
  jpeg.CopyFromImage(source, {0, 0, width, height}, qixEmptyOptions);
  const qixBuffer& buffer = jpeg.GetBuffer();
  return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// A little-endian classic TIFF written directory by directory.
class TiffWriter {
 public:
  struct Entry {
    std::uint16_t tag, type;
    std::vector<std::uint32_t> values;  // SHORT or LONG values
    std::string text;                   // ASCII when not empty
  };

  std::uint32_t AddData(const Bytes& data)
  {
    const auto offset = static_cast<std::uint32_t>(m_file.size());
    m_file.insert(m_file.end(), data.begin(), data.end());
    if (m_file.size() % 2)
      m_file.push_back(0);
    return offset;
  }

  void AddDirectory(std::vector<Entry> entries)
  {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Out-of-line values first, then the directory.
    std::vector<std::uint32_t> places(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Bytes bytes = Encode(entries[i]);
      if (bytes.size() > 4)
        places[i] = AddData(bytes);
    }
    const auto at = static_cast<std::uint32_t>(m_file.size());
    Patch(m_nextLink, at);
    Put16(static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Bytes bytes = Encode(entries[i]);
      Put16(entries[i].tag);
      Put16(entries[i].type);
      Put32(static_cast<std::uint32_t>(entries[i].text.empty() ? entries[i].values.size() : bytes.size()));
      if (bytes.size() > 4) {
        Put32(places[i]);
      } else {
        Bytes inline4 = bytes;
        inline4.resize(4, 0);
        m_file.insert(m_file.end(), inline4.begin(), inline4.end());
      }
    }
    m_nextLink = m_file.size();
    Put32(0);
  }

  const Bytes& GetBytes() const { return m_file; }

 private:
  static Bytes Encode(const Entry& e)
  {
    Bytes out;
    if (!e.text.empty()) {
      out.assign(e.text.begin(), e.text.end());
      out.push_back(0);
      return out;
    }
    for (const std::uint32_t v : e.values) {
      if (e.type == 3) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
      } else {
        for (int k = 0; k < 4; ++k)
          out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
      }
    }
    return out;
  }
  void Put16(std::uint16_t v)
  {
    m_file.push_back(static_cast<std::uint8_t>(v));
    m_file.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void Put32(std::uint32_t v)
  {
    for (int k = 0; k < 4; ++k)
      m_file.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  void Patch(std::size_t at, std::uint32_t v)
  {
    for (int k = 0; k < 4; ++k)
      m_file[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
  }

  Bytes m_file{'I', 'I', 42, 0, 0, 0, 0, 0};
  std::size_t m_nextLink = 4;
};

using Entry = TiffWriter::Entry;

std::vector<Entry> Basics(int width, int height, const std::string& description)
{
  return {{256, 4, {static_cast<std::uint32_t>(width)}, {}},
          {257, 4, {static_cast<std::uint32_t>(height)}, {}},
          {258, 3, {8, 8, 8}, {}},
          {259, 3, {7}, {}},
          {262, 3, {6}, {}},
          {270, 2, {}, description},
          {277, 3, {3}, {}},
          {284, 3, {1}, {}}};
}

void AddTiledLevel(TiffWriter& tiff, int width, int height, const std::vector<std::uint32_t>& tileOffsets,
                   const std::vector<std::uint32_t>& tileCounts, const std::string& description)
{
  const int across = (width + 255) / 256;
  const int down = (height + 255) / 256;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> counts;
  for (int i = 0; i < across * down; ++i) {
    const std::size_t k = static_cast<std::size_t>((i * 7 + i / across) % static_cast<int>(tileOffsets.size()));
    offsets.push_back(tileOffsets[k]);
    counts.push_back(tileCounts[k]);
  }
  std::vector<Entry> entries = Basics(width, height, description);
  entries.push_back({322, 3, {256}, {}});
  entries.push_back({323, 3, {256}, {}});
  entries.push_back({324, 4, offsets, {}});
  entries.push_back({325, 4, counts, {}});
  tiff.AddDirectory(entries);
}

void AddStripped(TiffWriter& tiff, int width, int height, const std::string& description, int seed)
{
  const Bytes stream = EncodeTile(width, height, seed, 1);
  const std::uint32_t offset = tiff.AddData(stream);
  std::vector<Entry> entries = Basics(width, height, description);
  entries.push_back({273, 4, {offset}, {}});
  entries.push_back({278, 4, {static_cast<std::uint32_t>(height)}, {}});
  entries.push_back({279, 4, {static_cast<std::uint32_t>(stream.size())}, {}});
  tiff.AddDirectory(entries);
}

// The 24 distinct tiles of every slide, written at the file's start.
void AddTiles(TiffWriter& tiff, std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& counts)
{
  for (int seed = 0; seed < 24; ++seed) {
    const Bytes tile = EncodeTile(256, 256, seed, 1);
    offsets.push_back(tiff.AddData(tile));
    counts.push_back(static_cast<std::uint32_t>(tile.size()));
  }
}

std::string Write(const TiffWriter& tiff, const std::string& name)
{
  const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(tiff.GetBytes().data()), static_cast<std::streamsize>(tiff.GetBytes().size()));
  return file.string();
}

// The slide of the regions: 40000 x 30000 with two reduced levels four
// times apart.
std::string WriteRegionSlide()
{
  const int width = 40000;
  const int height = 30000;
  TiffWriter tiff;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> counts;
  AddTiles(tiff, offsets, counts);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string head = "Aperio Image Library v12.0.15 \n" + size + " [0,0 " + size + "] (256x256) JPEG/RGB Q=85";
  AddTiledLevel(tiff, width, height, offsets, counts,
                head + "|AppMag = 40|StripeWidth = 2040|ScanScope ID = SS1234|MPP = 0.2500");
  AddStripped(tiff, 1024, 768, head + " -> 1024x768 - |AppMag = 40|MPP = 0.2500", 3);
  for (int level = 1; level <= 2; ++level) {
    const int factor = 1 << (2 * level);
    const int w = (width + factor - 1) / factor;
    const int h = (height + factor - 1) / factor;
    AddTiledLevel(tiff, w, h, offsets, counts,
                  head + " -> " + std::to_string(w) + "x" + std::to_string(h) + " - |AppMag = 40|MPP = 0.2500");
  }
  AddStripped(tiff, 600, 580, "Aperio Image Library v12.0.15\nlabel 600x580", 5);
  AddStripped(tiff, 1500, 580, "Aperio Image Library v12.0.15\nmacro 1500x580", 7);
  return Write(tiff, "qix-svs-bench-" + size + ".svs");
}

// A slide of the open's recipe: levels halving until the longer side is at
// most 1024.
std::string WriteOpenSlide(int width, int height)
{
  TiffWriter tiff;
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> counts;
  AddTiles(tiff, offsets, counts);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string head = "Aperio Image Library v12.0.15 \n" + size + " [0,0 " + size + "] (256x256) JPEG/RGB Q=85";
  AddTiledLevel(tiff, width, height, offsets, counts,
                head + "|AppMag = 40|StripeWidth = 2040|ScanScope ID = SS1234|MPP = 0.2500");
  AddStripped(tiff, 1024, 768, head + " -> 1024x768 - |AppMag = 40|MPP = 0.2500", 3);
  for (int factor = 2; std::max(width, height) / (factor / 2) > 1024; factor *= 2) {
    const int w = (width + factor - 1) / factor;
    const int h = (height + factor - 1) / factor;
    AddTiledLevel(tiff, w, h, offsets, counts,
                  head + " -> " + std::to_string(w) + "x" + std::to_string(h) + " - |AppMag = 40|MPP = 0.2500");
  }
  AddStripped(tiff, 600, 580, "Aperio Image Library v12.0.15\nlabel 600x580", 5);
  AddStripped(tiff, 1500, 580, "Aperio Image Library v12.0.15\nmacro 1500x580", 7);
  return Write(tiff, "qix-svs-bench-open-" + size + ".svs");
}

const std::string& SlidePath()
{
  static const std::string path = WriteRegionSlide();
  return path;
}

// The open's slides by width: 25000, 50000 or 100000.
const std::string& OpenSlidePath(std::int64_t width)
{
  static const std::string small = WriteOpenSlide(25000, 20000);
  static const std::string middle = WriteOpenSlide(50000, 40000);
  static const std::string large = WriteOpenSlide(100000, 80000);
  return width >= 100000 ? large : width >= 50000 ? middle : small;
}

double TimeOurOpen(const std::string& path)
{
  const auto begin = std::chrono::steady_clock::now();
  {
    qixSvsImage slide(std::make_unique<qixLocalFile>(qixFilename(path)));
    benchmark::DoNotOptimize(slide.GetPixelWidth());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void SvsOpen(benchmark::State& state)
{
  const std::string& path = OpenSlidePath(state.range(0));
  const std::string& smallest = OpenSlidePath(0);
  const bool compare = path != smallest;
  double ours = 0.0;
  double theirs = 0.0;
  double small = 0.0;
  int runs = 0;
  int theirRuns = 0;
  for (auto _ : state) {
    ours += TimeOurOpen(path);
    ++runs;
    if (compare) {
      state.PauseTiming();
      small += TimeOurOpen(smallest);
      state.ResumeTiming();
    }
#ifdef QIX_HAVE_OPENSLIDE
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    openslide_t* other = openslide_open(path.c_str());
    if (other == nullptr || openslide_get_error(other) != nullptr) {
      state.SkipWithError("OpenSlide cannot open the slide");
      if (other)
        openslide_close(other);
      break;
    }
    openslide_close(other);
    theirs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++theirRuns;
    state.ResumeTiming();
#endif
  }
  if (runs > 0)
    state.counters["ours_ms"] = ours / runs * 1000.0;
  if (runs > 0 && compare) {
    state.counters["smallest_ms"] = small / runs * 1000.0;
    state.counters["over_smallest"] = ours / small;
    state.counters["size_goal"] = 1.5;
  }
  if (theirRuns > 0) {
    state.counters["openslide_ms"] = theirs / theirRuns * 1000.0;
    state.counters["over_openslide"] = (ours / runs) / (theirs / theirRuns);
    state.counters["goal_ratio"] = 1.0;
  }
}

void SvsRegion(benchmark::State& state)
{
  qixSvsImage slide(std::make_unique<qixLocalFile>(qixFilename(SlidePath())));
  const int side = state.range(0) == 2 ? 2048 : state.range(0) == 1 ? 1536 : 1024;
  qixRawBufferImage view(1024, 1024, qixPixelFormatDefault);
  int k = 0;
  double ours = 0.0;
  double exact = 0.0;
  int exactRuns = 0;
  for (auto _ : state) {
    // Walk over the slide so that no read repeats the one before.
    const int x = 4096 + (k % 8) * 2048;
    const int y = 4096 + (k / 8 % 8) * 2048;
    ++k;
    const auto begin = std::chrono::steady_clock::now();
    slide.ScaleFromROIToROI(view, {x, y, x + side, y + side}, view.GetBounds(), qixEmptyOptions);
    benchmark::DoNotOptimize(view.GetBuffer().GetData());
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (side != 1024) {
      // The exact-level read of the same place in the same iterations, for
      // the ratio.
      state.PauseTiming();
      const auto start = std::chrono::steady_clock::now();
      slide.ScaleFromROIToROI(view, {x, y, x + 1024, y + 1024}, view.GetBounds(), qixEmptyOptions);
      benchmark::DoNotOptimize(view.GetBuffer().GetData());
      exact += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++exactRuns;
      state.ResumeTiming();
    }
  }
  if (exactRuns > 0) {
    // Ours over the exact-level read; a view between two levels has the
    // goal 2.0.
    state.counters["exact_level_ms"] = exact / exactRuns * 1000.0;
    state.counters["over_exact_level"] = ours / exact;
    if (side == 1536)
      state.counters["goal_ratio"] = 2.0;
  }
}

}  // namespace

BENCHMARK(SvsOpen)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SvsRegion)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
