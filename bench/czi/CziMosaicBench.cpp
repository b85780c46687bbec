// Random 512 x 512 regions of a CZI mosaic of 4 x 4 JPEG XR sub-blocks
// (the brightfield tile of the sample folder, repeated), read through the
// reader at full resolution; in the same run, jxrlib (our JPEG XR image)
// decodes the sub-blocks each region touches, whole, and the counter
// "reader_over_decode" gives the ratio of the two times: what the mosaic,
// scene mask and sub-block layers add to the decoding itself.
//
// The tile is read from QIX_TESTDATA (or ../shared/testdata beside the
// source root); the benchmark reports an error without it.
#include <benchmark/benchmark.h>

#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "files/qixFile.h"
#include "formats/czi/qixCziImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/czi/CziTestWriter.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
constexpr int kGrid = 4;
constexpr int kRegion = 512;

fs::path TilePath()
{
  const char* root = std::getenv("QIX_TESTDATA");
  const fs::path base = root && *root ? fs::path(root) : fs::path(QIX_SOURCE_DIR) / ".." / "shared" / "testdata";
  return base / "jxr" / "czi-tiles" / "BF-1scene-nozstack-compression85pct.jxr";
}

void BM_CziJpegXrMosaicRegions(benchmark::State& state)
{
  const fs::path tilePath = TilePath();
  if (!fs::exists(tilePath)) {
    state.SkipWithError("sample JPEG XR tile absent");
    return;
  }
  std::ifstream in(tilePath, std::ios::binary);
  const czitest::Bytes tile((std::istreambuf_iterator<char>(in)), {});
  const qixSize size =
      qixJpegXrFileImage(std::make_unique<qixLocalFile>(qixFilename(tilePath.string())), {0, 0}).GetRawPixelDimensions();

  czitest::File file;
  for (int j = 0; j < kGrid; ++j) {
    for (int i = 0; i < kGrid; ++i) {
      czitest::SubBlock block;
      block.pixelType = 3;
      block.compression = 4;
      block.dims = {{'X', i * size.width, size.width, size.width},
                    {'Y', j * size.height, size.height, size.height},
                    {'C', 0, 1, 1},
                    {'M', j * kGrid + i, 1, 1}};
      block.data = tile;
      file.blocks.push_back(block);
    }
  }
  const fs::path path = fs::temp_directory_path() / "qix-czi-mosaic-bench.czi";
  czitest::Save(path, czitest::Write(file));
  std::unique_ptr<qixFileImage> slide = OpenImage(qixString(path.string()));
  const qixSize full = slide->GetRawPixelDimensions();

  std::mt19937 random(42);
  qixRawBufferImage target(kRegion, kRegion, qixPixelFormatDefault);
  double readerSeconds = 0.0;
  double decodeSeconds = 0.0;
  for (auto _ : state) {
    const int x = static_cast<int>(random() % static_cast<unsigned>(full.width - kRegion));
    const int y = static_cast<int>(random() % static_cast<unsigned>(full.height - kRegion));
    const auto start = std::chrono::steady_clock::now();
    slide->ScaleFromROIToROI(target, {x, y, x + kRegion, y + kRegion}, {0, 0, kRegion, kRegion}, qixEmptyOptions);
    readerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    state.PauseTiming();
    const auto decodeStart = std::chrono::steady_clock::now();
    for (int j = y / size.height; j <= (y + kRegion - 1) / size.height; ++j) {
      for (int i = x / size.width; i <= (x + kRegion - 1) / size.width; ++i) {
        qixJpegXrFileImage decoder(std::make_unique<qixLocalFile>(qixFilename(tilePath.string())), size);
        qixRawBufferImage whole(size, qixPixelFormatDefault);
        decoder.ConvertTo(whole, qixEmptyOptions);
        benchmark::DoNotOptimize(whole.GetPixelAddress({0, 0}, false));
      }
    }
    decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - decodeStart).count();
    state.ResumeTiming();
  }
  state.counters["reader_over_decode"] = decodeSeconds > 0.0 ? readerSeconds / decodeSeconds : 0.0;
  fs::remove(path);
}
BENCHMARK(BM_CziJpegXrMosaicRegions)->Unit(benchmark::kMillisecond);

}  // namespace
