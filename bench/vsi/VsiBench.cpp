// VSI regions against the bare decoders, in one run: random 512 x 512
// regions of a self-made slide of 8 x 8 JPEG tiles (512 x 512 each) drawn
// through the reader, and libjpeg-turbo decoding the chunks each region
// touches; random 512 x 512 regions of the real JPEG 2000 sample (one plane
// and channel) and OpenJPEG decoding its chunk. Each benchmark reports our
// time and prints both and their ratio (ours / theirs).
#include "formats/vsi/qixVsiImage.h"
#include "formats/vsi/qixVsiImages.h"
#include "formats/vsi/qixVsiSparseImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/formats/vsi/VsiTestSupport.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace vsitest;

namespace {

// The regions are as large as a tile, so one aligned both ways touches a single tile and the
// others two or four. The whole slide is 4096 x 4096 pixels.
constexpr int kTile = 512;
constexpr int kGrid = 8;

using Clock = std::chrono::steady_clock;

// Makes one JPEG of a smooth wave pattern. The seed shifts the wave along x, so neighbouring tiles
// differ; the samples stay between 160 and 240 and fit a byte without clipping.
Bytes EncodeTile(tjhandle encoder, int seed)
{
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kTile) * kTile * 3);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(y) * kTile + x) * 3 + c] =
            static_cast<std::uint8_t>(200 + 40 * std::sin((x + seed) * 0.05 + c) * std::cos(y * 0.03));
  // With a null buffer tjCompress2 allocates one itself; it has to go back through tjFree, after
  // the bytes are copied out.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(encoder, rgb.data(), kTile, 0, kTile, TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, TJFLAG_ACCURATEDCT);
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

// Keeps the slide together with the very JPEG bytes it was written from, so that libjpeg-turbo is
// given the same compressed data as the reader.
struct JpegSlide {
  std::filesystem::path folder;
  std::vector<Bytes> tiles;  // row-major
  std::unique_ptr<qixVsiImage> slide;
};

// Builds the slide at the first call and keeps it for the life of the process. The benchmark
// library may call a benchmark function several times to find an iteration count; the static
// spares the later calls the encoding and writing.
JpegSlide& GetJpegSlide()
{
  static JpegSlide s = [] {
    JpegSlide made;
    made.folder = std::filesystem::temp_directory_path() / "qix-vsi-bench";
    std::filesystem::create_directories(made.folder);
    tjhandle encoder = tjInitCompress();
    EtsSpec ets;
    ets.compression = 2;
    ets.channels = 3;
    ets.tileWidth = ets.tileHeight = kTile;
    for (std::uint32_t r = 0; r < kGrid; ++r)
      for (std::uint32_t c = 0; c < kGrid; ++c) {
        // Row-major order ties the two copies together: column 3 of row 2 has seed 19 and becomes
        // tiles[19], while its chunk is addressed column first, as {3, 2, 0}.
        made.tiles.push_back(EncodeTile(encoder, static_cast<int>(r * kGrid + c)));
        ets.chunks.push_back({{c, r, 0}, 0, made.tiles.back()});
      }
    tjDestroy(encoder);
    SlideSpec spec;
    StackSpec stack;
    stack.dimensions = {{1, {DimensionProperties(1, 1.0)}}};
    stack.frame = {0, 0, kTile * kGrid, kTile * kGrid};
    spec.stacks = {stack};
    const SlideFolder folder(made.folder);
    folder.WriteVsi(spec);
    folder.WriteEts(1, ets);
    made.slide = std::make_unique<qixVsiImage>(std::make_unique<qixLocalFile>(qixFilename(folder.Vsi().string())));
    return made;
  }();
  return s;
}

// Takes seconds summed over the iterations and reports the mean: 0.5 s over 100 iterations gives 5
// ms. The ratio is 0 when theirs is 0, which avoids a division by zero.
void Report(benchmark::State& state, double ours, double theirs, const char* name)
{
  state.counters["ours_ms"] = ours * 1e3 / static_cast<double>(state.iterations());
  state.counters["theirs_ms"] = theirs * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
  std::printf("%s: ours %.3f ms, theirs %.3f ms, ratio %.2f\n", name,
              ours * 1e3 / static_cast<double>(state.iterations()),
              theirs * 1e3 / static_cast<double>(state.iterations()), theirs > 0 ? ours / theirs : 0.0);
}

// Runs both decoders on the same region in each iteration. The library's own time for the loop
// spans both; the separate figures are in the counters that Report sets.
void BM_JpegSlideRegions(benchmark::State& state)
{
  JpegSlide& s = GetJpegSlide();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> place(0, kTile * kGrid - 512);
  qixRawBufferImage target(512, 512, qixPixelFormatDefault);
  tjhandle decoder = tjInitDecompress();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTile) * kTile * 3);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const int x = place(random), y = place(random);
    auto t0 = Clock::now();
    s.slide->ScaleFromROIToROI(target, {x, y, x + 512, y + 512}, target.GetBounds(), qixEmptyOptions);
    auto t1 = Clock::now();
    // The last tile is that of the region's last pixel, hence 511. For x = 700 the columns are 700
    // / 512 = 1 to 1211 / 512 = 2; for x = 512 column 1 alone, where adding 512 would have counted
    // column 2 too.
    for (int r = y / kTile; r <= (y + 511) / kTile; ++r)
      for (int c = x / kTile; c <= (x + 511) / kTile; ++c) {
        const Bytes& tile = s.tiles[static_cast<std::size_t>(r * kGrid + c)];
        tjDecompress2(decoder, tile.data(), tile.size(), pixels.data(), kTile, 0, kTile, TJPF_BGR,
                      TJFLAG_ACCURATEDCT);
      }
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  tjDestroy(decoder);
  Report(state, ours, theirs, "JPEG slide, 512 x 512 regions vs libjpeg-turbo");
}
BENCHMARK(BM_JpegSlideRegions)->Unit(benchmark::kMillisecond);

// OpenJPEG decoding one code stream held in memory.
struct MemoryStream {
  const std::uint8_t* data;
  std::size_t size;
  // The callbacks below leave this at or below size; StreamRead relies on that when it subtracts
  // the two unsigned values.
  std::size_t position;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user)
{
  auto* s = static_cast<MemoryStream*>(user);
  const std::size_t n = std::min(count, s->size - s->position);
  // OpenJPEG takes -1 as the end of the data; a 0 would not tell it to stop. Short reads are fine:
  // 100 bytes asked for with 30 left returns 30.
  if (n == 0)
    return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  return n;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user)
{
  auto* s = static_cast<MemoryStream*>(user);
  s->position = std::min<std::size_t>(s->size, s->position + static_cast<std::size_t>(count));
  return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user)
{
  auto* s = static_cast<MemoryStream*>(user);
  s->position = std::min<std::size_t>(s->size, static_cast<std::size_t>(offset));
  return OPJ_TRUE;
}

// Decodes one code stream and throws the pixels away. Setting up and destroying the stream, codec
// and image count towards the time the caller measures.
void DecodeWithOpenJpeg(const Bytes& stream)
{
  MemoryStream memory{stream.data(), stream.size(), 0};
  opj_stream_t* s = opj_stream_default_create(OPJ_TRUE);
  opj_stream_set_user_data(s, &memory, nullptr);
  // The callbacks give OpenJPEG no way to ask for the length, which it needs to know how many
  // bytes are left.
  opj_stream_set_user_data_length(s, stream.size());
  opj_stream_set_read_function(s, StreamRead);
  opj_stream_set_skip_function(s, StreamSkip);
  opj_stream_set_seek_function(s, StreamSeek);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  // Stays null if the header cannot be read; opj_image_destroy accepts that.
  opj_image_t* image = nullptr;
  if (opj_read_header(s, codec, &image))
    opj_decode(codec, s, image);
  opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(s);
}

void BM_RealSampleRegions(benchmark::State& state)
{
  const char* env = std::getenv("QIX_TESTDATA");
  const std::filesystem::path root = env && *env ? env : QIX_TESTDATA_DEFAULT;
  const std::filesystem::path vsi = root / "vsi/vsi-ets-test-jpg2k.vsi";
  if (!std::filesystem::exists(vsi)) {
    state.SkipWithError("sample absent");
    return;
  }
  qixVsiImage slide(std::make_unique<qixLocalFile>(qixFilename(vsi.string())));
  // Decoding is what is compared: the slide's cache of decoded tiles would
  // answer every region after the first.
  slide.GetTileCache()->SetDecodedCapacity(0);
  auto& mosaic = dynamic_cast<qixVsiSparseImage&>(slide.GetSubImage(0));
  auto& channel = dynamic_cast<qixVsiZStackImage&>(*mosaic.GetPlacements()[0].image);
  qixVsiPyramidImage& plane = channel.FindNearestLayer(0);
  // Read whole before the loop, so that OpenJPEG decodes from memory and no file access enters its
  // time.
  const Bytes ets = tifftest::ReadFile(root / "vsi/_vsi-ets-test-jpg2k_/stack1/frame_t_0.ets");
  // The chunk of that plane, from the reader's own table.
  qixLocalFile file{qixFilename(vsi.string())};
  qixFileAccessor accessor = file.OpenRead(0, 0);
  const qixVsiVolume rootVolume(accessor, 8);
  qixVsiDocument document;
  ReadVsiImageCollection(document, accessor, rootVolume.Find(2000)->dataPosition);
  const qixVsiFrameFile& frames = document.stacks[0]->frames->frameFile;
  // With 5 planes this is index 2. It has to be the plane that FindNearestLayer(0) gave above, or
  // the two decoders would work on different data.
  const std::int32_t middle = frames.GetZCount() / 2;
  const qixVsiChunk& chunk = frames.GetChunks().at({0, 0, middle, 0, 0});
  const Bytes stream(ets.begin() + static_cast<std::ptrdiff_t>(chunk.offset),
                     ets.begin() + static_cast<std::ptrdiff_t>(chunk.offset + chunk.size));

  const qixSize size = plane.GetRawPixelDimensions();
  std::mt19937 random(9);
  // The plane must be at least 512 pixels wide and high, or an upper bound would fall below 0.
  std::uniform_int_distribution<int> px(0, size.width - 512), py(0, size.height - 512);
  qixRawBufferImage target(512, 512, qixPixelFormat{16, 1, 2, 4, qixPixelFormat::ModelGrey});
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const int x = px(random), y = py(random);
    auto t0 = Clock::now();
    plane.ScaleFromROIToROI(target, {x, y, x + 512, y + 512}, target.GetBounds(), qixEmptyOptions);
    auto t1 = Clock::now();
    // The chunk is decoded in full whatever x and y are, so the work on this side is the same for
    // each region.
    DecodeWithOpenJpeg(stream);
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  Report(state, ours, theirs, "real JPEG 2000 sample, 512 x 512 regions vs OpenJPEG");
}
BENCHMARK(BM_RealSampleRegions)->Unit(benchmark::kMillisecond);

// One 512 x 512 region of the real sample's middle plane read twice: the
// time of the second read, with the slide's cache of decoded tiles (1) and
// without it (0, the plane's JPEG 2000 tile decoded again, as before tiles
// were kept).
void BM_RealSampleRegionReadTwice(benchmark::State& state)
{
  const char* env = std::getenv("QIX_TESTDATA");
  const std::filesystem::path root = env && *env ? env : QIX_TESTDATA_DEFAULT;
  const std::filesystem::path vsi = root / "vsi/vsi-ets-test-jpg2k.vsi";
  if (!std::filesystem::exists(vsi)) {
    state.SkipWithError("sample absent");
    return;
  }
  const bool cached = state.range(0) != 0;
  qixRawBufferImage target(512, 512, qixPixelFormat{16, 1, 2, 4, qixPixelFormat::ModelGrey});
  for (auto _ : state) {
    // A new slide in each iteration, so that the first read finds no decoded tiles kept from the
    // iteration before.
    qixVsiImage slide(std::make_unique<qixLocalFile>(qixFilename(vsi.string())));
    if (!cached)
      slide.GetTileCache()->SetDecodedCapacity(0);
    auto& mosaic = dynamic_cast<qixVsiSparseImage&>(slide.GetSubImage(0));
    auto& channel = dynamic_cast<qixVsiZStackImage&>(*mosaic.GetPlacements()[0].image);
    qixVsiPyramidImage& plane = channel.FindNearestLayer(0);
    plane.ScaleFromROIToROI(target, {400, 500, 912, 1012}, target.GetBounds(), qixEmptyOptions);
    const auto t0 = Clock::now();
    // Only this read is timed. The same rectangle was read just before, so with the cache on its
    // tiles can already be there.
    plane.ScaleFromROIToROI(target, {400, 500, 912, 1012}, target.GetBounds(), qixEmptyOptions);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
// The fixed count bounds the untimed work: five slides are opened and read once for each setting,
// however short the timed reads are.
BENCHMARK(BM_RealSampleRegionReadTwice)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
