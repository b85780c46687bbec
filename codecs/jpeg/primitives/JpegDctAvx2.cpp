// AVX2 versions of the inverse DCT and of the reduced transforms of an
// MCU's blocks, two at a time (InverseDct8x8To8uBlocksAvx2,
// InverseDctReduce8uBlocksAvx2, JpegKernels.h), compiled for AVX2 function
// by function and called only when the processor has AVX2.
//
// Block A lies in the low 128-bit half of every register and block B in
// the high half. Every AVX2 operation used works within the halves, so
// each half runs exactly the SSE2 code's arithmetic (JpegDctSse2.cpp) on
// its block: the results are those of the SSE2 and portable versions bit
// for bit. Flat blocks and blocks outside the SSE2 code's range check take
// the one-block code.
#include "codecs/jpeg/primitives/JpegKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#define QIX_AVX2 __attribute__((target("avx2")))

namespace qixjpeg::prim {

namespace {

// Same bound as the SSE2 code: first-pass results stay below 2^14.
constexpr int kMaxColumnSum = 2800;

QIX_AVX2 inline __m256i Pair(int a, int b)
{
  return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(b) << 16) |
                                            (static_cast<std::uint32_t>(a) & 0xFFFF)));
}

template <int Shift>
QIX_AVX2 inline __m256i Descale(__m256i lo, __m256i hi)
{
  const __m256i round = _mm256_set1_epi32(1 << (Shift - 1));
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), Shift),
                            _mm256_srai_epi32(_mm256_add_epi32(hi, round), Shift));
}

struct Wide {
  __m256i lo, hi;
};

QIX_AVX2 inline Wide Madd(__m256i a, __m256i b, __m256i k)
{
  return Wide{_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), k), _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), k)};
}

QIX_AVX2 inline Wide Add(Wide a, Wide b) { return Wide{_mm256_add_epi32(a.lo, b.lo), _mm256_add_epi32(a.hi, b.hi)}; }
QIX_AVX2 inline Wide Sub(Wide a, Wide b) { return Wide{_mm256_sub_epi32(a.lo, b.lo), _mm256_sub_epi32(a.hi, b.hi)}; }

QIX_AVX2 inline Wide Shift13(__m256i v)
{
  const __m256i zero = _mm256_setzero_si256();
  return Wide{_mm256_srai_epi32(_mm256_unpacklo_epi16(zero, v), 3),
              _mm256_srai_epi32(_mm256_unpackhi_epi16(zero, v), 3)};
}

template <int Shift>
QIX_AVX2 inline void Pass(const __m256i* in, __m256i* out)
{
  const Wide tmp3 = Madd(in[2], in[6], Pair(4433 + 6270, 4433));
  const Wide tmp2 = Madd(in[2], in[6], Pair(4433, 4433 - 15137));
  const Wide tmp0 = Shift13(_mm256_add_epi16(in[0], in[4]));
  const Wide tmp1 = Shift13(_mm256_sub_epi16(in[0], in[4]));
  const Wide tmp10 = Add(tmp0, tmp3);
  const Wide tmp13 = Sub(tmp0, tmp3);
  const Wide tmp11 = Add(tmp1, tmp2);
  const Wide tmp12 = Sub(tmp1, tmp2);

  const __m256i z3 = _mm256_add_epi16(in[7], in[3]);
  const __m256i z4 = _mm256_add_epi16(in[5], in[1]);
  const Wide z3k = Madd(z3, z4, Pair(9633 - 16069, 9633));
  const Wide z4k = Madd(z3, z4, Pair(9633, 9633 - 3196));
  const Wide o0 = Add(Madd(in[7], in[1], Pair(2446 - 7373, -7373)), z3k);
  const Wide o3 = Add(Madd(in[7], in[1], Pair(-7373, 12299 - 7373)), z4k);
  const Wide o1 = Add(Madd(in[5], in[3], Pair(16819 - 20995, -20995)), z4k);
  const Wide o2 = Add(Madd(in[5], in[3], Pair(-20995, 25172 - 20995)), z3k);

  Wide v = Add(tmp10, o3);
  out[0] = Descale<Shift>(v.lo, v.hi);
  v = Sub(tmp10, o3);
  out[7] = Descale<Shift>(v.lo, v.hi);
  v = Add(tmp11, o2);
  out[1] = Descale<Shift>(v.lo, v.hi);
  v = Sub(tmp11, o2);
  out[6] = Descale<Shift>(v.lo, v.hi);
  v = Add(tmp12, o1);
  out[2] = Descale<Shift>(v.lo, v.hi);
  v = Sub(tmp12, o1);
  out[5] = Descale<Shift>(v.lo, v.hi);
  v = Add(tmp13, o0);
  out[3] = Descale<Shift>(v.lo, v.hi);
  v = Sub(tmp13, o0);
  out[4] = Descale<Shift>(v.lo, v.hi);
}

// Transposes the 8 x 8 block in each half.
QIX_AVX2 inline void Transpose(__m256i* r)
{
  const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]);
  const __m256i a1 = _mm256_unpackhi_epi16(r[0], r[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]);
  const __m256i a3 = _mm256_unpackhi_epi16(r[2], r[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]);
  const __m256i a5 = _mm256_unpackhi_epi16(r[4], r[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]);
  const __m256i a7 = _mm256_unpackhi_epi16(r[6], r[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);
  const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);
  const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);
  const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
  const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
  r[0] = _mm256_unpacklo_epi64(b0, b4);
  r[1] = _mm256_unpackhi_epi64(b0, b4);
  r[2] = _mm256_unpacklo_epi64(b1, b5);
  r[3] = _mm256_unpackhi_epi64(b1, b5);
  r[4] = _mm256_unpacklo_epi64(b2, b6);
  r[5] = _mm256_unpackhi_epi64(b2, b6);
  r[6] = _mm256_unpacklo_epi64(b3, b7);
  r[7] = _mm256_unpackhi_epi64(b3, b7);
}

QIX_AVX2 inline __m256i LoadPair(const void* a, const void* b)
{
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a))),
                                 _mm_loadu_si128(static_cast<const __m128i*>(b)), 1);
}

}  // namespace

namespace {

// Flat blocks (all AC terms zero): the two passes reduce exactly to
// (dc + 4) >> 3, as in the one-block code.
QIX_AVX2 inline bool IsFlat(const std::int16_t* coef)
{
  const __m256i acMask = _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i* p = reinterpret_cast<const __m256i*>(coef);
  const __m256i ac = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), acMask), _mm256_loadu_si256(p + 1)),
      _mm256_or_si256(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)));
  return _mm256_testz_si256(ac, ac) != 0;
}

QIX_AVX2 inline void FillFlat(const std::int16_t* coef, const std::uint16_t* quant, std::uint8_t* dst,
                              std::ptrdiff_t step)
{
  const std::int32_t dc = std::int32_t{coef[0]} * (quant ? quant[0] : 1);
  const std::int32_t v = ((dc + 4) >> 3) + 128;
  const __m128i fill = _mm_set1_epi8(static_cast<char>(v < 0 ? 0 : (v > 255 ? 255 : v)));
  for (int y = 0; y < 8; ++y)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * step), fill);
}

// Two blocks that are not flat. False, with nothing written, when either
// fails the SSE2 code's range check.
// Two blocks that are not flat loaded and dequantised into r, block A in
// the low halves. False when either fails the SSE2 code's range check.
QIX_AVX2 bool PrepareTwo(const std::int16_t* coefA, const std::uint16_t* quantA, const std::int16_t* coefB,
                         const std::uint16_t* quantB, __m256i r[8])
{
  if (!quantA != !quantB)
    return false;
  __m256i sums = _mm256_setzero_si256();
  __m256i overflow = _mm256_setzero_si256();
  for (int k = 0; k < 8; ++k) {
    r[k] = LoadPair(coefA + 8 * k, coefB + 8 * k);
    const __m256i magnitude = _mm256_abs_epi16(r[k]);
    if (quantA) {
      const __m256i q = LoadPair(quantA + 8 * k, quantB + 8 * k);
      overflow = _mm256_or_si256(overflow, _mm256_mulhi_epu16(magnitude, q));
      sums = _mm256_adds_epu16(sums, _mm256_mullo_epi16(magnitude, q));
      r[k] = _mm256_mullo_epi16(r[k], q);
    } else {
      sums = _mm256_adds_epu16(sums, magnitude);
    }
  }
  const __m256i excess =
      _mm256_or_si256(overflow, _mm256_subs_epu16(sums, _mm256_set1_epi16(static_cast<short>(kMaxColumnSum))));
  return _mm256_testz_si256(excess, excess) != 0;
}

QIX_AVX2 bool Pair2(const std::int16_t* coefA, const std::uint16_t* quantA, std::uint8_t* dstA, std::ptrdiff_t stepA,
                    const std::int16_t* coefB, const std::uint16_t* quantB, std::uint8_t* dstB, std::ptrdiff_t stepB)
{
  __m256i r[8];
  if (!PrepareTwo(coefA, quantA, coefB, quantB, r))
    return false;
  __m256i t[8];
  Pass<11>(r, t);
  Transpose(t);
  Pass<18>(t, r);
  Transpose(r);
  const __m256i bias = _mm256_set1_epi16(128);
  for (int y = 0; y < 8; y += 2) {
    // Each half: its block's rows y and y + 1.
    const __m256i px = _mm256_packus_epi16(_mm256_adds_epi16(r[y], bias), _mm256_adds_epi16(r[y + 1], bias));
    const __m128i a = _mm256_castsi256_si128(px);
    const __m128i b = _mm256_extracti128_si256(px, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dstA + y * stepA), a);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dstA + (y + 1) * stepA), _mm_unpackhi_epi64(a, a));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dstB + y * stepB), b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dstB + (y + 1) * stepB), _mm_unpackhi_epi64(b, b));
  }
  return true;
}

}  // namespace

QIX_AVX2 void InverseDct8x8To8uBlocksAvx2(int count, const std::int16_t* const* coef,
                                          const std::uint16_t* const* quant, std::uint8_t* const* dst,
                                          const std::ptrdiff_t* step)
{
  // Flat blocks are filled at once; the others are paired in order.
  int pending = -1;
  for (int i = 0; i < count; ++i) {
    if (IsFlat(coef[i])) {
      FillFlat(coef[i], quant[i], dst[i], step[i]);
      continue;
    }
    if (pending < 0) {
      pending = i;
      continue;
    }
    const int a = pending;
    pending = -1;
    if (!Pair2(coef[a], quant[a], dst[a], step[a], coef[i], quant[i], dst[i], step[i])) {
      InverseDct8x8To8uSse2(coef[a], quant[a], dst[a], step[a]);
      InverseDct8x8To8uSse2(coef[i], quant[i], dst[i], step[i]);
    }
  }
  if (pending >= 0)
    InverseDct8x8To8uSse2(coef[pending], quant[pending], dst[pending], step[pending]);
}

namespace {

// Four 32-bit partial sums in each of p0..p3 added up within each half:
// lane i of a half is the sum of p_i's lanes in that half.
QIX_AVX2 inline __m256i SumLanes4(__m256i p0, __m256i p1, __m256i p2, __m256i p3)
{
  const __m256i a = _mm256_add_epi32(_mm256_unpacklo_epi32(p0, p1), _mm256_unpackhi_epi32(p0, p1));
  const __m256i b = _mm256_add_epi32(_mm256_unpacklo_epi32(p2, p3), _mm256_unpackhi_epi32(p2, p3));
  return _mm256_add_epi32(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
}

// The SSE2 code's BoxDirect on the block in each half.
template <int S>
QIX_AVX2 void BoxDirectTwo(const __m256i r[8], std::uint8_t* dstA, std::ptrdiff_t stepA, std::uint8_t* dstB,
                           std::ptrdiff_t stepB)
{
  const std::int16_t(*basis)[8] = S == 4 ? kBoxBasis4 : kBoxBasis2;
  static constexpr int kFirst[4] = {0, 1, 4, 5};
  __m256i lo[4], hi[4];
  for (int p = 0; p < 4; ++p) {
    lo[p] = _mm256_unpacklo_epi16(r[kFirst[p]], r[kFirst[p] + 2]);
    hi[p] = _mm256_unpackhi_epi16(r[kFirst[p]], r[kFirst[p] + 2]);
  }
  __m256i t[S];
  for (int m = 0; m < S / 2; ++m) {
    const __m256i k0 = Pair(basis[m][0], basis[m][2]);
    const __m256i k1 = Pair(basis[m][1], basis[m][3]);
    const __m256i k2 = Pair(basis[m][4], basis[m][6]);
    const __m256i k3 = Pair(basis[m][5], basis[m][7]);
    const Wide even = Add(Wide{_mm256_madd_epi16(lo[0], k0), _mm256_madd_epi16(hi[0], k0)},
                          Wide{_mm256_madd_epi16(lo[2], k2), _mm256_madd_epi16(hi[2], k2)});
    const Wide odd = Add(Wide{_mm256_madd_epi16(lo[1], k1), _mm256_madd_epi16(hi[1], k1)},
                         Wide{_mm256_madd_epi16(lo[3], k3), _mm256_madd_epi16(hi[3], k3)});
    const Wide sum = Add(even, odd);
    const Wide difference = Sub(even, odd);
    t[m] = Descale<11>(sum.lo, sum.hi);
    t[S - 1 - m] = Descale<11>(difference.lo, difference.hi);
  }
  __m256i row[S];
  for (int l = 0; l < S; ++l)
    row[l] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(basis[l])));
  const __m256i bias = _mm256_set1_epi32(S == 4 ? kBoxBias4 : kBoxBias2);
  const __m256i level = _mm256_set1_epi16(128);
  if constexpr (S == 4) {
    __m256i v[4];
    for (int m = 0; m < 4; ++m) {
      const __m256i sum = SumLanes4(_mm256_madd_epi16(t[m], row[0]), _mm256_madd_epi16(t[m], row[1]),
                                    _mm256_madd_epi16(t[m], row[2]), _mm256_madd_epi16(t[m], row[3]));
      v[m] = _mm256_srai_epi32(_mm256_add_epi32(sum, bias), 15);
    }
    const __m256i px = _mm256_packus_epi16(_mm256_adds_epi16(_mm256_packs_epi32(v[0], v[1]), level),
                                           _mm256_adds_epi16(_mm256_packs_epi32(v[2], v[3]), level));
    alignas(32) std::uint8_t bytes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), px);
    for (int y = 0; y < 4; ++y) {
      std::memcpy(dstA + y * stepA, bytes + 4 * y, 4);
      std::memcpy(dstB + y * stepB, bytes + 16 + 4 * y, 4);
    }
  } else {
    const __m256i sum = SumLanes4(_mm256_madd_epi16(t[0], row[0]), _mm256_madd_epi16(t[0], row[1]),
                                  _mm256_madd_epi16(t[1], row[0]), _mm256_madd_epi16(t[1], row[1]));
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sum, bias), 15);
    const __m256i w = _mm256_adds_epi16(_mm256_packs_epi32(v, v), level);
    alignas(32) std::uint8_t bytes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), _mm256_packus_epi16(w, w));
    dstA[0] = bytes[0];
    dstA[1] = bytes[1];
    dstA[stepA] = bytes[2];
    dstA[stepA + 1] = bytes[3];
    dstB[0] = bytes[16];
    dstB[1] = bytes[17];
    dstB[stepB] = bytes[18];
    dstB[stepB + 1] = bytes[19];
  }
}

}  // namespace

QIX_AVX2 void InverseDctReduce8uBlocksAvx2(int count, const std::int16_t* const* coef,
                                           const std::uint16_t* const* quant, int size, const int* validRows,
                                           std::uint8_t* const* dst, const std::ptrdiff_t* step)
{
  if (size == 8) {
    InverseDct8x8To8uBlocksAvx2(count, coef, quant, dst, step);
    return;
  }
  // Whole blocks that are not flat are paired for sizes 4 and 2; the rest
  // go one at a time.
  int pending = -1;
  for (int i = 0; i < count; ++i) {
    if ((size != 4 && size != 2) || validRows[i] != 8) {
      InverseDctReduce8uSse2(coef[i], quant[i], size, validRows[i], dst[i], step[i]);
      continue;
    }
    if (IsFlat(coef[i])) {
      // The flat block's value, as InverseDctReduce8uSse2 gives it, in
      // size rows of size bytes.
      const std::int32_t dc = std::int32_t{coef[i][0]} * (quant[i] ? quant[i][0] : 1);
      const std::int32_t v = ((dc + 4) >> 3) + 128;
      const std::uint32_t fill = 0x01010101u * static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      if (size == 4) {
        for (int y = 0; y < 4; ++y)
          std::memcpy(dst[i] + y * step[i], &fill, 4);
      } else {
        std::memcpy(dst[i], &fill, 2);
        std::memcpy(dst[i] + step[i], &fill, 2);
      }
      continue;
    }
    if (pending < 0) {
      pending = i;
      continue;
    }
    const int a = pending;
    pending = -1;
    __m256i r[8];
    if (!PrepareTwo(coef[a], quant[a], coef[i], quant[i], r)) {
      InverseDctReduce8uSse2(coef[a], quant[a], size, 8, dst[a], step[a]);
      InverseDctReduce8uSse2(coef[i], quant[i], size, 8, dst[i], step[i]);
    } else if (size == 4) {
      BoxDirectTwo<4>(r, dst[a], step[a], dst[i], step[i]);
    } else {
      BoxDirectTwo<2>(r, dst[a], step[a], dst[i], step[i]);
    }
  }
  if (pending >= 0)
    InverseDctReduce8uSse2(coef[pending], quant[pending], size, validRows[pending], dst[pending], step[pending]);
}

}  // namespace qixjpeg::prim

#else  // not x86-64: never chosen; the one-block code stands in.

namespace qixjpeg::prim {

void InverseDct8x8To8uBlocksAvx2(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                                 std::uint8_t* const* dst, const std::ptrdiff_t* step)
{
  for (int i = 0; i < count; ++i)
    InverseDct8x8To8uPortable(coef[i], quant[i], dst[i], step[i]);
}

void InverseDctReduce8uBlocksAvx2(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                                  int size, const int* validRows, std::uint8_t* const* dst, const std::ptrdiff_t* step)
{
  for (int i = 0; i < count; ++i)
    InverseDctReduce8uPortable(coef[i], quant[i], size, validRows[i], dst[i], step[i]);
}

}  // namespace qixjpeg::prim

#endif
