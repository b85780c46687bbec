// SSE2 version of InverseDct8x8To8u (JpegKernels.h): the same accurate
// integer transform as the portable code, eight lanes at a time.
//
// The 1-D passes pair their operands for 16-bit multiply-adds, which sum
// the products in 32 bits exactly as the portable code does; between the
// passes the values are held in 16 bits. A block whose dequantised
// coefficients could overflow those 16 bits (a column's magnitudes summing
// to more than kMaxColumnSum, which only extreme or corrupt data reaches)
// goes to the portable code, so the results are the portable ones bit for
// bit for every input.
#include "codecs/jpeg/primitives/JpegKernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace qixjpeg::prim {

namespace {

// With every column's sum of magnitudes at most this, the first pass's
// results stay below 2^14 (the largest weight of a coefficient is
// 11585 / 2^11), so that the second pass's 16-bit sums cannot overflow.
constexpr int kMaxColumnSum = 2800;

inline __m128i Pair(int a, int b)
{
  return _mm_set_epi16(static_cast<short>(b), static_cast<short>(a), static_cast<short>(b), static_cast<short>(a),
                       static_cast<short>(b), static_cast<short>(a), static_cast<short>(b), static_cast<short>(a));
}

// Eight 32-bit values (two registers) rounded, shifted and narrowed.
template <int Shift>
inline __m128i Descale(__m128i lo, __m128i hi)
{
  const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), Shift),
                         _mm_srai_epi32(_mm_add_epi32(hi, round), Shift));
}

struct Wide {
  __m128i lo, hi;
};

inline Wide Madd(__m128i a, __m128i b, __m128i k)
{
  return Wide{_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k)};
}

inline Wide Add(Wide a, Wide b) { return Wide{_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide Sub(Wide a, Wide b) { return Wide{_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

// v << 13 in 32 bits.
inline Wide Shift13(__m128i v)
{
  const __m128i zero = _mm_setzero_si128();
  return Wide{_mm_srai_epi32(_mm_unpacklo_epi16(zero, v), 3), _mm_srai_epi32(_mm_unpackhi_epi16(zero, v), 3)};
}

// One 1-D pass: in[k] holds frequency k in each lane; out[n] sample n.
template <int Shift>
inline void Pass(const __m128i* in, __m128i* out)
{
  const Wide tmp3 = Madd(in[2], in[6], Pair(4433 + 6270, 4433));
  const Wide tmp2 = Madd(in[2], in[6], Pair(4433, 4433 - 15137));
  const Wide tmp0 = Shift13(_mm_add_epi16(in[0], in[4]));
  const Wide tmp1 = Shift13(_mm_sub_epi16(in[0], in[4]));
  const Wide tmp10 = Add(tmp0, tmp3);
  const Wide tmp13 = Sub(tmp0, tmp3);
  const Wide tmp11 = Add(tmp1, tmp2);
  const Wide tmp12 = Sub(tmp1, tmp2);

  const __m128i z3 = _mm_add_epi16(in[7], in[3]);
  const __m128i z4 = _mm_add_epi16(in[5], in[1]);
  const Wide z3k = Madd(z3, z4, Pair(9633 - 16069, 9633));
  const Wide z4k = Madd(z3, z4, Pair(9633, 9633 - 3196));
  const Wide o0 = Add(Madd(in[7], in[1], Pair(2446 - 7373, -7373)), z3k);
  const Wide o3 = Add(Madd(in[7], in[1], Pair(-7373, 12299 - 7373)), z4k);
  const Wide o1 = Add(Madd(in[5], in[3], Pair(16819 - 20995, -20995)), z4k);
  const Wide o2 = Add(Madd(in[5], in[3], Pair(-20995, 25172 - 20995)), z3k);

  auto put = [&](int n, Wide v) { out[n] = Descale<Shift>(v.lo, v.hi); };
  put(0, Add(tmp10, o3));
  put(7, Sub(tmp10, o3));
  put(1, Add(tmp11, o2));
  put(6, Sub(tmp11, o2));
  put(2, Add(tmp12, o1));
  put(5, Sub(tmp12, o1));
  put(3, Add(tmp13, o0));
  put(4, Sub(tmp13, o0));
}

inline void Transpose(__m128i* r)
{
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
  const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
  const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
  const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

void InverseDct8x8To8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, std::uint8_t* dst,
                           std::ptrdiff_t dstStep)
{
  __m128i r[8];
  __m128i ac = _mm_setzero_si128();
  for (int k = 0; k < 8; ++k) {
    r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * k));
    ac = _mm_or_si128(ac, k == 0 ? _mm_slli_si128(_mm_srli_si128(r[0], 2), 2) : r[k]);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
    // A flat block: the two passes reduce exactly to (dc + 4) >> 3.
    const std::int32_t dc = std::int32_t{coef[0]} * (quantNatural ? quantNatural[0] : 1);
    const int v = ((dc + 4) >> 3) + 128;
    const __m128i fill = _mm_set1_epi8(static_cast<char>(v < 0 ? 0 : (v > 255 ? 255 : v)));
    for (int y = 0; y < 8; ++y)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStep), fill);
    return;
  }
  // Dequantisation, and the magnitudes' column sums for the range check.
  __m128i sums = _mm_setzero_si128();
  __m128i overflow = _mm_setzero_si128();
  for (int k = 0; k < 8; ++k) {
    const __m128i magnitude = _mm_max_epi16(r[k], _mm_sub_epi16(_mm_setzero_si128(), r[k]));
    if (quantNatural) {
      const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quantNatural + 8 * k));
      overflow = _mm_or_si128(overflow, _mm_mulhi_epu16(magnitude, q));
      sums = _mm_adds_epu16(sums, _mm_mullo_epi16(magnitude, q));
      r[k] = _mm_mullo_epi16(r[k], q);
    } else {
      sums = _mm_adds_epu16(sums, magnitude);
    }
  }
  const __m128i excess = _mm_or_si128(overflow, _mm_subs_epu16(sums, _mm_set1_epi16(kMaxColumnSum)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(excess, _mm_setzero_si128())) != 0xFFFF) {
    InverseDct8x8To8uPortable(coef, quantNatural, dst, dstStep);
    return;
  }
  __m128i t[8];
  Pass<11>(r, t);
  Transpose(t);
  Pass<18>(t, r);
  Transpose(r);
  const __m128i bias = _mm_set1_epi16(128);
  for (int y = 0; y < 8; y += 2) {
    const __m128i px = _mm_packus_epi16(_mm_adds_epi16(r[y], bias), _mm_adds_epi16(r[y + 1], bias));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStep), px);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * dstStep), _mm_srli_si128(px, 8));
  }
}

}  // namespace qixjpeg::prim

#else  // no SSE2: never chosen; the portable code stands in.

namespace qixjpeg::prim {

void InverseDct8x8To8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, std::uint8_t* dst,
                           std::ptrdiff_t dstStep)
{
  InverseDct8x8To8uPortable(coef, quantNatural, dst, dstStep);
}

}  // namespace qixjpeg::prim

#endif
