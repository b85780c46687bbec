#include "codecs/jpeg/primitives/JpegDct.h"

#include "codecs/jpeg/primitives/JpegKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The loops below are written for the compiler's auto-vectoriser: fixed trip
// counts, one contiguous array per operand, restrict-qualified pointers and
// no branches in the lane loops.

namespace qixjpeg::prim {

namespace {

using u32 = std::uint32_t;

// Integer arithmetic of the inverse DCT is done in unsigned 32-bit values so
// that out-of-range input wraps (as SIMD decoders do) instead of being
// undefined; for every valid stream no value ever wraps, and the results are
// those of the signed transform.
constexpr u32 K(int v) { return static_cast<u32>(v); }

// Rounded arithmetic right shift of a wrapped value.
template <int N>
inline u32 Descale(u32 x)
{
  return static_cast<u32>(static_cast<std::int32_t>(x + (u32{1} << (N - 1))) >> N);
}

// One 1-D pass over 8 lanes: in[k * 8 + lane] (frequency k) gives
// out[n * 8 + lane] (sample n), descaled by Shift bits. 13-bit fixed-point
// constants of the Loeffler-Ligtenberg-Moschytz factorisation.
template <int Shift>
void IdctPass(const u32* __restrict in, u32* __restrict out)
{
  for (int i = 0; i < 8; ++i) {
    u32 z2 = in[2 * 8 + i];
    u32 z3 = in[6 * 8 + i];
    u32 z1 = (z2 + z3) * K(4433);
    u32 tmp2 = z1 + z3 * K(-15137);
    u32 tmp3 = z1 + z2 * K(6270);
    z2 = in[0 * 8 + i];
    z3 = in[4 * 8 + i];
    u32 tmp0 = (z2 + z3) << 13;
    u32 tmp1 = (z2 - z3) << 13;
    const u32 tmp10 = tmp0 + tmp3;
    const u32 tmp13 = tmp0 - tmp3;
    const u32 tmp11 = tmp1 + tmp2;
    const u32 tmp12 = tmp1 - tmp2;

    tmp0 = in[7 * 8 + i];
    tmp1 = in[5 * 8 + i];
    tmp2 = in[3 * 8 + i];
    tmp3 = in[1 * 8 + i];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    u32 z4 = tmp1 + tmp3;
    const u32 z5 = (z3 + z4) * K(9633);
    tmp0 *= K(2446);
    tmp1 *= K(16819);
    tmp2 *= K(25172);
    tmp3 *= K(12299);
    z1 *= K(-7373);
    z2 *= K(-20995);
    z3 *= K(-16069);
    z4 *= K(-3196);
    z3 += z5;
    z4 += z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    out[0 * 8 + i] = Descale<Shift>(tmp10 + tmp3);
    out[7 * 8 + i] = Descale<Shift>(tmp10 - tmp3);
    out[1 * 8 + i] = Descale<Shift>(tmp11 + tmp2);
    out[6 * 8 + i] = Descale<Shift>(tmp11 - tmp2);
    out[2 * 8 + i] = Descale<Shift>(tmp12 + tmp1);
    out[5 * 8 + i] = Descale<Shift>(tmp12 - tmp1);
    out[3 * 8 + i] = Descale<Shift>(tmp13 + tmp0);
    out[4 * 8 + i] = Descale<Shift>(tmp13 - tmp0);
  }
}

template <typename Out>
void Transpose(const u32* __restrict in, Out* __restrict out)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      out[c * 8 + r] = static_cast<Out>(in[r * 8 + c]);
}

bool AcAllZero(const std::int16_t* __restrict coef)
{
  // Masking the DC term keeps the trip count at 64 for the vectoriser.
  int bits = 0;
  for (int i = 0; i < 64; ++i)
    bits |= coef[i] & (i == 0 ? 0 : 0xFFFF);
  return bits == 0;
}

// The transform proper: 64 results as signed 32-bit values (wrapped) in
// natural order, before any clamping. quant may be null.
void IdctCore(const std::int16_t* __restrict coef, const std::uint16_t* __restrict quant,
              std::int32_t* __restrict result)
{
  if (AcAllZero(coef)) {
    // A flat block: the two passes reduce exactly to (dc + 4) >> 3.
    const std::int32_t dc = quant ? std::int32_t{coef[0]} * quant[0] : coef[0];
    const std::int32_t v = (dc + 4) >> 3;
    for (int i = 0; i < 64; ++i)
      result[i] = v;
    return;
  }
  alignas(32) u32 a[64];
  alignas(32) u32 b[64];
  if (quant) {
    for (int i = 0; i < 64; ++i)
      a[i] = static_cast<u32>(std::int32_t{coef[i]}) * quant[i];
  } else {
    for (int i = 0; i < 64; ++i)
      a[i] = static_cast<u32>(std::int32_t{coef[i]});
  }
  IdctPass<11>(a, b);  // b: row n of samples, horizontal frequency c
  Transpose(b, a);     // a: frequency c, lane n
  IdctPass<18>(a, b);  // b: column m, lane (row) n
  Transpose(b, result);
}

void IdctToInt16(const std::int16_t* coef, std::int16_t* __restrict out)
{
  alignas(32) std::int32_t r[64];
  IdctCore(coef, nullptr, r);
  for (int i = 0; i < 64; ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(r[i], -32768, 32767));
}

bool IsBoxSize(int v) { return v == 1 || v == 2 || v == 4 || v == 8; }

// Of a box's sample count: a power of two from 1 to 64.
int Log2(int v) { return std::countr_zero(static_cast<unsigned>(v)); }

// Orthonormal DCT-II basis: c[u * 8 + x] = c(u) / 2 * cos((2x + 1) u pi / 16),
// and its transpose.
struct DctBasis {
  float c[64];
  float ct[64];
};

// Built on first use rather than at start-up, so that no other static
// initialiser can see it unfilled.
const DctBasis& Basis()
{
  static const DctBasis basis = [] {
    DctBasis b{};
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; ++u) {
      const double cu = u == 0 ? std::sqrt(0.125) : 0.5;
      for (int x = 0; x < 8; ++x) {
        const float v = static_cast<float>(cu * std::cos((2 * x + 1) * u * pi / 16.0));
        b.c[u * 8 + x] = v;
        b.ct[x * 8 + u] = v;
      }
    }
    return b;
  }();
  return basis;
}

// F = C * X * C^T in single precision, both passes over contiguous rows.
void FdctFloat(const std::int16_t* __restrict samples, float* __restrict out)
{
  const DctBasis& basis = Basis();
  alignas(32) float x[64];
  alignas(32) float t[64] = {};
  for (int i = 0; i < 64; ++i)
    x[i] = samples[i];
  for (int u = 0; u < 8; ++u)
    for (int k = 0; k < 8; ++k) {
      const float cuk = basis.c[u * 8 + k];
      for (int j = 0; j < 8; ++j)
        t[u * 8 + j] += cuk * x[k * 8 + j];
    }
  for (int i = 0; i < 64; ++i)
    out[i] = 0.0f;
  for (int u = 0; u < 8; ++u)
    for (int k = 0; k < 8; ++k) {
      const float tuk = t[u * 8 + k];
      for (int v = 0; v < 8; ++v)
        out[u * 8 + v] += tuk * basis.ct[k * 8 + v];
    }
}

}  // namespace

void Dequantize8x8(std::int16_t* __restrict block, const std::uint16_t* __restrict quantNatural)
{
  for (int i = 0; i < 64; ++i)
    block[i] = static_cast<std::int16_t>(
        std::clamp(std::int32_t{block[i]} * quantNatural[i], -32768, 32767));
}

void InverseDct8x8(const std::int16_t coef[64], std::int16_t out[64])
{
  alignas(32) std::int16_t tmp[64];
  IdctToInt16(coef, tmp);
  std::copy(tmp, tmp + 64, out);
}

void InverseDct8x8To8u(const std::int16_t coef[64], const std::uint16_t* quantNatural,
                       std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  if (ActiveKernelLevel() >= KernelLevel::Sse2)
    InverseDct8x8To8uSse2(coef, quantNatural, dst, dstStep);
  else
    InverseDct8x8To8uPortable(coef, quantNatural, dst, dstStep);
}

void InverseDct8x8To8uBlocks(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                             std::uint8_t* const* dst, const std::ptrdiff_t* step)
{
  if (ActiveKernelLevel() >= KernelLevel::Avx2) {
    InverseDct8x8To8uBlocksAvx2(count, coef, quant, dst, step);
    return;
  }
  for (int i = 0; i < count; ++i)
    InverseDct8x8To8u(coef[i], quant[i], dst[i], step[i]);
}

void InverseDct8x8To8uPortable(const std::int16_t coef[64], const std::uint16_t* quantNatural,
                               std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  alignas(32) std::int32_t r[64];
  IdctCore(coef, quantNatural, r);
  alignas(32) std::uint8_t px[64];
  for (int i = 0; i < 64; ++i)
    px[i] = static_cast<std::uint8_t>(std::clamp(r[i] + 128, 0, 255));
  for (int y = 0; y < 8; ++y)
    std::memcpy(dst + y * dstStep, px + y * 8, 8);
}

Status InverseDctBoxAverage(const std::int16_t coef[64], std::int16_t* out, std::ptrdiff_t outStep,
                            int boxWidth, int boxHeight, BoxRounding rounding, int validRows)
{
  if (!IsBoxSize(boxWidth) || !IsBoxSize(boxHeight) || validRows < 1 || validRows > 8 || !coef ||
      !out)
    return Status::BadArgument;
  alignas(32) std::int16_t s[64];
  IdctToInt16(coef, s);
  for (int y = validRows; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      s[y * 8 + x] = s[(validRows - 1) * 8 + x];

  const int outW = 8 / boxWidth;
  const int outH = 8 / boxHeight;
  const int n = boxWidth * boxHeight;
  const int shift = Log2(n);
  std::int16_t result[64];
  for (int oy = 0; oy < outH; ++oy)
    for (int ox = 0; ox < outW; ++ox) {
      std::int32_t sum = 0;
      for (int y = 0; y < boxHeight; ++y)
        for (int x = 0; x < boxWidth; ++x)
          sum += s[(oy * boxHeight + y) * 8 + ox * boxWidth + x];
      const std::int32_t avg = rounding == BoxRounding::Up ? (sum + n - 1) >> shift : sum / n;
      result[oy * outW + ox] = static_cast<std::int16_t>(avg);
    }
  for (int oy = 0; oy < outH; ++oy)
    for (int ox = 0; ox < outW; ++ox)
      out[oy * outStep + ox] = result[oy * outW + ox];
  return Status::Ok;
}

std::int16_t InverseDctMeanOfRows(const std::int16_t coef[64], int validRows)
{
  validRows = std::clamp(validRows, 1, 8);
  alignas(32) std::int16_t s[64];
  IdctToInt16(coef, s);
  std::int32_t sum = 0;
  for (int i = 0; i < validRows * 8; ++i)
    sum += s[i];
  return static_cast<std::int16_t>(sum / (validRows * 8));
}

void InverseDctBoxDirect8u(const std::int16_t deq[64], int size, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  if (size != 4 && size != 2)
    return;
  const std::int16_t(*basis)[8] = size == 4 ? kBoxBasis4 : kBoxBasis2;
  const u32 bias = static_cast<u32>(size == 4 ? kBoxBias4 : kBoxBias2);
  // Pass 1, down the columns: t[m][u] for output row m, horizontal
  // frequency u, with 2 fractional bits.
  u32 t[4][8];
  for (int m = 0; m < size; ++m)
    for (int u = 0; u < 8; ++u) {
      u32 acc = 0;
      for (int v = 0; v < 8; ++v)
        acc += K(basis[m][v]) * static_cast<u32>(std::int32_t{deq[v * 8 + u]});
      t[m][u] = Descale<11>(acc);
    }
  // Pass 2, along the rows.
  for (int m = 0; m < size; ++m)
    for (int l = 0; l < size; ++l) {
      u32 acc = 0;
      for (int u = 0; u < 8; ++u)
        acc += K(basis[l][u]) * t[m][u];
      const std::int32_t v = static_cast<std::int32_t>(acc + bias) >> 15;
      dst[m * dstStep + l] = static_cast<std::uint8_t>(std::clamp(v + 128, 0, 255));
    }
}

void InverseDctReduce8u(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size, int validRows,
                        std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  if (ActiveKernelLevel() >= KernelLevel::Sse2)
    InverseDctReduce8uSse2(coef, quantNatural, size, validRows, dst, dstStep);
  else
    InverseDctReduce8uPortable(coef, quantNatural, size, validRows, dst, dstStep);
}

void InverseDctReduce8uBlocks(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                              int size, const int* validRows, std::uint8_t* const* dst, const std::ptrdiff_t* step)
{
  if (ActiveKernelLevel() >= KernelLevel::Avx2) {
    InverseDctReduce8uBlocksAvx2(count, coef, quant, size, validRows, dst, step);
    return;
  }
  for (int i = 0; i < count; ++i)
    InverseDctReduce8u(coef[i], quant[i], size, validRows[i], dst[i], step[i]);
}

void InverseDctReduce8uPortable(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size,
                                int validRows, std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  if (validRows < 1 || validRows > 8 || !IsBoxSize(size))
    return;
  if (size == 8) {
    InverseDct8x8To8uPortable(coef, quantNatural, dst, dstStep);
    return;
  }
  auto shift = [](int v) { return static_cast<std::uint8_t>(std::clamp(v + 128, 0, 255)); };
  if (size == 1 && validRows == 8) {
    // The DC term alone (a caller may leave the AC terms unwritten).
    dst[0] = DcOnlyValue8u(coef[0], quantNatural);
    return;
  }
  alignas(32) std::int16_t deq[64];
  std::copy(coef, coef + 64, deq);
  if (quantNatural)
    Dequantize8x8(deq, quantNatural);
  if (size == 1) {
    dst[0] = shift(validRows == 8 ? DcOnlyValue(deq) : InverseDctMeanOfRows(deq, validRows));
    return;
  }
  if (validRows == 8) {
    if (AcAllZero(coef)) {
      // The flat block's inverse DCT, as the full transform gives it.
      const std::uint8_t v = shift((deq[0] + 4) >> 3);
      for (int y = 0; y < size; ++y)
        std::memset(dst + y * dstStep, v, static_cast<std::size_t>(size));
    } else {
      InverseDctBoxDirect8u(deq, size, dst, dstStep);
    }
    return;
  }
  alignas(32) std::int16_t out[64];
  const int box = 8 / size;
  InverseDctBoxAverage(deq, out, 8, box, box, BoxRounding::Up, validRows);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      dst[y * dstStep + x] = shift(out[y * 8 + x]);
}

void ForwardDct8x8(std::int16_t* __restrict block)
{
  alignas(32) float f[64];
  FdctFloat(block, f);
  // Samples of 16 bits give coefficients below 2^19 in magnitude, so the
  // conversions stay in range; the narrowing wraps only for such input.
  for (int i = 0; i < 64; ++i) {
    const std::int32_t m = static_cast<std::int32_t>(std::fabs(f[i]) + 0.5f);
    block[i] = static_cast<std::int16_t>(f[i] < 0.0f ? -m : m);
  }
}

void Quantize8x8(std::int16_t* __restrict block, const std::uint16_t* __restrict quantNatural)
{
  // Division in single precision is exact here: for |c| <= 32768 the
  // quotient's rounding error is far below the distance of any non-tie
  // quotient from a half, and ties are representable exactly.
  for (int i = 0; i < 64; ++i) {
    const std::int32_t c = block[i];
    const float mag = static_cast<float>(c < 0 ? -c : c) / static_cast<float>(quantNatural[i]);
    const std::int32_t m = static_cast<std::int32_t>(mag + 0.5f);
    block[i] = static_cast<std::int16_t>(c < 0 ? -m : m);
  }
}

void ForwardDctQuantize8x8(const std::int16_t samples[64], std::int16_t* __restrict out,
                           const std::uint16_t* __restrict quantNatural)
{
  alignas(32) float f[64];
  FdctFloat(samples, f);
  for (int i = 0; i < 64; ++i) {
    const float mag = std::fabs(f[i]) / static_cast<float>(quantNatural[i]);
    const std::int32_t m = static_cast<std::int32_t>(mag + 0.5f);
    out[i] = static_cast<std::int16_t>(f[i] < 0.0f ? -m : m);
  }
}

}  // namespace qixjpeg::prim
