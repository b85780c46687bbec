// Throughput of the JPEG coding primitives on the decoder's hot paths.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegHuffman.h"
#include "codecs/jpeg/primitives/JpegTables.h"

using namespace qixjpeg::prim;

namespace {

// Times block-level inverse DCT, Huffman decoding and YCbCr-to-RGB conversion on synthetic data
// that is prepared before the timed loops. The DCT cases read one pool of quantised blocks; the
// Huffman case encodes a busier copy of that pool into a scan and decodes it on every iteration.
// Colour conversion has its own random samples. The generators use fixed seeds, so runs work on
// the same input. Rates count blocks, compressed bytes or pixels, depending on the case.
constexpr int kPoolBlocks = 4096;

// Quantised blocks as a photograph at quality 80 gives them: a DC term and
// a few low-frequency AC terms, some blocks flat.
std::vector<std::int16_t> QuantisedPool()
{
  std::mt19937 rng(1);
  std::vector<std::int16_t> pool(static_cast<std::size_t>(kPoolBlocks) * 64, 0);
  for (int b = 0; b < kPoolBlocks; ++b) {
    std::int16_t* blk = &pool[static_cast<std::size_t>(b) * 64];
    blk[0] = static_cast<std::int16_t>(static_cast<int>(rng() % 128) - 64);
    if (b % 4 == 0)
      continue;
    const int terms = 3 + static_cast<int>(rng() % 12);
    // Positions start at 1, so the DC term is never overwritten. They may repeat and a value may
    // be 0, so a block can end up with fewer non-zero terms than drawn.
    for (int t = 0; t < terms; ++t) {
      const int k = 1 + static_cast<int>(rng() % 20);
      blk[kZigZagToNatural[k]] = static_cast<std::int16_t>(static_cast<int>(rng() % 31) - 15);
    }
  }
  return pool;
}

void BM_InverseDct8x8To8u_1M(benchmark::State& state)
{
  const std::vector<std::int16_t> pool = QuantisedPool();
  std::uint16_t quant[64];
  QuantInvTableInit(kStdLuminanceQuantZigZag, quant);
  // Room for one row of 64 blocks at a stride of 512 bytes. Block 63 starts at byte 504 and its
  // last row ends at 504 + 7 * 512 + 8 = 4096, exactly the buffer's size.
  std::vector<std::uint8_t> out(64 * 64);
  for (auto _ : state) {
    // 256 passes over 4096 blocks make the 1 << 20 items reported below; the pool size must keep
    // dividing that number.
    for (int rep = 0; rep < (1 << 20) / kPoolBlocks; ++rep)
      for (int b = 0; b < kPoolBlocks; ++b)
        InverseDct8x8To8u(&pool[static_cast<std::size_t>(b) * 64], quant, &out[(b % 64) * 8], 64 * 8);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_InverseDct8x8To8u_1M)->Unit(benchmark::kMillisecond);

void BM_DequantizeInverseDct8x8_1M(benchmark::State& state)
{
  const std::vector<std::int16_t> pool = QuantisedPool();
  std::uint16_t quant[64];
  QuantInvTableInit(kStdLuminanceQuantZigZag, quant);
  std::int16_t blk[64];
  for (auto _ : state) {
    for (int rep = 0; rep < (1 << 20) / kPoolBlocks; ++rep)
      for (int b = 0; b < kPoolBlocks; ++b) {
        const std::int16_t* src = &pool[static_cast<std::size_t>(b) * 64];
        // Both steps below work in place, so each block starts from a fresh copy; the copy is part
        // of the measured time.
        std::copy(src, src + 64, blk);
        Dequantize8x8(blk, quant);
        InverseDct8x8(blk, blk);
        benchmark::DoNotOptimize(blk);
      }
  }
  state.SetItemsProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_DequantizeInverseDct8x8_1M)->Unit(benchmark::kMillisecond);

struct Scan {
  std::vector<std::uint8_t> bytes;
  int blocks = 0;
};

// About 4 MB of baseline scan data with the Annex K tables, 4:2:0 MCUs.
const Scan& FourMegabyteScan()
{
  // Built once, on the first call, and shared by later ones.
  static const Scan scan = [] {
    std::mt19937 rng(2);
    std::vector<std::int16_t> pool = QuantisedPool();
    for (auto& v : pool)  // busier blocks: more bits per block
      if (v == 0 && rng() % 5 == 0)
        v = static_cast<std::int16_t>(static_cast<int>(rng() % 7) - 3);
    HuffmanEncodeTable dc[2], ac[2];
    BuildHuffmanEncodeTable(kStdDcLuminance, dc[0]);
    BuildHuffmanEncodeTable(kStdAcLuminance, ac[0]);
    BuildHuffmanEncodeTable(kStdDcChrominance, dc[1]);
    BuildHuffmanEncodeTable(kStdAcChrominance, ac[1]);
    Scan s;
    // The loop tests the position only before a block, so the last block and the flush may pass 4
    // MB; the extra room takes them.
    s.bytes.resize((4u << 20) + kMaxEncodedBlockBytes * 8);
    HuffmanOutput out{s.bytes.data(), s.bytes.size(), 0};
    HuffmanEncodeState st;
    std::int16_t pred[3] = {};
    while (out.pos < (4u << 20)) {
      // Blocks 0 to 3 of each six are luma (component 0), 4 and 5 the chroma components 1 and 2,
      // which share table set 1.
      const int c = s.blocks % 6 < 4 ? 0 : s.blocks % 6 - 3;
      const int t = c ? 1 : 0;
      EncodeBlock(out, st, dc[t], ac[t], pred[c], &pool[static_cast<std::size_t>(s.blocks % kPoolBlocks) * 64]);
      ++s.blocks;
    }
    // Count whole MCUs only: 100003 blocks would become 100002. The surplus blocks stay in the
    // bytes but are not decoded.
    s.blocks -= s.blocks % 6;
    FlushHuffmanEncoder(out, st);
    s.bytes.resize(out.pos);
    return s;
  }();
  return scan;
}

void BM_HuffmanDecode_4MB(benchmark::State& state)
{
  const Scan& scan = FourMegabyteScan();
  HuffmanDecodeTable dc[2], ac[2];
  BuildHuffmanDecodeTable(kStdDcLuminance, dc[0]);
  BuildHuffmanDecodeTable(kStdAcLuminance, ac[0]);
  BuildHuffmanDecodeTable(kStdDcChrominance, dc[1]);
  BuildHuffmanDecodeTable(kStdAcChrominance, ac[1]);
  std::int16_t coef[64];
  for (auto _ : state) {
    // Each iteration restarts at the first byte, with the zero predictors the encoder began with.
    HuffmanInput in{scan.bytes.data(), scan.bytes.size(), 0};
    HuffmanDecodeState st;
    std::int16_t pred[3] = {};
    for (int b = 0; b < scan.blocks; ++b) {
      // Must match the encoder's order, or blocks would be read with the wrong tables and
      // predictors.
      const int c = b % 6 < 4 ? 0 : b % 6 - 3;
      const int t = c ? 1 : 0;
      DecodeBlock(in, st, dc[t], ac[t], pred[c], coef);
      benchmark::DoNotOptimize(coef);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(scan.bytes.size()));
}
BENCHMARK(BM_HuffmanDecode_4MB)->Unit(benchmark::kMillisecond);

template <int H, int V>
void YccToRgb4096(benchmark::State& state)
{
  constexpr int kSize = 4096;
  // Luma blocks plus two chroma blocks per MCU: 3 for 4:4:4, 6 for 4:2:0.
  constexpr int kBlocks = H * V + 2;
  std::mt19937 rng(3);
  std::vector<std::int16_t> mcus(64 * kBlocks * 64);
  for (auto& v : mcus)
    v = static_cast<std::int16_t>(static_cast<int>(rng() % 256) - 128);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(kSize) * kSize * 3);
  // MCUs are 8 or 16 pixels wide; both divide 4096, so none crosses the image's edge.
  const int mw = 8 * H, mh = 8 * V;
  for (auto _ : state) {
    int n = 0;
    for (int y = 0; y < kSize; y += mh)
      for (int x = 0; x < kSize; x += mw, ++n) {
        const std::int16_t* blocks = &mcus[static_cast<std::size_t>(n % 64) * kBlocks * 64];
        std::uint8_t* dst = &image[(static_cast<std::size_t>(y) * kSize + x) * 3];
        // Any H other than 1 takes the 4:2:0 path, so only <1, 1> and <2, 2> fit this template.
        if (H == 1)
          McuYcc444ToRgb(blocks, dst, kSize * 3, RgbOrder::Rgb);
        else
          McuYcc420ToRgb(blocks, dst, kSize * 3, RgbOrder::Bgr);
      }
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_YccToRgb444_4096x4096(benchmark::State& state) { YccToRgb4096<1, 1>(state); }
void BM_YccToBgr420_4096x4096(benchmark::State& state) { YccToRgb4096<2, 2>(state); }
BENCHMARK(BM_YccToRgb444_4096x4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YccToBgr420_4096x4096)->Unit(benchmark::kMillisecond);

}  // namespace
