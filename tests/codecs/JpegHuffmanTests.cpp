// Huffman block coding: round trips with the Annex K tables, hand-built
// bit streams with stuffing, fill bytes and restart markers, and corrupt or
// truncated input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "codecs/jpeg/primitives/JpegHuffman.h"

using namespace qixjpeg::prim;

namespace {

struct StdTables {
  HuffmanDecodeTable dcDec[2], acDec[2];
  HuffmanEncodeTable dcEnc[2], acEnc[2];
  StdTables()
  {
    EXPECT_EQ(BuildHuffmanDecodeTable(kStdDcLuminance, dcDec[0]), Status::Ok);
    EXPECT_EQ(BuildHuffmanDecodeTable(kStdAcLuminance, acDec[0]), Status::Ok);
    EXPECT_EQ(BuildHuffmanDecodeTable(kStdDcChrominance, dcDec[1]), Status::Ok);
    EXPECT_EQ(BuildHuffmanDecodeTable(kStdAcChrominance, acDec[1]), Status::Ok);
    EXPECT_EQ(BuildHuffmanEncodeTable(kStdDcLuminance, dcEnc[0]), Status::Ok);
    EXPECT_EQ(BuildHuffmanEncodeTable(kStdAcLuminance, acEnc[0]), Status::Ok);
    EXPECT_EQ(BuildHuffmanEncodeTable(kStdDcChrominance, dcEnc[1]), Status::Ok);
    EXPECT_EQ(BuildHuffmanEncodeTable(kStdAcChrominance, acEnc[1]), Status::Ok);
  }
};

const StdTables& Tables()
{
  static const StdTables* t = new StdTables;
  return *t;
}

// Quantised-looking blocks: a DC anywhere in the baseline range, AC values
// that thin out with frequency, some long zero runs and some full blocks.
std::vector<std::array<std::int16_t, 64>> RandomBlocks(int count, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<std::array<std::int16_t, 64>> blocks(count);
  for (int n = 0; n < count; ++n) {
    auto& b = blocks[n];
    b.fill(0);
    b[0] = static_cast<std::int16_t>(std::uniform_int_distribution<int>(-1024, 1023)(rng));
    const int density = n % 7;
    for (int k = 1; k < 64; ++k) {
      const int roll = std::uniform_int_distribution<int>(0, 99)(rng);
      if (density == 6 || roll < 40 / (1 + k / (density + 2))) {
        const int mag = density == 6 ? 1023 : 1 + roll % 30;
        b[kZigZagToNatural[k]] = static_cast<std::int16_t>(roll % 2 ? mag : -mag);
      }
    }
  }
  return blocks;
}

std::vector<std::uint8_t> Encode(const std::vector<std::array<std::int16_t, 64>>& blocks, int restartEvery)
{
  const StdTables& t = Tables();
  std::vector<std::uint8_t> buf(blocks.size() * kMaxEncodedBlockBytes + 64);
  HuffmanOutput out{buf.data(), buf.size(), 0};
  HuffmanEncodeState st;
  std::int16_t pred[2] = {0, 0};
  int rst = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const int c = static_cast<int>(i % 3 == 0 ? 0 : 1);
    EXPECT_EQ(EncodeBlock(out, st, t.dcEnc[c], t.acEnc[c], pred[c], blocks[i].data()), Status::Ok);
    if (restartEvery && (i + 1) % restartEvery == 0 && i + 1 < blocks.size()) {
      EXPECT_EQ(FlushHuffmanEncoder(out, st), Status::Ok);
      buf[out.pos++] = 0xFF;
      buf[out.pos++] = static_cast<std::uint8_t>(0xD0 + rst);
      rst = (rst + 1) % 8;
      pred[0] = pred[1] = 0;
    }
  }
  EXPECT_EQ(FlushHuffmanEncoder(out, st), Status::Ok);
  buf.resize(out.pos);
  return buf;
}

}  // namespace

TEST(JpegHuffman, TableBuildingRefusesBadCounts)
{
  HuffmanDecodeTable dec;
  HuffmanEncodeTable enc;
  std::uint8_t values[256] = {};
  struct Case {
    const char* name;
    std::uint8_t counts[16];
    int valueCount;
    Status expect;
  };
  const Case cases[] = {
      {"three codes of length 1", {3}, 3, Status::BadHuffmanTable},
      {"five codes of length 2", {0, 5}, 5, Status::BadHuffmanTable},
      {"counts beyond the symbols", {0, 2, 2}, 3, Status::BadHuffmanTable},
      {"more than 256 symbols", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}, 256, Status::Ok},
      {"two codes of length 1", {2}, 2, Status::Ok},
      {"empty table", {}, 0, Status::Ok},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildHuffmanDecodeTable(c.counts, values, c.valueCount, dec), c.expect) << c.name;
    EXPECT_EQ(BuildHuffmanEncodeTable(c.counts, values, c.valueCount, enc), c.expect) << c.name;
  }
  std::uint8_t big[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255};
  EXPECT_EQ(BuildHuffmanDecodeTable(big, values, 256, dec), Status::BadHuffmanTable);
  EXPECT_EQ(BuildHuffmanDecodeTable(big, nullptr, 0, dec), Status::BadHuffmanTable);
  EXPECT_EQ(BuildHuffmanDecodeTable(big, nullptr, 3, dec), Status::BadArgument);
}

TEST(JpegHuffman, HandCodedBlocks)
{
  const StdTables& t = Tables();
  struct Case {
    const char* name;
    std::int16_t dc;
    std::vector<std::uint8_t> bytes;  // after the flush
  };
  // Annex K.3/K.5 codes: DC category 0 "00", EOB "1010", padding "11":
  // 0x2B. DC 2047: "111111110" + "11111111111" + EOB = 0xFF (stuffed), 0x7F,
  // 0xFA. DC -1: "010" + "0" + EOB = 0x4A, nothing to pad.
  const Case cases[] = {
      {"zero block", 0, {0x2B}},
      {"largest DC, stuffed", 2047, {0xFF, 0x00, 0x7F, 0xFA}},
      {"DC -1", -1, {0x4A}},
  };
  for (const Case& c : cases) {
    std::int16_t block[64] = {c.dc};
    std::uint8_t buf[64];
    HuffmanOutput out{buf, sizeof buf, 0};
    HuffmanEncodeState st;
    std::int16_t pred = 0;
    ASSERT_EQ(EncodeBlock(out, st, t.dcEnc[0], t.acEnc[0], pred, block), Status::Ok) << c.name;
    ASSERT_EQ(FlushHuffmanEncoder(out, st), Status::Ok);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + out.pos), c.bytes) << c.name;
    EXPECT_EQ(pred, c.dc);

    HuffmanInput in{buf, out.pos, 0};
    HuffmanDecodeState ds;
    std::int16_t dpred = 0;
    std::int16_t got[64];
    EXPECT_EQ(DecodeBlock(in, ds, t.dcDec[0], t.acDec[0], dpred, got), Status::Ok) << c.name;
    EXPECT_TRUE(std::equal(got, got + 64, block)) << c.name;
    EXPECT_EQ(in.pos, out.pos) << c.name;
  }
}

TEST(JpegHuffman, MarkersFillBytesAndRestarts)
{
  const StdTables& t = Tables();
  // zero block, RST0, zero block after fill bytes and RST1, zero block.
  const std::uint8_t bytes[] = {0x2B, 0xFF, 0xD0, 0x2B, 0xFF, 0xFF, 0xFF, 0xD1, 0x2B};
  HuffmanInput in{bytes, sizeof bytes, 0};
  HuffmanDecodeState st;
  std::int16_t pred = 5;
  std::int16_t coef[64];
  int marker = 0;
  ASSERT_EQ(DecodeBlock(in, st, t.dcDec[0], t.acDec[0], pred, coef), Status::Ok);
  // The decoder reads ahead until the marker, which it keeps.
  EXPECT_EQ(st.marker, 0xD0);
  EXPECT_EQ(in.pos, 3u);
  ASSERT_EQ(ConsumeRestartMarker(in, st, marker), Status::Ok);
  EXPECT_EQ(marker, 0xD0);
  pred = 0;
  ASSERT_EQ(DecodeBlock(in, st, t.dcDec[0], t.acDec[0], pred, coef), Status::Ok);
  ASSERT_EQ(ConsumeRestartMarker(in, st, marker), Status::Ok);
  EXPECT_EQ(marker, 0xD1);
  ASSERT_EQ(DecodeBlock(in, st, t.dcDec[0], t.acDec[0], pred, coef), Status::Ok);
  EXPECT_EQ(in.pos, sizeof bytes);
  // No further marker in the window.
  EXPECT_EQ(ConsumeRestartMarker(in, st, marker), Status::TruncatedData);

  // Searching forward when the decoder has not reached the marker yet.
  const std::uint8_t later[] = {0x00, 0xFF, 0x00, 0xFF, 0xD3, 0x2B};
  HuffmanInput in2{later, sizeof later, 0};
  HuffmanDecodeState st2;
  ASSERT_EQ(ConsumeRestartMarker(in2, st2, marker), Status::Ok);
  EXPECT_EQ(marker, 0xD3);
  EXPECT_EQ(in2.pos, 5u);
}

TEST(JpegHuffman, RoundTripWithRestartIntervals)
{
  const StdTables& t = Tables();
  for (int restart : {0, 1, 7}) {
    SCOPED_TRACE(restart);
    const auto blocks = RandomBlocks(600, 42 + restart);
    const std::vector<std::uint8_t> data = Encode(blocks, restart);
    HuffmanInput in{data.data(), data.size(), 0};
    HuffmanDecodeState st;
    std::int16_t pred[2] = {0, 0};
    int expectRst = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const int c = i % 3 == 0 ? 0 : 1;
      std::int16_t coef[64];
      ASSERT_EQ(DecodeBlock(in, st, t.dcDec[c], t.acDec[c], pred[c], coef), Status::Ok) << i;
      ASSERT_TRUE(std::equal(coef, coef + 64, blocks[i].begin())) << "block " << i;
      if (restart && (i + 1) % restart == 0 && i + 1 < blocks.size()) {
        int marker = 0;
        ASSERT_EQ(ConsumeRestartMarker(in, st, marker), Status::Ok);
        ASSERT_EQ(marker, 0xD0 + expectRst);
        expectRst = (expectRst + 1) % 8;
        pred[0] = pred[1] = 0;
      }
    }
    EXPECT_EQ(in.pos, data.size());
  }
}

TEST(JpegHuffman, SlidingWindowResumes)
{
  // The caller keeps kMaxBlockInputBytes ahead and slides its buffer as a
  // file reader does; a window may end anywhere, also on a lone 0xFF.
  const StdTables& t = Tables();
  const auto blocks = RandomBlocks(400, 9);
  const std::vector<std::uint8_t> data = Encode(blocks, 0);
  std::vector<std::uint8_t> window;
  std::size_t fed = 0;
  HuffmanInput in{nullptr, 0, 0};
  HuffmanDecodeState st;
  std::int16_t pred[2] = {0, 0};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (in.size - in.pos < kMaxBlockInputBytes && fed < data.size()) {
      window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(in.pos));
      const std::size_t add = std::min<std::size_t>(data.size() - fed, 700 + i % 13);
      window.insert(window.end(), data.begin() + static_cast<std::ptrdiff_t>(fed),
                    data.begin() + static_cast<std::ptrdiff_t>(fed + add));
      fed += add;
      in = HuffmanInput{window.data(), window.size(), 0};
    }
    const int c = i % 3 == 0 ? 0 : 1;
    std::int16_t coef[64];
    ASSERT_EQ(DecodeBlock(in, st, t.dcDec[c], t.acDec[c], pred[c], coef), Status::Ok) << i;
    ASSERT_TRUE(std::equal(coef, coef + 64, blocks[i].begin())) << "block " << i;
  }
}

TEST(JpegHuffman, EncoderIsAllOrNothing)
{
  const StdTables& t = Tables();
  const auto blocks = RandomBlocks(1, 77);
  std::uint8_t buf[kMaxEncodedBlockBytes];
  HuffmanOutput big{buf, sizeof buf, 0};
  HuffmanEncodeState st;
  std::int16_t pred = 0;
  ASSERT_EQ(EncodeBlock(big, st, t.dcEnc[0], t.acEnc[0], pred, blocks[0].data()), Status::Ok);
  const std::size_t needed = big.pos;

  HuffmanOutput small{buf, needed - 1, 0};
  HuffmanEncodeState st2;
  std::int16_t pred2 = 0;
  EXPECT_EQ(EncodeBlock(small, st2, t.dcEnc[0], t.acEnc[0], pred2, blocks[0].data()), Status::OutputFull);
  EXPECT_EQ(small.pos, 0u);
  EXPECT_EQ(pred2, 0);
  EXPECT_EQ(st2.bitCount, 0);

  // An AC value of category 11 has no code in the Annex K tables.
  std::int16_t wide[64] = {0, 2000};
  EXPECT_EQ(EncodeBlock(big, st, t.dcEnc[0], t.acEnc[0], pred, wide), Status::MissingCode);
  std::int16_t wideDc[64] = {32767};
  std::int16_t low = -32768;
  EXPECT_EQ(EncodeBlock(big, st, t.dcEnc[0], t.acEnc[0], low, wideDc), Status::MissingCode);
}

TEST(JpegHuffman, TruncatedAndCorruptInput)
{
  const StdTables& t = Tables();
  std::int16_t coef[64];
  std::int16_t pred = 0;
  {
    HuffmanInput empty{nullptr, 0, 0};
    HuffmanDecodeState st;
    EXPECT_EQ(DecodeBlock(empty, st, t.dcDec[0], t.acDec[0], pred, coef), Status::TruncatedData);
    EXPECT_EQ(st.bitCount, 0);
  }
  {
    // The block's bits run into a marker: the rest reads as zeros.
    const std::uint8_t bytes[] = {0xFF, 0x00, 0xFF, 0xD9};
    HuffmanInput in{bytes, sizeof bytes, 0};
    HuffmanDecodeState st;
    EXPECT_EQ(DecodeBlock(in, st, t.dcDec[0], t.acDec[0], pred, coef), Status::TruncatedData);
    EXPECT_EQ(st.marker, 0xD9);
  }
  {
    // Sixteen one-bits name no code of the DC table.
    const std::uint8_t bytes[] = {0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
    HuffmanInput in{bytes, sizeof bytes, 0};
    HuffmanDecodeState st;
    EXPECT_EQ(DecodeBlock(in, st, t.dcDec[0], t.acDec[0], pred, coef), Status::DataError);
  }
  {
    // A position past the window reads nothing.
    const std::uint8_t bytes[] = {0x2B};
    HuffmanInput in{bytes, sizeof bytes, 9};
    HuffmanDecodeState st;
    EXPECT_EQ(DecodeBlock(in, st, t.dcDec[0], t.acDec[0], pred, coef), Status::TruncatedData);
  }
  // Random bytes through every decoder: statuses only, no stray access
  // (the sanitizers watch), and every call stays inside its window.
  std::mt19937 rng(2024);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> junk(1 + round % 97);
    for (auto& b : junk)
      b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
    HuffmanInput in{junk.data(), junk.size(), 0};
    HuffmanDecodeState st;
    std::int16_t block[64] = {};
    for (int i = 0; i < 40; ++i) {
      const int kind = (round + i) % 5;
      int ss = 1 + i % 20, se = std::min(63, ss + round % 40), al = i % 3;
      Status s;
      switch (kind) {
        case 0: s = DecodeBlock(in, st, t.dcDec[1], t.acDec[1], pred, block); break;
        case 1: s = DecodeDcFirst(in, st, t.dcDec[0], pred, al, block); break;
        case 2: s = DecodeDcRefine(in, st, al, block); break;
        case 3: s = DecodeAcFirst(in, st, t.acDec[0], ss, se, al, block); break;
        default: s = DecodeAcRefine(in, st, t.acDec[1], ss, se, al, block); break;
      }
      ASSERT_TRUE(s == Status::Ok || s == Status::DataError || s == Status::TruncatedData);
      ASSERT_LE(in.pos, junk.size());
      if (st.marker) {
        int m = 0;
        ConsumeRestartMarker(in, st, m);
      }
    }
  }
  HuffmanInput in{nullptr, 0, 0};
  HuffmanDecodeState st;
  std::int16_t block[64] = {};
  EXPECT_EQ(DecodeAcFirst(in, st, t.acDec[0], 0, 63, 0, block), Status::BadArgument);
  EXPECT_EQ(DecodeAcRefine(in, st, t.acDec[0], 5, 4, 0, block), Status::BadArgument);
  EXPECT_EQ(DecodeDcFirst(in, st, t.dcDec[0], pred, 14, block), Status::BadArgument);
}

// Blocks decoded for their DC term alone read exactly the bits of the full
// decode, with its statuses, DC values, positions and markers, and write
// nothing past coef[0] - on coded blocks (short and full ones, with the
// luminance and chrominance tables) and on random bytes, with the masks of
// every block, none and some; and a unit's blocks in one call decode as
// one DecodeBlock call per block does. DC-only blocks pass over their codes
// one at a time and, through skip tables, several at once; besides the
// standard tables, an AC table of a few short codes (zero runs of 16 and
// of 14 among them) on random bytes, whose prefixes hold many codes: the
// passes over several codes meet the end of the block, a top-up and an end
// of block between their codes.
TEST(JpegHuffman, DcOnlyBlocksReadWhatFullDecodesRead)
{
  const StdTables& t = Tables();
  const std::uint8_t shortCounts[16] = {0, 3, 2};
  const std::uint8_t shortValues[] = {0xF0, 0x00, 0x01, 0x11, 0xE1};
  HuffmanDecodeTable shortAc;
  ASSERT_EQ(BuildHuffmanDecodeTable(shortCounts, shortValues, 5, shortAc), Status::Ok);
  auto skipTables = std::make_unique<HuffmanSkipTable[]>(3);
  BuildHuffmanSkipTable(t.acDec[0], skipTables[0]);
  BuildHuffmanSkipTable(t.acDec[1], skipTables[1]);
  BuildHuffmanSkipTable(shortAc, skipTables[2]);
  const HuffmanSkipTable* stdSkips[3] = {&skipTables[0], &skipTables[1], &skipTables[1]};
  const HuffmanSkipTable* shortSkips[3] = {&skipTables[2], &skipTables[2], &skipTables[2]};
  std::mt19937 rng(77);
  std::vector<std::vector<std::uint8_t>> streams;
  for (unsigned seed = 1; seed <= 4; ++seed)
    streams.push_back(Encode(RandomBlocks(60, seed), 0));
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> junk(1 + round % 150);
    for (auto& b : junk)
      b = static_cast<std::uint8_t>(rng() % 9 == 0 ? 0xFF : rng());
    streams.push_back(std::move(junk));
  }
  constexpr int kBlocks = 3;  // luminance, chrominance, chrominance
  const HuffmanDecodeTable* dc[kBlocks] = {&t.dcDec[0], &t.dcDec[1], &t.dcDec[1]};
  const HuffmanDecodeTable* stdAc[kBlocks] = {&t.acDec[0], &t.acDec[1], &t.acDec[1]};
  const HuffmanDecodeTable* shortAcs[kBlocks] = {&shortAc, &shortAc, &shortAc};
  for (std::size_t n = 0; n < streams.size(); ++n) {
    const HuffmanDecodeTable* const* ac = n >= 4 && n % 3 == 0 ? shortAcs : stdAc;
    // Every other stream passes over DC-only blocks' codes through the
    // skip tables, the rest one code at a time.
    const HuffmanSkipTable* const* skips = n % 2 ? nullptr : n >= 4 && n % 3 == 0 ? shortSkips : stdSkips;
    const std::vector<std::uint8_t>& bytes = streams[n];
    const std::uint32_t mask = static_cast<std::uint32_t>(n % 8);
    HuffmanInput full{bytes.data(), bytes.size(), 0};
    HuffmanInput part = full;
    HuffmanInput single = full;
    HuffmanDecodeState fullState, partState, singleState;
    std::int16_t fullPred[kBlocks] = {}, partPred[kBlocks] = {}, singlePred[kBlocks] = {};
    std::int16_t* fullPreds[kBlocks] = {&fullPred[0], &fullPred[1], &fullPred[2]};
    std::int16_t* partPreds[kBlocks] = {&partPred[0], &partPred[1], &partPred[2]};
    for (int unit = 0; unit < 25 && full.pos < bytes.size(); ++unit) {
      std::int16_t fullCoef[64 * kBlocks];
      std::int16_t partCoef[64 * kBlocks];
      std::fill(std::begin(partCoef), std::end(partCoef), std::int16_t{0x5A5A});
      const Status a = DecodeBlocks(full, fullState, kBlocks, dc, ac, fullPreds, fullCoef);
      const Status b = DecodeBlocks(part, partState, kBlocks, dc, ac, partPreds, partCoef, mask, skips);
      ASSERT_EQ(a, b) << n << " " << unit;
      std::int16_t singleCoef[64 * kBlocks];
      Status c = Status::Ok;
      for (int k = 0; k < kBlocks; ++k) {
        const Status s = DecodeBlock(single, singleState, *dc[k], *ac[k], singlePred[k], singleCoef + 64 * k);
        if (c == Status::Ok)
          c = s;
      }
      ASSERT_EQ(a, c) << n << " " << unit;
      ASSERT_EQ(full.pos, single.pos) << n << " " << unit;
      ASSERT_EQ(fullState.bitCount, singleState.bitCount) << n << " " << unit;
      ASSERT_EQ(fullState.bitBuffer, singleState.bitBuffer) << n << " " << unit;
      ASSERT_TRUE(std::equal(std::begin(fullCoef), std::end(fullCoef), std::begin(singleCoef))) << n << " " << unit;
      ASSERT_EQ(full.pos, part.pos) << n << " " << unit;
      ASSERT_EQ(fullState.bitCount, partState.bitCount) << n << " " << unit;
      ASSERT_EQ(fullState.bitBuffer, partState.bitBuffer) << n << " " << unit;
      ASSERT_EQ(fullState.marker, partState.marker) << n << " " << unit;
      for (int k = 0; k < kBlocks; ++k) {
        ASSERT_EQ(fullPred[k], partPred[k]) << n << " " << unit;
        ASSERT_EQ(fullCoef[64 * k], partCoef[64 * k]) << n << " " << unit;
        for (int i = 1; i < 64; ++i)
          ASSERT_EQ(partCoef[64 * k + i], (mask >> k) & 1 ? std::int16_t{0x5A5A} : fullCoef[64 * k + i])
              << n << " " << unit << " " << k << " " << i;
      }
      if (fullState.marker) {
        int m1 = 0, m2 = 0;
        ConsumeRestartMarker(full, fullState, m1);
        ConsumeRestartMarker(part, partState, m2);
        ConsumeRestartMarker(single, singleState, m2);
      }
    }
  }
}
