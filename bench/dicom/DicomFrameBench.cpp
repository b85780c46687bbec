// Frame decodes of DICOM samples: ours (the data set reads the frame's
// bytes from the file and hands out a decoder image, which converts itself
// to 8-bit BGR) against libjpeg-turbo and OpenJPEG decoding the same frame
// bytes, held in memory, in the same iterations. Prints both times and
// their ratio (ours / theirs). The samples come from QIX_TESTDATA, else
// ../shared/testdata beside the source tree; a missing sample skips.
//
// libjpeg-turbo replicates the chroma (fast upsampling) as our decoder
// does; OpenJPEG decodes all components at full resolution.
#include "formats/dicom/qixDicomDataSet.h"
#include "image/qixRawBufferImage.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An environment variable set to empty text counts as unset. The null test must come first, since
// *env would otherwise read through a null pointer.
std::filesystem::path SamplePath(const char* rel)
{
  const char* env = std::getenv("QIX_TESTDATA");
  return std::filesystem::path(env != nullptr && *env != '\0' ? env : QIX_BENCH_TESTDATA) / rel;
}

// Read cursor over borrowed bytes, shared by the three callbacks below through OpenJPEG's user
// pointer. They keep position between 0 and size, so size - position cannot wrap.
struct MemoryStream {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

// Hands over at most what is left: with 100 bytes left and 65536 asked for it copies 100, and the
// next call returns -1, OpenJPEG's mark for the end of the stream. Returning 0 there would not
// signal the end.
OPJ_SIZE_T ReadMemory(void* out, OPJ_SIZE_T count, void* user)
{
  auto* s = static_cast<MemoryStream*>(user);
  const std::size_t n = std::min<std::size_t>(count, s->size - s->position);
  if (n == 0)
    return static_cast<OPJ_SIZE_T>(-1);
  std::memcpy(out, s->data + s->position, n);
  s->position += n;
  return n;
}

// The sum is signed so that a negative count can be checked before it reaches the unsigned
// position. With size 100 and position 90, a skip of 10 lands on the end and is accepted; a skip
// of 11 returns -1 and leaves the position at 90.
OPJ_OFF_T SkipMemory(OPJ_OFF_T count, void* user)
{
  auto* s = static_cast<MemoryStream*>(user);
  const auto target = static_cast<OPJ_OFF_T>(s->position) + count;
  if (target < 0 || target > static_cast<OPJ_OFF_T>(s->size))
    return -1;
  s->position = static_cast<std::size_t>(target);
  return count;
}

OPJ_BOOL SeekMemory(OPJ_OFF_T offset, void* user)
{
  auto* s = static_cast<MemoryStream*>(user);
  if (offset < 0 || offset > static_cast<OPJ_OFF_T>(s->size))
    return OPJ_FALSE;
  s->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

void DecodeOpenJpeg(const qixBuffer& bytes)
{
  MemoryStream memory{bytes.GetData(), bytes.GetSize(), 0};
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_TRUE);
  opj_stream_set_user_data(stream, &memory, nullptr);
  // The decoder checks tile-part lengths against the bytes left in the stream, which it can only
  // work out from this total.
  opj_stream_set_user_data_length(stream, bytes.GetSize());
  opj_stream_set_read_function(stream, ReadMemory);
  opj_stream_set_skip_function(stream, SkipMemory);
  opj_stream_set_seek_function(stream, SeekMemory);
  // J2K means a bare codestream, the form in which DICOM stores a frame, without the JP2 file
  // boxes.
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  opj_image_t* image = nullptr;
  // Stops at the first step that fails; image is still null if the header could not be read. The
  // result is kept so that the three objects are released before the throw.
  const bool ok = opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
                  opj_end_decompress(codec, stream);
  opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  if (!ok)
    throw std::runtime_error("OpenJPEG failed");
}

void DecodeTurbo(tjhandle tj, const qixBuffer& bytes, std::vector<std::uint8_t>& out, int w, int h)
{
  // Pitch 0 means rows of w * 3 bytes without padding, which is the size Compare gives the buffer.
  if (tjDecompress2(tj, bytes.GetData(), bytes.GetSize(), out.data(), w, 0, h, TJPF_BGR,
                    TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
}

void Compare(benchmark::State& state, const char* rel, bool jpeg)
{
  const std::filesystem::path path = SamplePath(rel);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("sample file absent");
    return;
  }
  qixDicomDataSet set(path.string(), true);
  const int frames = set.GetNumberOfFrames();
  const qixSize size = set.GetFrameSize();
  // Read before the timed loop, so the library's time holds no file access, while ours includes
  // reading the frame.
  std::vector<qixBuffer> bytes;
  for (int k = 1; k <= frames; ++k)
    bytes.push_back(set.ReadFrameBytes(k));
  std::vector<std::uint8_t> theirs(static_cast<std::size_t>(size.width) * size.height * 3);
  const qixPixelFormat bgr{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
  tjhandle tj = tjInitDecompress();
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0.0;
  double theirSeconds = 0.0;
  int k = 0;
  for (auto _ : state) {
    // Our span also covers allocating the target image and converting to BGR. OpenJPEG's span
    // covers its stream and codec set-up, but its components are neither interleaved nor copied to
    // theirs.
    const auto t0 = Clock::now();
    qixRawBufferImage ours(size, bgr);
    // Frame numbers start at 1 in the data set, while k indexes the vector from 0.
    set.GetFrameImage(k + 1)->ConvertTo(ours, qixEmptyOptions);
    const auto t1 = Clock::now();
    if (jpeg)
      DecodeTurbo(tj, bytes[static_cast<std::size_t>(k)], theirs, size.width, size.height);
    else
      DecodeOpenJpeg(bytes[static_cast<std::size_t>(k)]);
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    oursSeconds += mine;
    theirSeconds += std::chrono::duration<double>(t2 - t1).count();
    // Only our time is reported as the iteration's time, so the frames/s rate below is ours too.
    state.SetIterationTime(mine);
    benchmark::DoNotOptimize(theirs.data());
    k = (k + 1) % frames;
  }
  tjDestroy(tj);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursSeconds / n * 1e3;
  state.counters[jpeg ? "turbo_ms" : "openjpeg_ms"] = theirSeconds / n * 1e3;
  // A ratio of summed times, not a mean of ratios: 3 ms and 1 ms against 2 ms and 2 ms give 4 / 4
  // = 1.
  state.counters["ratio"] = oursSeconds / theirSeconds;
  state.counters["frames/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}

void BM_JpegFrames(benchmark::State& s) { Compare(s, "dicom/gcp-wsi2dcm-tests/jpeg.dcm", true); }
void BM_Jpeg2000Frames(benchmark::State& s) { Compare(s, "dicom/gcp-wsi2dcm-tests/jpeg2000.dcm", false); }

}  // namespace

// Manual time is required here, since the loop body also runs the other library's decode.
BENCHMARK(BM_JpegFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Jpeg2000Frames)->UseManualTime()->Unit(benchmark::kMicrosecond);
