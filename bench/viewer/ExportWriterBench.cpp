// Writing a 20000 x 20000 export (the exporter's grid: 11 x 17 tiles of
// 1824 x 1184, a padded 20064 x 20128 picture) from tiles in memory,
// through each tiled image builder as the export job feeds it (never more
// than the builder's four tiles waiting), beside vips saving the same
// pixels as TIFF and JPEG (quality 80, the builder's) from an uncompressed
// vips file. The files go to a folder in the build tree and are deleted
// after each run; the vips rows skip when vips is not installed.
//
// Run in the bench preset: viewer_export_writer_bench.
#include "foundation/qixThread.h"
#include "image/qixRawBufferImage.h"
#include "viewer/export/qixTiledImageBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kAcross = 11, kDown = 17, kTileWidth = 1824, kTileHeight = 1184;
constexpr std::int32_t kWidth = kAcross * kTileWidth, kHeight = kDown * kTileHeight;

fs::path Folder()
{
  const fs::path folder = fs::path(QIX_BENCH_OUTPUT_DIR) / "exportbench";
  fs::create_directories(folder);
  return folder;
}

// The picture's pixel at (x, y): smooth colour ramps with a little texture,
// so the encoders meet neither a flat nor a random picture.
void Pixel(std::int32_t x, std::int32_t y, std::uint8_t* rgb)
{
  const std::uint32_t texture = (static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u) >> 28;
  rgb[0] = static_cast<std::uint8_t>((x * 255 / kWidth + texture) & 0xFF);
  rgb[1] = static_cast<std::uint8_t>((y * 255 / kHeight + texture) & 0xFF);
  rgb[2] = static_cast<std::uint8_t>(((x + y) / 97 + texture) & 0xFF);
}

// The tiles of one row of the grid (every row holds the same rows of
// pixels shifted, which is all the writers see).
const std::vector<std::unique_ptr<qixRawBufferImage>>& RowTiles()
{
  static std::vector<std::unique_ptr<qixRawBufferImage>> tiles = [] {
    std::vector<std::unique_ptr<qixRawBufferImage>> made;
    for (std::int32_t c = 0; c < kAcross; ++c) {
      auto tile = std::make_unique<qixRawBufferImage>(kTileWidth, kTileHeight, qixPixelFormatRGB8);
      for (std::int32_t y = 0; y < kTileHeight; ++y)
        for (std::int32_t x = 0; x < kTileWidth; ++x)
          Pixel(c * kTileWidth + x, y, tile->GetPixelAddress({x, y}, true));
      made.push_back(std::move(tile));
    }
    return made;
  }();
  return tiles;
}

std::unique_ptr<qixRawBufferImage> Copy(qixRawBufferImage& tile)
{
  auto copy = std::make_unique<qixRawBufferImage>(kTileWidth, kTileHeight, qixPixelFormatRGB8);
  std::memcpy(copy->GetPixelAddress({0, 0}, true), tile.GetPixelAddress({0, 0}, true),
              static_cast<std::size_t>(kTileWidth) * kTileHeight * 3);
  return copy;
}

void BM_TiledBuilder(benchmark::State& state, const char* extension)
{
  const auto& row = RowTiles();
  const fs::path file = Folder() / (std::string("builder.") + extension);
  for (auto _ : state) {
    std::unique_ptr<qixTiledImageBuilder> builder = MakeTiledImageBuilder(file.string(), nullptr);
    builder->filename = qixFilename(file.string());
    builder->tilesAcross = kAcross;
    builder->tilesDown = kDown;
    builder->tileWidth = kTileWidth;
    builder->tileHeight = kTileHeight;
    builder->Start();
    for (std::int32_t r = 0; r < kDown && !builder->HasFailed(); ++r)
      for (std::int32_t c = 0; c < kAcross; ++c) {
        while (builder->IsQueueFull() && !builder->HasFailed()) SleepMs(1);
        builder->Queue(Copy(*row[static_cast<std::size_t>(c)]));
      }
    while (builder->IsWriterRunning()) SleepMs(1);
    if (builder->HasFailed()) state.SkipWithError(builder->GetErrorText().c_str());
    builder.reset();
    state.PauseTiming();
    state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    fs::remove(file);
    state.ResumeTiming();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// The same pixels as an uncompressed vips file (a 64-byte header, then the
// pixels row by row), made once.
fs::path VipsSource()
{
  const fs::path source = Folder() / "source.v";
  if (fs::exists(source) && fs::file_size(source) == 64u + 3ull * kWidth * kHeight) return source;
  const fs::path raw = Folder() / "source.raw";
  {
    std::ofstream out(raw, std::ios::binary);
    const auto& row = RowTiles();
    std::vector<char> line(static_cast<std::size_t>(kWidth) * 3);
    for (std::int32_t r = 0; r < kDown; ++r)
      for (std::int32_t y = 0; y < kTileHeight; ++y) {
        for (std::int32_t c = 0; c < kAcross; ++c)
          std::memcpy(line.data() + static_cast<std::size_t>(c) * kTileWidth * 3,
                      row[static_cast<std::size_t>(c)]->GetPixelAddress({0, y}, true),
                      static_cast<std::size_t>(kTileWidth) * 3);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
      }
  }
  const std::string command = "vips rawload '" + raw.string() + "' '" + source.string() + "' " +
                              std::to_string(kWidth) + " " + std::to_string(kHeight) + " 3 > /dev/null 2>&1";
  const int result = std::system(command.c_str());
  fs::remove(raw);
  return result == 0 ? source : fs::path();
}

void BM_Vips(benchmark::State& state, const char* target)
{
  if (std::system("command -v vips > /dev/null 2>&1") != 0) {
    state.SkipWithError("vips is not installed");
    return;
  }
  const fs::path source = VipsSource();
  if (source.empty()) {
    state.SkipWithError("vips did not make the source picture");
    return;
  }
  const fs::path file = Folder() / target;
  const std::string command = "vips copy '" + source.string() + "' '" + file.string() + "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("vips copy failed");
    state.PauseTiming();
    std::error_code ignored;
    state.counters["MB"] = static_cast<double>(fs::file_size(fs::path(file.string().substr(0, file.string().find('['))),
                                                             ignored)) / 1e6;
    fs::remove(fs::path(file.string().substr(0, file.string().find('['))), ignored);
    state.ResumeTiming();
  }
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_TiledBuilder, bmp, "bmp")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_TiledBuilder, tiff, "tif")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_TiledBuilder, jpeg, "jpg")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_TiledBuilder, png, "png")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Vips, tiff, "vips.tif")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Vips, jpeg, "vips.jpg[Q=80]")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
