// The cost of one JPEG XR tile: each CZI tile of the sample folder opened
// and decoded whole through our JPEG XR image, whose decoding runs in the
// decoder process (the stream goes over a socket and the pixels come back).
// "InfoRoundTrip" is the fixed cost of one request with a tiny reply: what
// the separate process adds to every tile beside the decoding itself.
//
// The tiles are read from QIX_TESTDATA (or ../shared/testdata beside the
// source root); the benchmark reports an error without them.
#include <benchmark/benchmark.h>

#include "codecs/jpegxr/qixJpegXrFileImage.h"
#include "codecs/jpegxr/qixJxrDecoderProcess.h"
#include "files/qixFile.h"
#include "image/qixRawBufferImage.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kTiles[] = {
    "BF-1scene-nozstack-compression85pct.jxr",
    "BF-1scene-nozstack-compressionlossless.jxr",
    "FL_1channel_noZ_compression85pct.jxr",
};

fs::path TilePath(const char* name)
{
  const char* root = std::getenv("QIX_TESTDATA");
  const fs::path base = root && *root ? fs::path(root) : fs::path(QIX_SOURCE_DIR) / ".." / "shared" / "testdata";
  return base / "jxr" / "czi-tiles" / name;
}

// Open and decode the whole tile, as a tile loader does for a CZI sub-block.
void BM_JpegXrTileThroughProcess(benchmark::State& state)
{
  const fs::path path = TilePath(kTiles[state.range(0)]);
  if (!fs::exists(path)) {
    state.SkipWithError("sample JPEG XR tile absent");
    return;
  }
  std::int64_t pixels = 0;
  for (auto _ : state) {
    qixJpegXrFileImage image(std::make_unique<qixLocalFile>(qixFilename(path.string())), {0, 0});
    const qixSize size = image.GetRawPixelDimensions();
    qixRawBufferImage out(size, image.GetPixelFormat());
    image.ConvertTo(out, qixEmptyOptions);
    benchmark::DoNotOptimize(out.GetPixelAddress({0, 0}, false));
    pixels += static_cast<std::int64_t>(size.width) * size.height;
  }
  state.SetLabel(kTiles[state.range(0)]);
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JpegXrTileThroughProcess)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One request of each kind straight to the process: the fixed cost of a
// round trip with a tiny reply (the stream's header only).
void BM_JpegXrInfoRoundTrip(benchmark::State& state)
{
  const fs::path path = TilePath(kTiles[0]);
  if (!fs::exists(path)) {
    state.SkipWithError("sample JPEG XR tile absent");
    return;
  }
  qixLocalFile file{qixFilename(path.string())};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fs::file_size(path)));
  qixFileAccessor accessor = file.OpenRead();
  accessor.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  qixJxrProtocol::Request request;
  request.operation = qixJxrProtocol::OperationInfo;
  qixJxrDecoderProcess::Result result;
  qixString failure;
  for (auto _ : state) {
    if (!qixJxrDecoderProcess::Run(request, bytes, result, failure)) {
      state.SkipWithError(failure.c_str());
      return;
    }
  }
}
BENCHMARK(BM_JpegXrInfoRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
