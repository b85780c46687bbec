// Random 512 x 512 regions of a 20000 x 20000 restart-coded JPEG stream,
// decoded through its restart index (regions per second), at full scale
// and at 1/2, 1/4 and 1/8, and passed through into a JPEG buffer.
//
// The stream is written once into a temporary file by our coding
// primitives: every restart interval is coded independently (its DC
// predictors start at 0), so a few dozen coded intervals are laid out over
// the whole frame with the right RSTn numbering.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegTables.h"
#include "codecs/qixIndexedJpegImage.h"
#include "codecs/qixJpegBufferImage.h"
#include "image/qixRawBufferImage.h"

namespace prim = qixjpeg::prim;
namespace fs = std::filesystem;

namespace {

// At 16 pixels per MCU the frame is 1250 MCUs wide, so 25 MCUs per interval gives 50 whole
// intervals per row and 62500 in all. Keep kSide a multiple of kMcu, and kInterval a divisor of
// the MCU count and at most 255, because the DRI segment below stores it in a single low byte.
constexpr int kSide = 20000;
constexpr int kMcu = 16;                 // 4:2:0
constexpr int kMcusPerRow = kSide / kMcu;  // 1250
constexpr int kInterval = 25;            // MCUs per restart interval
constexpr int kVariants = 64;

struct Stream {
  fs::path path;
  fs::path lowWords;
};

// Codes 25 MCUs of six blocks each into a buffer of its own. The DC predictors and the bit state
// start fresh here, so the bytes can stand at any interval position in the frame. The variant
// number seeds both the gradient and the noise, which makes the result repeatable.
std::vector<std::uint8_t> EncodeInterval(int variant, const prim::HuffmanEncodeTable tables[4],
                                         const std::uint16_t* lumaQ, const std::uint16_t* chromaQ)
{
  std::vector<std::uint8_t> out(64 * 1024);
  prim::HuffmanOutput o{out.data(), out.size(), 0};
  prim::HuffmanEncodeState state;
  std::int16_t dc[3] = {};
  std::mt19937 rng(static_cast<unsigned>(variant));
  std::uint8_t rgb[kMcu * kMcu * 3];
  alignas(32) std::int16_t blocks[6 * 64];
  alignas(32) std::int16_t coef[64];
  for (int m = 0; m < kInterval; ++m) {
    for (int y = 0; y < kMcu; ++y) {
      for (int x = 0; x < kMcu; ++x) {
        for (int c = 0; c < 3; ++c) {
          // The largest value is 199 + 39 = 238, so the cast to a byte never wraps.
          const int v = (x * (c + 3) + y * (5 - c) + variant * 7 + m * 11) % 200 + static_cast<int>(rng() % 40);
          rgb[(y * kMcu + x) * 3 + c] = static_cast<std::uint8_t>(v);
        }
      }
    }
    prim::McuRgbToYcc420(rgb, kMcu * 3, prim::RgbOrder::Rgb, blocks);
    for (int b = 0; b < 6; ++b) {
      // Blocks 0 to 3 are luma; block 4 maps to component 1 and block 5 to component 2. Each
      // component keeps its own DC predictor, while both chroma components share tables 2 and 3.
      const int comp = b < 4 ? 0 : b - 3;
      prim::ForwardDctQuantize8x8(blocks + b * 64, coef, comp == 0 ? lumaQ : chromaQ);
      const int t = comp == 0 ? 0 : 2;
      if (prim::EncodeBlock(o, state, tables[t], tables[t + 1], dc[comp], coef) != prim::Status::Ok) {
        throw std::runtime_error("encode failed");
      }
    }
  }
  // The flush must come before the resize: it writes out the bits still held in state, and only
  // then does o.pos give the full length.
  prim::FlushHuffmanEncoder(o, state);
  out.resize(o.pos);
  return out;
}

// The static local builds both files on the first call in a process and hands the same paths to
// later calls. The output streams are closed when the lambda returns, so the data is on file
// before a reader opens it.
const Stream& GetStream()
{
  static const Stream stream = [] {
    Stream s;
    const fs::path dir = fs::temp_directory_path() / "qix-indexed-jpeg-bench";
    fs::create_directories(dir);
    s.path = dir / "huge.jpg";
    s.lowWords = dir / "huge.idx";

    qixJpegHeader header;
    header.quantTables[0] = qixJpegQuantTable(prim::kStdLuminanceQuantZigZag);
    header.quantTables[1] = qixJpegQuantTable(prim::kStdChrominanceQuantZigZag);
    header.components.resize(3);
    // Luma sampling of 2 x 2 is what makes an MCU 8 * 2 = 16 pixels wide and high, so it must
    // agree with kMcu and the six blocks coded per MCU.
    header.components[0].hSampling = header.components[0].vSampling = 2;
    // The components point into header.quantTables, so header has to stay in place until the
    // writer has run.
    header.components[0].quant = &header.quantTables[0];
    header.components[1].quant = header.components[2].quant = &header.quantTables[1];
    qixJpegHeaderWriter writer;
    qixJpegHeaderWriter::UsedTables used;
    // The same four specs go into the header and into the encode tables below; if they differed, a
    // decoder would read the coded intervals with the wrong codes.
    for (int i = 0; i < 4; ++i) used.specs[i] = qixJpegReencoder::StandardSpecs()[i];
    writer.Write(header, kSide, kSide, false, &used);
    std::vector<std::uint8_t> head(writer.GetBuffer().GetData(), writer.GetBuffer().GetData() + writer.GetBuffer().GetSize());
    // DRI after SOI and APP0.
    const std::uint8_t dri[] = {0xFF, 0xDD, 0, 4, 0, kInterval};
    // Offset 20 is 2 bytes of SOI plus 18 of APP0. The insertion comes before head.size() is used
    // as the first interval's offset, so the offsets include these 6 bytes.
    head.insert(head.begin() + 20, dri, dri + sizeof dri);

    prim::HuffmanEncodeTable tables[4];
    for (int i = 0; i < 4; ++i) prim::BuildHuffmanEncodeTable(*used.specs[i], tables[i]);
    std::vector<std::vector<std::uint8_t>> variants;
    for (int v = 0; v < kVariants; ++v) {
      variants.push_back(EncodeInterval(v, tables, header.quantTables[0].forward, header.quantTables[1].forward));
    }
    std::ofstream f(s.path, std::ios::binary);
    std::ofstream idx(s.lowWords, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    std::uint64_t at = head.size();
    const int intervals = kMcusPerRow * kMcusPerRow / kInterval;
    std::mt19937 rng(3);
    for (int k = 0; k < intervals; ++k) {
      // Each entry is the position of an interval's first coded byte, just past the preceding RSTn
      // marker. Only the low 32 bits are kept: an offset of 4294967396 would be stored as 100.
      const std::uint32_t low = static_cast<std::uint32_t>(at);
      idx.write(reinterpret_cast<const char*>(&low), 4);  // little-endian host
      const auto& v = variants[rng() % kVariants];
      f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
      at += v.size();
      // Markers stand between intervals only, and their number cycles through 0 to 7: interval 7
      // is followed by D7, interval 8 by D0. The last interval is followed by EOI instead.
      if (k + 1 < intervals) {
        const char rst[] = {static_cast<char>(0xFF), static_cast<char>(0xD0 + k % 8)};
        f.write(rst, 2);
        at += 2;
      }
    }
    const char eoi[] = {static_cast<char>(0xFF), static_cast<char>(0xD9)};
    f.write(eoi, 2);
    return s;
  }();
  return stream;
}

// The index handed to image is built on a reference to *indexStream. Members are destroyed in
// reverse order, so image goes first; keep indexStream declared above it.
struct Opened {
  std::unique_ptr<qixFile> indexStream;
  std::unique_ptr<qixIndexedJpegImage> image;
};

Opened Open()
{
  const Stream& s = GetStream();
  Opened o;
  o.indexStream = std::make_unique<qixLocalFile>(qixFilename(s.path.string()));
  auto index = std::make_unique<qixRstMarkerIndex>(std::make_unique<qixLocalFile>(qixFilename(s.lowWords.string())),
                                                   nullptr, *o.indexStream, 0, false);
  // The image gets a file object of its own for the JPEG, separate from the one the index uses.
  o.image = std::make_unique<qixIndexedJpegImage>(std::make_unique<qixLocalFile>(qixFilename(s.path.string())),
                                                  std::move(index), qixSize{kSide, kSide});
  return o;
}

void BM_IndexedJpegRegion(benchmark::State& state)
{
  const int scale = static_cast<int>(state.range(0));
  // Opening, and on first use writing the stream, happens before the timed loop.
  Opened o = Open();
  const int out = 512 / scale;
  qixRawBufferImage target(out, out, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR});
  // A fixed seed makes each scale visit the same sequence of regions.
  std::mt19937 rng(1);
  for (auto _ : state) {
    // x runs from 0 to 19487, so x + 512 stays inside the frame. It is usually not a multiple of
    // 16, so regions start in the middle of an MCU.
    const int x = static_cast<int>(rng() % (kSide - 512));
    const int y = static_cast<int>(rng() % (kSide - 512));
    o.image->ScaleFromROIToROI(target, {x, y, x + 512, y + 512}, {0, 0, out, out}, qixEmptyOptions);
    benchmark::DoNotOptimize(target.GetPixelAddress({0, 0}, true));
  }
  state.counters["regions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexedJpegRegion)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexedJpegPassthrough(benchmark::State& state)
{
  Opened o = Open();
  std::mt19937 rng(2);
  // A JPEG buffer image of 512 x 512 to receive the passed-through stream.
  qixJpegBufferImage target;
  {
    // Decoding one region and copying it gives target its size and JPEG content before timing
    // starts; the raw seed image is freed at the end of this block.
    qixRawBufferImage seed(512, 512, qixPixelFormat{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR});
    o.image->ScaleFromROIToROI(seed, {0, 0, 512, 512}, {0, 0, 512, 512}, qixEmptyOptions);
    target.CopyFromImage(seed, seed.GetBounds(), qixEmptyOptions);
  }
  for (auto _ : state) {
    // Coded MCUs can be carried over only whole, so the origin is a multiple of 16. The factor
    // runs from 0 to 1217, which puts the last start at 19472 and its right edge at 19984.
    const int x = static_cast<int>(rng() % ((kSide - 512) / kMcu)) * kMcu;
    const int y = static_cast<int>(rng() % ((kSide - 512) / kMcu)) * kMcu;
    o.image->ScaleFromROIToROI(target, {x, y, x + 512, y + 512}, {0, 0, 512, 512}, qixEmptyOptions);
  }
  state.counters["regions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexedJpegPassthrough)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
