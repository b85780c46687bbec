// Thumbnails of 256 x 256 from the real samples, as a host asks for them
// (Load, GetLocation, Extract, the bitmap freed): time per file. For the
// SVS, OpenSlide's get_thumbnail at the same size is timed in its own
// process (python3-openslide) and the ratio, ours / OpenSlide's, is printed
// as the counter "ratio". The samples come from QIX_TESTDATA, else
// ../shared/testdata beside the source tree; a missing sample skips.
#include "platform/com/Bitmap.h"
#include "platform/com/ComObject.h"
#include "shellex/qixExtractor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path SamplePath(const char* rel)
{
  const char* env = std::getenv("QIX_TESTDATA");
  return std::filesystem::path(env != nullptr && *env != '\0' ? env : QIX_BENCH_TESTDATA) / rel;
}

// Seconds per get_thumbnail((256, 256)) of OpenSlide, opening included,
// over ten calls; 0 when it cannot be measured.
double OpenSlideSeconds(const std::filesystem::path& slide)
{
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time, openslide\n"
      "t = time.perf_counter()\n"
      "for i in range(10):\n"
      "    openslide.OpenSlide(sys.argv[1]).get_thumbnail((256, 256))\n"
      "print((time.perf_counter() - t) / 10)\" '" + slide.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return 0.0;
  double seconds = 0.0;
  if (std::fscanf(pipe, "%lf", &seconds) != 1)
    seconds = 0.0;
  pclose(pipe);
  return seconds;
}

// Seconds per thumbnail over the state's iterations.
double Thumbnail(benchmark::State& state, const char* rel)
{
  const std::filesystem::path slide = SamplePath(rel);
  if (!std::filesystem::exists(slide)) {
    state.SkipWithError("sample file absent");
    return 0.0;
  }
  void* object = nullptr;
  if (FAILED(platform::com::CreateInstance<qixExtractor>(nullptr, IID_IPersistFile, &object))) {
    state.SkipWithError("no extractor");
    return 0.0;
  }
  auto* file = static_cast<IPersistFile*>(object);
  IExtractImage2* image = nullptr;
  file->QueryInterface(IID_IExtractImage2, reinterpret_cast<void**>(&image));
  const std::string name = slide.string();
  const std::u16string path(name.begin(), name.end());
  const SIZE size{256, 256};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DWORD flags = 0;
    file->Load(path.c_str(), 0);
    image->GetLocation(nullptr, 0, nullptr, &size, 24, &flags);
    HBITMAP bitmap = nullptr;
    if (FAILED(image->Extract(&bitmap))) {
      state.SkipWithError("no thumbnail");
      break;
    }
    DeleteObject(bitmap);
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  image->Release();
  file->Release();
  return state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : 0.0;
}

void ThumbnailOf(benchmark::State& state, const char* rel)
{
  Thumbnail(state, rel);
}

void SvsAgainstOpenSlide(benchmark::State& state)
{
  const double ours = Thumbnail(state, "svs/CMU-1-Small-Region.svs");
  static const double theirs = OpenSlideSeconds(SamplePath("svs/CMU-1-Small-Region.svs"));
  state.counters["ours_ms"] = ours * 1000.0;
  state.counters["openslide_ms"] = theirs * 1000.0;
  if (theirs > 0.0)
    state.counters["ratio"] = ours / theirs;
}

}  // namespace

BENCHMARK(SvsAgainstOpenSlide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ThumbnailOf, svs_jp2k, "svs/tcga-cr-7395-01a-01-ts1.svs")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ThumbnailOf, dicom, "dicom/gcp-wsi2dcm-cmu1-small-region/level-0-frames-0-30.dcm")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ThumbnailOf, czi, "czi/aicspylibczi/RGB-8bit.czi")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ThumbnailOf, vsi, "vsi/vsi-ets-test-jpg2k.vsi")->Unit(benchmark::kMillisecond)->UseRealTime();
