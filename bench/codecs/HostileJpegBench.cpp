// Small JPEG files whose frame header declares a huge picture: the time a
// 32 x 32 thumbnail of them takes through the file image (open included).
// A colour frame of 32768 x 65000 pixels over some 40 KB of coded data,
// baseline and progressive, is refused at open (its decoded size passes the
// tile limit and its blocks outnumber the bits of its data); a grey frame
// of 16000 x 16000 stays under the limit and is decoded at 1/8, the blocks
// after the data's end read as zeros without asking the file again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "codecs/jpeg/JpegLibrary.h"
#include "codecs/qixJpegFileImage.h"
#include "files/qixFile.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"

namespace {

// A 256 x 256 noisy stream (4:2:0 colour or grey) whose SOF then claims
// width x height.
std::filesystem::path HugeFrameFile(bool progressive, bool grey, int width, int height)
{
  const int side = 256;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 3);
  std::mt19937 rng(7);
  for (auto& p : pixels)
    p = static_cast<std::uint8_t>(rng());
  std::vector<std::uint8_t> stream(side * side * 6 + 4096);
  JPEG_PROPERTIES rec;
  vjlInit(&rec);
  rec.imageBytes = pixels.data();
  rec.imageWidth = rec.jpegWidth = side;
  rec.imageHeight = rec.jpegHeight = side;
  rec.imageChannels = 3;
  rec.imageColor = vjl::kColorRgb;
  rec.jpegChannels = grey ? 1 : 3;
  rec.jpegColor = grey ? vjl::kColorGrey : vjl::kColorYcc;
  rec.jpegSubsampling = grey ? 0 : 1;
  rec.quality = 90;
  rec.jpegBytes = stream.data();
  rec.jpegSize = static_cast<int>(stream.size());
  if (vjlWrite(&rec, vjl::kWriteMemory) != vjl::kOk)
    throw std::runtime_error("encode failed");
  stream.resize(static_cast<std::size_t>(rec.jpegSize));
  vjlFree(&rec);
  for (std::size_t i = 0; i + 9 < stream.size(); ++i)
    if (stream[i] == 0xFF && stream[i + 1] == 0xC0) {
      if (progressive)
        stream[i + 1] = 0xC2;  // the baseline scan reads as one full progressive scan
      stream[i + 5] = static_cast<std::uint8_t>(height >> 8);
      stream[i + 6] = static_cast<std::uint8_t>(height);
      stream[i + 7] = static_cast<std::uint8_t>(width >> 8);
      stream[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  const auto path = std::filesystem::temp_directory_path() /
                    (std::string("hostile-jpeg-bench-") + (progressive ? "progressive" : "baseline") + ".jpg");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));
  return path;
}

void Thumbnail(benchmark::State& state, bool progressive, bool grey, int width, int height)
{
  const auto path = HugeFrameFile(progressive, grey, width, height);
  int refused = 0;
  for (auto _ : state) {
    try {
      qixJpegFileImage image(std::make_unique<qixLocalFile>(qixFilename(path.string())), true);
      qixRawBufferImage small(32, 32, qixPixelFormatDefault);
      image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
    } catch (const qixException&) {
      ++refused;
    }
  }
  state.counters["refused"] = refused;
  std::filesystem::remove(path);
}

void BM_HugeFrameThumbnailBaseline(benchmark::State& state) { Thumbnail(state, false, false, 32768, 65000); }
void BM_HugeFrameThumbnailProgressive(benchmark::State& state) { Thumbnail(state, true, false, 32768, 65000); }
void BM_LargeGreyFrameThumbnail(benchmark::State& state) { Thumbnail(state, false, true, 16000, 16000); }

}  // namespace

BENCHMARK(BM_HugeFrameThumbnailBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HugeFrameThumbnailProgressive)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LargeGreyFrameThumbnail)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
