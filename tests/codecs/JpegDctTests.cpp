// Transform primitives against a double-precision reference DCT.
#include <array>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegKernels.h"
#include "codecs/jpeg/primitives/JpegTables.h"

using namespace qixjpeg::prim;

namespace {

// The DCT basis c(u) cos((2x + 1) u pi / 16) at [u * 8 + x], worked out
// once: the reference transforms below read it 8,192 times a block.
const std::array<double, 64>& Basis()
{
  // The local static is built on the first call and reused afterwards, so the 64 cosines are
  // worked out once, whichever test runs first.
  static const auto table = [] {
    std::array<double, 64> t{};
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) {
        // These weights, sqrt(1/8) for u = 0 and 1/2 otherwise, make the basis orthonormal. The
        // inverse is then the transpose, which is why one table serves both reference transforms.
        const double cu = u == 0 ? std::sqrt(0.125) : 0.5;
        t[u * 8 + x] = cu * std::cos((2 * x + 1) * u * std::acos(-1.0) / 16.0);
      }
    return t;
  }();
  return table;
}

// Direct evaluation of the definition: each of the 64 outputs sums over all 64 inputs, so in and
// out must not overlap. Rows of out are vertical frequencies and columns horizontal ones. A flat
// block of value p gives out[0] = 64 * p / 8 = 8p and zeros elsewhere, up to double rounding.
void RefFdct(const double in[64], double out[64])
{
  const double* b = Basis().data();
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          s += b[u * 8 + y] * b[v * 8 + x] * in[y * 8 + x];
      out[u * 8 + v] = s;
    }
}

// The same sum with the table's frequency and position roles exchanged. A block holding only a DC
// term d comes out as d / 8 in every sample. The result is left unrounded; the caller rounds it.
void RefIdct(const double in[64], double out[64])
{
  const double* b = Basis().data();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
          s += b[u * 8 + y] * b[v * 8 + x] * in[u * 8 + v];
      out[y * 8 + x] = s;
    }
}

// IEEE 1180-1990: random pixel blocks in [-low, high], their exact DCT
// rounded and clipped to 12 bits, inverse-transformed by the reference and
// by the transform under test, outputs rounded and clipped to [-256, 255].
void Ieee1180(int low, int high, int sign, int blocks)
{
  // The seed depends on range and sign, so each run has its own data yet repeats exactly. For sign
  // = -1 the product wraps as unsigned, which is defined and amounts to subtracting 3.
  std::mt19937 rng(1180u + low * 7u + high + sign * 3u);
  std::uniform_int_distribution<int> dist(-low, high);
  double sumErr[64] = {}, sumSq[64] = {};
  int peak = 0;
  for (int n = 0; n < blocks; ++n) {
    double px[64], f[64], ref[64];
    // With sign = -1 the range is mirrored: [-256, 255] becomes [-255, 256].
    for (double& v : px)
      v = sign * dist(rng);
    RefFdct(px, f);
    std::int16_t coef[64];
    double fq[64];
    for (int i = 0; i < 64; ++i) {
      // The same rounded and clipped value goes to both inverse transforms, so the errors measured
      // below come from the inverse alone. The clip matters for the 300 range: a flat block of 300
      // has a DC term of 2400, which becomes 2047.
      fq[i] = std::clamp(std::round(f[i]), -2048.0, 2047.0);
      coef[i] = static_cast<std::int16_t>(fq[i]);
    }
    RefIdct(fq, ref);
    std::int16_t out[64];
    InverseDct8x8(coef, out);
    for (int i = 0; i < 64; ++i) {
      const int r = static_cast<int>(std::clamp(std::round(ref[i]), -256.0, 255.0));
      // The explicit int lets the 16-bit sample be compared with int limits; both sides are
      // clipped to the same range before they are subtracted.
      const int t = std::clamp<int>(out[i], -256, 255);
      const int e = t - r;
      peak = std::max(peak, std::abs(e));
      // Signed errors are summed per position so that a steady bias shows, while opposite errors
      // cancel; the squares keep the size of the errors that cancel here.
      sumErr[i] += e;
      sumSq[i] += e * e;
    }
  }
  double totalErr = 0, totalSq = 0;
  for (int i = 0; i < 64; ++i) {
    // With 4000 blocks, a position may gather a net error of at most 60 and a squared error of at
    // most 240.
    EXPECT_LE(std::abs(sumErr[i] / blocks), 0.015) << "mean error at " << i;
    EXPECT_LE(sumSq[i] / blocks, 0.06) << "mean square error at " << i;
    totalErr += sumErr[i];
    totalSq += sumSq[i];
  }
  EXPECT_LE(peak, 1);
  // Over all 64 * 4000 = 256000 samples the limits are tighter than per position: a net error of
  // 384 and a squared error of 5120.
  EXPECT_LE(std::abs(totalErr) / (64.0 * blocks), 0.0015);
  EXPECT_LE(totalSq / (64.0 * blocks), 0.02);
}

}  // namespace

TEST(JpegDct, InverseDctMeetsIeee1180Bounds)
{
  const int blocks = 4000;
  for (int sign : {1, -1}) {
    SCOPED_TRACE(sign);
    Ieee1180(256, 255, sign, blocks);
    Ieee1180(5, 5, sign, blocks);
    Ieee1180(300, 300, sign, blocks);
  }
  std::int16_t zero[64] = {}, out[64];
  // The fill with 99 makes any sample the transform fails to write stand out from the expected 0.
  std::fill(out, out + 64, std::int16_t{99});
  InverseDct8x8(zero, out);
  for (std::int16_t v : out)
    EXPECT_EQ(v, 0);
}

TEST(JpegDct, InverseDctVariantsAgree)
{
  // Dequantisation, the 8-bit form, in-place use and the flat-block
  // shortcut all give what the plain path gives.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coefDist(-40, 40);
  std::uniform_int_distribution<int> qDist(1, 60);
  for (int n = 0; n < 500; ++n) {
    std::int16_t coef[64];
    std::uint16_t q[64];
    for (int i = 0; i < 64; ++i) {
      // Every fifth block keeps only its DC term, which gives the flat-block case; the others have
      // random AC terms too.
      coef[i] = static_cast<std::int16_t>((n % 5 == 0 && i > 0) ? 0 : coefDist(rng));
      // The largest product is 40 * 60 = 2400, so dequantisation never saturates here and the
      // paths can be compared exactly.
      q[i] = static_cast<std::uint16_t>(qDist(rng));
    }
    // Dequantize8x8 overwrites its block, so it works on a copy; coef must stay quantised for the
    // 8-bit form, which takes the table itself.
    std::int16_t deq[64];
    std::copy(coef, coef + 64, deq);
    Dequantize8x8(deq, q);
    std::int16_t samples[64];
    InverseDct8x8(deq, samples);
    // The stride of 10 is wider than the 8 samples of a row, so code that took the stride to be 8
    // would put later rows in the wrong place.
    std::uint8_t px[8 * 10];
    InverseDct8x8To8u(coef, q, px, 10);
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(px[(i / 8) * 10 + i % 8], std::clamp(samples[i] + 128, 0, 255)) << n << " " << i;
    // This must come last, since source and destination are the same array and the coefficients
    // are lost.
    InverseDct8x8(deq, deq);
    ASSERT_TRUE(std::equal(deq, deq + 64, samples));
  }
  // A flat block: (dc + 4) >> 3 everywhere, as the full transform gives.
  std::int16_t flat[64] = {-803}, out[64];
  // The shift rounds down: (-803 + 4) >> 3 is -799 / 8 = -99.875, giving -100, the nearest integer
  // to -803 / 8 = -100.375.
  InverseDct8x8(flat, out);
  for (std::int16_t v : out)
    EXPECT_EQ(v, (-803 + 4) >> 3);
}

TEST(JpegDct, DequantisationSaturates)
{
  // 1000 * 100 = 100000 does not fit in 16 bits and must stop at the type's limits instead of
  // wrapping; the small values show that ordinary products stay exact.
  std::int16_t block[64] = {1000, -1000, 3, -3};
  std::uint16_t q[64];
  std::fill(q, q + 64, std::uint16_t{100});
  Dequantize8x8(block, q);
  EXPECT_EQ(block[0], 32767);
  EXPECT_EQ(block[1], -32768);
  EXPECT_EQ(block[2], 300);
  EXPECT_EQ(block[3], -300);
}

TEST(JpegDct, CorruptCoefficientsStayDefined)
{
  // Extreme values (which no valid stream holds) wrap inside the transform;
  // under the sanitizers this proves the arithmetic is defined.
  std::int16_t coef[64];
  std::uint16_t q[64];
  // Signs alternate with full magnitude, and each step is the largest a 16-bit table can hold. The
  // extreme product, -32768 * 65535 = -2147450880, only just fits in a signed 32-bit integer.
  for (int i = 0; i < 64; ++i) {
    coef[i] = static_cast<std::int16_t>(i % 2 ? 32767 : -32768);
    q[i] = 65535;
  }
  std::int16_t out[64];
  InverseDct8x8(coef, out);
  std::uint8_t px[64];
  InverseDct8x8To8u(coef, q, px, 8);
  // The sample values are not checked, only that the calls complete and that this one accepts its
  // arguments.
  EXPECT_EQ(InverseDctBoxAverage(coef, out, 8, 2, 2, BoxRounding::Up), Status::Ok);
}

TEST(JpegDct, ForwardDctMatchesReference)
{
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> dist(-128, 127);
  int exact = 0, total = 0;
  for (int n = 0; n < 500; ++n) {
    std::int16_t block[64];
    double px[64], f[64];
    for (int i = 0; i < 64; ++i) {
      block[i] = static_cast<std::int16_t>(dist(rng));
      px[i] = block[i];
    }
    // The reference reads the copy in px, because ForwardDct8x8 replaces the pixels in block with
    // coefficients.
    RefFdct(px, f);
    ForwardDct8x8(block);
    for (int i = 0; i < 64; ++i) {
      const double r = std::round(f[i]);
      ASSERT_LE(std::abs(block[i] - r), 1.0);
      exact += block[i] == r;
      ++total;
    }
  }
  // Being within 1 everywhere is not enough: of the 500 * 64 = 32000 coefficients, more than 31680
  // must equal the rounded reference.
  EXPECT_GT(exact, total * 99 / 100);
}

TEST(JpegDct, QuantisationRoundsHalfAwayFromZero)
{
  std::uint16_t table[64];
  std::int16_t block[64];
  // Odd steps can never give a tie, since 2|c| is even and an odd multiple of q is odd. This loop
  // therefore tests plain nearest rounding, and the ties follow separately below.
  for (int q = 1; q <= 255; q += 2) {
    std::fill(table, table + 64, static_cast<std::uint16_t>(q));
    // Blocks of 64 consecutive values cover each coefficient from -2048 to 2047 for each step
    // tried.
    for (int base = -2048; base < 2048; base += 64) {
      for (int i = 0; i < 64; ++i)
        block[i] = static_cast<std::int16_t>(base + i);
      Quantize8x8(block, table);
      for (int i = 0; i < 64; ++i) {
        // Quantize8x8 worked in place, so the original coefficient is rebuilt from its position.
        const int c = base + i;
        // Integer form of |c| / q + 1/2 rounded down, with the sign put back afterwards. For c =
        // -8 and q = 5, (16 + 5) / 10 = 2, so the result is -2.
        const int m = (std::abs(c) * 2 + q) / (2 * q);
        ASSERT_EQ(block[i], c < 0 ? -m : m) << c << " / " << q;
      }
    }
  }
  // Even steps give exact ties: 15 / 10 -> 2, -15 / 10 -> -2, 14 / 10 -> 1.
  std::fill(table, table + 64, std::uint16_t{10});
  std::int16_t ties[64] = {15, -15, 14, -14, 5, -5, 4};
  Quantize8x8(ties, table);
  EXPECT_EQ(ties[0], 2);
  EXPECT_EQ(ties[1], -2);
  EXPECT_EQ(ties[2], 1);
  EXPECT_EQ(ties[3], -1);
  EXPECT_EQ(ties[4], 1);
  EXPECT_EQ(ties[5], -1);
  EXPECT_EQ(ties[6], 0);
}

TEST(JpegDct, FusedForwardQuantisationMatchesReference)
{
  std::uint16_t q[64];
  QuantFwdTableInit(kStdLuminanceQuantZigZag, q);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> dist(-128, 127);
  for (int n = 0; n < 300; ++n) {
    std::int16_t block[64], out[64];
    double px[64], f[64];
    for (int i = 0; i < 64; ++i) {
      block[i] = static_cast<std::int16_t>(dist(rng));
      px[i] = block[i];
    }
    RefFdct(px, f);
    // The fused call may round differently from the reference's single rounding of f / q, so a
    // difference of 1 is allowed.
    ForwardDctQuantize8x8(block, out, q);
    for (int i = 0; i < 64; ++i)
      ASSERT_LE(std::abs(out[i] - std::round(f[i] / q[i])), 1.0);
  }
}

TEST(JpegDct, QuantTablesTakeNaturalOrder)
{
  // Annex K.1 in natural order.
  const std::uint8_t k1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                               14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                               18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                               49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  std::uint16_t inv[64], fwd[64];
  QuantInvTableInit(kStdLuminanceQuantZigZag, inv);
  QuantFwdTableInit(kStdLuminanceQuantZigZag, fwd);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(inv[i], k1[i]);
    EXPECT_EQ(fwd[i], k1[i]);
    // Holding for all 64 indices, this shows that the two order tables are exact inverses.
    EXPECT_EQ(kZigZagToNatural[kNaturalToZigZag[i]], i);
  }
  std::uint16_t raw16[64];
  for (int i = 0; i < 64; ++i)
    raw16[i] = static_cast<std::uint16_t>(kStdChrominanceQuantZigZag[i] * 300);
  // Source and destination are one array, so the reordering must not overwrite entries it has yet
  // to read. The factor 300 makes the steps too large for 8 bits: 17 * 300 = 5100.
  QuantInvTableInit16(raw16, raw16);  // in place
  EXPECT_EQ(raw16[0], 17 * 300);
  EXPECT_EQ(raw16[1], 18 * 300);
  EXPECT_EQ(raw16[8], 18 * 300);
  // Natural index 9 is row 1, column 1, which is fifth in zigzag order, so the value 21 must move
  // there from index 4.
  EXPECT_EQ(raw16[9], 21 * 300);

  std::uint8_t zeros[64] = {};
  QuantFwdTableInit(zeros, fwd);
  // A zero step becomes 1 in the forward table. The entry held 13 from the earlier call, so the 1
  // can only come from this one.
  EXPECT_EQ(fwd[17], 1);
}

TEST(JpegDct, BoxAveragesFollowTheirRounding)
{
  struct Case {
    int w, h, validRows;
    BoxRounding rounding;
  };
  const Case cases[] = {
      {2, 2, 8, BoxRounding::Up},         {4, 4, 8, BoxRounding::Up},
      {2, 2, 5, BoxRounding::Up},         {4, 4, 3, BoxRounding::Up},
      {2, 2, 8, BoxRounding::TowardZero}, {1, 2, 8, BoxRounding::TowardZero},
      {2, 4, 8, BoxRounding::TowardZero}, {4, 4, 8, BoxRounding::TowardZero},
      {4, 8, 8, BoxRounding::TowardZero}, {8, 8, 1, BoxRounding::TowardZero},
      {1, 2, 8, BoxRounding::Up},         {4, 8, 8, BoxRounding::Up},
      {8, 8, 6, BoxRounding::Up},
  };
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> dist(-300, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rows " << c.validRows);
    for (int n = 0; n < 50; ++n) {
      std::int16_t coef[64];
      // The pointer difference is the coefficient's index, so magnitudes fall with it: up to 300
      // for DC, but at most 300 / 64 = 4 for the last one.
      for (std::int16_t& v : coef)
        v = static_cast<std::int16_t>(dist(rng) / (1 + (&v - coef)));
      std::int16_t s[64];
      InverseDct8x8(coef, s);
      // Rows past validRows count as copies of the last valid row. With validRows = 5, rows 5 to 7
      // take the samples of row 4 before the averages are formed.
      for (int y = c.validRows; y < 8; ++y)
        std::copy(s + (c.validRows - 1) * 8, s + c.validRows * 8, s + y * 8);
      std::int16_t out[8 * 16];
      ASSERT_EQ(InverseDctBoxAverage(coef, out, 16, c.w, c.h, c.rounding, c.validRows), Status::Ok);
      const int n2 = c.w * c.h;
      for (int oy = 0; oy < 8 / c.h; ++oy)
        for (int ox = 0; ox < 8 / c.w; ++ox) {
          int sum = 0;
          for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
              sum += s[(oy * c.h + y) * 8 + ox * c.w + x];
          // Up rounds towards plus infinity, not away from zero. For four samples, a sum of 5
          // gives 2 with Up and 1 with TowardZero, while a sum of -5 gives -1 with both.
          const int expect = c.rounding == BoxRounding::Up
                                 ? static_cast<int>(std::ceil(sum / static_cast<double>(n2)))
                                 : sum / n2;
          ASSERT_EQ(out[oy * 16 + ox], expect);
        }
    }
  }
  std::int16_t coef[64] = {};
  // A width of 3 does not divide the block, and a count of 0 valid rows leaves nothing to average;
  // both are refused through the status.
  EXPECT_EQ(InverseDctBoxAverage(coef, coef, 8, 3, 2, BoxRounding::Up), Status::BadArgument);
  EXPECT_EQ(InverseDctBoxAverage(coef, coef, 8, 2, 2, BoxRounding::Up, 0), Status::BadArgument);
}

TEST(JpegDct, DirectBoxAveragesStayWithinOneOfTheFullTransform)
{
  // Whole blocks at sizes 4 and 2 no longer run the full transform: each
  // result is within 1 of the full transform's box average (the former
  // output), mostly equal, and flat blocks give exactly the flat value.
  std::mt19937 rng(11);
  int compared = 0;
  int equal = 0;
  for (int n = 0; n < 4000; ++n) {
    std::uint16_t q[64];
    for (std::uint16_t& v : q)
      v = static_cast<std::uint16_t>(1 + rng() % 12);
    std::int16_t coef[64] = {};
    // The cast to int comes before the subtraction, as unsigned arithmetic would wrap below 120.
    // DC times step reaches 120 * 12 = 1440, a level of 180, so the clamp to 8 bits is exercised
    // as well.
    coef[0] = static_cast<std::int16_t>(static_cast<int>(rng() % 240) - 120);
    const int terms = n % 9 == 0 ? 0 : 1 + static_cast<int>(rng() % 40);
    for (int t = 0; t < terms; ++t) {
      const int k = 1 + static_cast<int>(rng() % 63);
      // Integer division gives a range of 1 + 400 / 5 / 4 = 21 at k = 1 and 1 + 400 / 67 / 4 = 2
      // at k = 63.
      const int range = 1 + 400 / (k + 4) / 4;  // energy falling with frequency
      coef[k] = static_cast<std::int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
    }
    std::int16_t deq[64];
    std::copy(coef, coef + 64, deq);
    Dequantize8x8(deq, q);
    for (int size : {4, 2}) {
      SCOPED_TRACE(testing::Message() << "block " << n << " size " << size);
      std::int16_t avg[64];
      // An output of size 4 averages 2x2 boxes and one of size 2 averages 4x4 boxes.
      ASSERT_EQ(InverseDctBoxAverage(deq, avg, 8, 8 / size, 8 / size, BoxRounding::Up), Status::Ok);
      std::uint8_t got[64] = {}, portable[64] = {};
      InverseDctReduce8u(coef, q, size, 8, got, 8);
      InverseDctReduce8uPortable(coef, q, size, 8, portable, 8);
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const int expect = std::clamp(avg[y * 8 + x] + 128, 0, 255);
          ASSERT_LE(std::abs(got[y * 8 + x] - expect), terms == 0 ? 0 : 1);
          // The two forms may differ from the full transform's average, but never from each other.
          ASSERT_EQ(portable[y * 8 + x], got[y * 8 + x]);
          ++compared;
          equal += got[y * 8 + x] == expect ? 1 : 0;
        }
    }
  }
  // 4000 blocks give 16 + 4 values each, 80000 in all, of which at least 64000 must match exactly.
  EXPECT_GE(equal, compared * 8 / 10);  // no bias: most agree exactly
}

TEST(JpegDct, EighthScaleValues)
{
  // A dequantised DC of 800 and no AC: the 1/8 value is 100.
  std::int16_t coef[64] = {800};
  EXPECT_EQ(DcOnlyValue(coef), 100);
  std::int16_t out[64];
  ASSERT_EQ(InverseDctBoxAverage(coef, out, 8, 8, 8, BoxRounding::TowardZero), Status::Ok);
  EXPECT_EQ(out[0], 100);
  // Partial block: the mean of the valid rows only, truncated.
  coef[8] = 120;  // a vertical ramp
  std::int16_t s[64];
  InverseDct8x8(coef, s);
  int sum = 0;
  for (int i = 0; i < 24; ++i)
    sum += s[i];
  // The ramp lifts the top rows, so the mean of the first three is about 117 while the whole
  // block's is 100; returning the DC value alone would fail.
  EXPECT_EQ(InverseDctMeanOfRows(coef, 3), sum / 24);
}

TEST(JpegDct, LevelShiftClamps)
{
  const std::int16_t in[20] = {127, -129, 0, 128, -128, 300, -300, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  std::uint8_t out[20];
  // Adds 128 and clamps: 128 becomes 256 and stops at 255, -129 becomes -1 and stops at 0. The
  // length of 20 is no multiple of 8 or 16, and out[19] = 17 + 128 checks the leftover tail.
  LevelShiftRow(in, out, 20);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 128);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[19], 145);
}
