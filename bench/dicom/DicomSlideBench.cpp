// The gcp-wsi2dcm-cmu1-small-region series (12 files): opening it from one
// file, and random 512 x 512 regions of its level 0 drawn 1:1 against
// libjpeg-turbo decoding the frames each region touches (their bytes held
// in memory), in the same iterations. Prints both times and their ratio
// (ours / theirs). Debian's OpenSlide does not read DICOM, so it is no
// baseline here. The samples come from QIX_TESTDATA, else
// ../shared/testdata beside the source tree; a missing sample skips. Also
// one region of the JPEG 2000 sample read twice, with and without the
// slide's cache of decoded frames.
#include "formats/dicom/qixDicomFileImage.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

std::filesystem::path Level0()
{
  const char* env = std::getenv("QIX_TESTDATA");
  return std::filesystem::path(env != nullptr && *env != '\0' ? env : QIX_BENCH_TESTDATA) /
         "dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm";
}

std::unique_ptr<qixFileImage> Open(const std::filesystem::path& path)
{
  return CreateDicomFileImage(std::make_unique<qixLocalFile>(qixFilename(path.string())), qixEmptyOptions);
}

void BM_OpenSeries(benchmark::State& state)
{
  const auto path = Level0();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("sample file absent");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(Open(path));
}

void BM_Regions512(benchmark::State& state)
{
  const auto path = Level0();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("sample file absent");
    return;
  }
  auto slide = Open(path);
  qixDicomDataSet set(path.string(), true);
  const qixSize frame = set.GetFrameSize();
  const qixSize matrix = set.GetTotalPixelMatrixSize();
  const int across = (matrix.width + frame.width - 1) / frame.width;
  std::vector<qixBuffer> frames;
  for (int k = 1; k <= set.GetNumberOfFrames(); ++k)
    frames.push_back(set.ReadFrameBytes(k));
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(frame.width) * frame.height * 3);
  tjhandle tj = tjInitDecompress();
  std::mt19937 random(11);
  std::uniform_int_distribution<int> xs(0, matrix.width - 512);
  std::uniform_int_distribution<int> ys(0, matrix.height - 512);
  const qixPixelFormat bgr{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0.0;
  double theirSeconds = 0.0;
  for (auto _ : state) {
    const int x = xs(random);
    const int y = ys(random);
    const auto t0 = Clock::now();
    qixRawBufferImage region(512, 512, bgr);
    slide->ScaleFromROIToROI(region, {x, y, x + 512, y + 512}, {0, 0, 512, 512}, qixEmptyOptions);
    const auto t1 = Clock::now();
    for (int r = y / frame.height; r <= (y + 511) / frame.height; ++r) {
      for (int c = x / frame.width; c <= (x + 511) / frame.width; ++c) {
        const qixBuffer& bytes = frames.at(static_cast<std::size_t>(r * across + c));
        if (tjDecompress2(tj, bytes.GetData(), bytes.GetSize(), scratch.data(), frame.width, 0, frame.height,
                          TJPF_BGR, TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) != 0)
          throw std::runtime_error(tjGetErrorStr2(tj));
      }
    }
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    oursSeconds += mine;
    theirSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
    benchmark::DoNotOptimize(scratch.data());
  }
  tjDestroy(tj);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursSeconds / n * 1e3;
  state.counters["turbo_ms"] = theirSeconds / n * 1e3;
  state.counters["ratio"] = oursSeconds / theirSeconds;
}

// The same 512 x 512 region of the JPEG 2000 sample (957 x 715, frames of
// 256 x 256) read twice: the time of the second read, with the slide's
// cache of decoded frames (1) and without it (0, every frame decoded again,
// as before frames were kept).
void BM_Jpeg2000RegionReadTwice(benchmark::State& state)
{
  const char* env = std::getenv("QIX_TESTDATA");
  const auto path = std::filesystem::path(env != nullptr && *env != '\0' ? env : QIX_BENCH_TESTDATA) /
                    "dicom/gcp-wsi2dcm-tests/jpeg2000.dcm";
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("sample file absent");
    return;
  }
  const bool cached = state.range(0) != 0;
  const qixPixelFormat bgr{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto slide = Open(path);
    auto& dicom = dynamic_cast<qixDicomFileImage&>(*slide);
    if (!cached)
      dicom.GetSeries().GetFrameCache()->SetDecodedCapacity(0);
    qixRawBufferImage region(512, 512, bgr);
    slide->ScaleFromROIToROI(region, {200, 100, 712, 612}, {0, 0, 512, 512}, qixEmptyOptions);
    const auto t0 = Clock::now();
    slide->ScaleFromROIToROI(region, {200, 100, 712, 612}, {0, 0, 512, 512}, qixEmptyOptions);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(region.GetPixelAddress({0, 0}, true));
  }
}

}  // namespace

BENCHMARK(BM_OpenSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Regions512)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Jpeg2000RegionReadTwice)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);
