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

#include <cstring>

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

namespace {

enum class Outcome {
  Rows,      // r holds the eight rows of centred samples
  Flat,      // every sample is `flat`
  Portable,  // the block needs the portable code
};

// A block loaded and dequantised into eight rows of 16-bit coefficients
// (Rows), or the shortcuts of a flat block and of one that needs the
// portable code.
Outcome Prepare(const std::int16_t* coef, const std::uint16_t* quantNatural, __m128i r[8], int& flat)
{
  __m128i ac = _mm_setzero_si128();
  for (int k = 0; k < 8; ++k) {
    r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * k));
    ac = _mm_or_si128(ac, k == 0 ? _mm_slli_si128(_mm_srli_si128(r[0], 2), 2) : r[k]);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
    // A flat block: the two passes reduce exactly to (dc + 4) >> 3.
    const std::int32_t dc = std::int32_t{coef[0]} * (quantNatural ? quantNatural[0] : 1);
    flat = (dc + 4) >> 3;
    return Outcome::Flat;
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
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(excess, _mm_setzero_si128())) != 0xFFFF)
    return Outcome::Portable;
  return Outcome::Rows;
}

// The inverse DCT of a block into eight rows of centred 16-bit samples.
Outcome Transform(const std::int16_t* coef, const std::uint16_t* quantNatural, __m128i r[8], int& flat)
{
  const Outcome prepared = Prepare(coef, quantNatural, r, flat);
  if (prepared != Outcome::Rows)
    return prepared;
  __m128i t[8];
  Pass<11>(r, t);
  Transpose(t);
  Pass<18>(t, r);
  Transpose(r);
  return Outcome::Rows;
}

inline std::uint8_t Clamp255(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Four 32-bit partial sums in each of p0..p3 added up: lane i of the
// result is the sum of p_i's lanes.
inline __m128i SumLanes4(__m128i p0, __m128i p1, __m128i p2, __m128i p3)
{
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
  return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

// InverseDctBoxDirect8u on dequantised rows that passed Prepare's range
// check: every sum below is then the portable code's, exactly.
template <int S>
void BoxDirect(const __m128i r[8], std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  const std::int16_t(*basis)[8] = S == 4 ? kBoxBasis4 : kBoxBasis2;
  // Frequency rows paired for the multiply-adds: (0, 2), (1, 3), (4, 6),
  // (5, 7).
  static constexpr int kFirst[4] = {0, 1, 4, 5};
  __m128i lo[4], hi[4];
  for (int p = 0; p < 4; ++p) {
    lo[p] = _mm_unpacklo_epi16(r[kFirst[p]], r[kFirst[p] + 2]);
    hi[p] = _mm_unpackhi_epi16(r[kFirst[p]], r[kFirst[p] + 2]);
  }
  // Pass 1: t[m] holds output row m for the eight horizontal frequencies.
  // The basis is even in the frequency's parity about the block's middle:
  // row S - 1 - m has row m's even terms and the negated odd ones, so each
  // pair of rows is E + O and E - O.
  __m128i t[S];
  for (int m = 0; m < S / 2; ++m) {
    const Wide even = Add(Wide{_mm_madd_epi16(lo[0], Pair(basis[m][0], basis[m][2])),
                               _mm_madd_epi16(hi[0], Pair(basis[m][0], basis[m][2]))},
                          Wide{_mm_madd_epi16(lo[2], Pair(basis[m][4], basis[m][6])),
                               _mm_madd_epi16(hi[2], Pair(basis[m][4], basis[m][6]))});
    const Wide odd = Add(Wide{_mm_madd_epi16(lo[1], Pair(basis[m][1], basis[m][3])),
                              _mm_madd_epi16(hi[1], Pair(basis[m][1], basis[m][3]))},
                         Wide{_mm_madd_epi16(lo[3], Pair(basis[m][5], basis[m][7])),
                              _mm_madd_epi16(hi[3], Pair(basis[m][5], basis[m][7]))});
    const Wide sum = Add(even, odd);
    const Wide difference = Sub(even, odd);
    t[m] = Descale<11>(sum.lo, sum.hi);
    t[S - 1 - m] = Descale<11>(difference.lo, difference.hi);
  }
  // Pass 2: dot products of each row with the basis rows.
  __m128i row[S];
  for (int l = 0; l < S; ++l)
    row[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(basis[l]));
  const __m128i bias = _mm_set1_epi32(S == 4 ? kBoxBias4 : kBoxBias2);
  const __m128i level = _mm_set1_epi16(128);
  if constexpr (S == 4) {
    __m128i v[4];
    for (int m = 0; m < 4; ++m) {
      const __m128i sum = SumLanes4(_mm_madd_epi16(t[m], row[0]), _mm_madd_epi16(t[m], row[1]),
                                    _mm_madd_epi16(t[m], row[2]), _mm_madd_epi16(t[m], row[3]));
      v[m] = _mm_srai_epi32(_mm_add_epi32(sum, bias), 15);
    }
    const __m128i px = _mm_packus_epi16(_mm_adds_epi16(_mm_packs_epi32(v[0], v[1]), level),
                                        _mm_adds_epi16(_mm_packs_epi32(v[2], v[3]), level));
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), px);
    for (int y = 0; y < 4; ++y)
      std::memcpy(dst + y * dstStep, bytes + 4 * y, 4);
  } else {
    const __m128i sum = SumLanes4(_mm_madd_epi16(t[0], row[0]), _mm_madd_epi16(t[0], row[1]),
                                  _mm_madd_epi16(t[1], row[0]), _mm_madd_epi16(t[1], row[1]));
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(sum, bias), 15);
    const __m128i w = _mm_adds_epi16(_mm_packs_epi32(v, v), level);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
    dst[0] = static_cast<std::uint8_t>(bytes);
    dst[1] = static_cast<std::uint8_t>(bytes >> 8);
    dst[dstStep] = static_cast<std::uint8_t>(bytes >> 16);
    dst[dstStep + 1] = static_cast<std::uint8_t>(bytes >> 24);
  }
}

}  // namespace

void InverseDct8x8To8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, std::uint8_t* dst,
                           std::ptrdiff_t dstStep)
{
  __m128i r[8];
  int flat = 0;
  switch (Transform(coef, quantNatural, r, flat)) {
    case Outcome::Flat: {
      const __m128i fill = _mm_set1_epi8(static_cast<char>(Clamp255(flat + 128)));
      for (int y = 0; y < 8; ++y)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStep), fill);
      return;
    }
    case Outcome::Portable:
      InverseDct8x8To8uPortable(coef, quantNatural, dst, dstStep);
      return;
    case Outcome::Rows:
      break;
  }
  const __m128i bias = _mm_set1_epi16(128);
  for (int y = 0; y < 8; y += 2) {
    const __m128i px = _mm_packus_epi16(_mm_adds_epi16(r[y], bias), _mm_adds_epi16(r[y + 1], bias));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStep), px);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * dstStep), _mm_srli_si128(px, 8));
  }
}

void InverseDctReduce8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size, int validRows,
                            std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  if (validRows < 1 || validRows > 8 || (size != 1 && size != 2 && size != 4 && size != 8))
    return;
  if (size == 8) {
    InverseDct8x8To8uSse2(coef, quantNatural, dst, dstStep);
    return;
  }
  if (size == 1 && validRows == 8) {
    dst[0] = DcOnlyValue8u(coef[0], quantNatural);
    return;
  }
  __m128i r[8];
  int flat = 0;
  if (validRows == 8) {
    // Whole blocks of sizes 4 and 2: the averages straight from the
    // coefficients.
    switch (Prepare(coef, quantNatural, r, flat)) {
      case Outcome::Portable:
        InverseDctReduce8uPortable(coef, quantNatural, size, validRows, dst, dstStep);
        return;
      case Outcome::Flat: {
        const std::uint8_t v = Clamp255(flat + 128);
        for (int y = 0; y < size; ++y)
          std::memset(dst + y * dstStep, v, static_cast<std::size_t>(size));
        return;
      }
      case Outcome::Rows:
        break;
    }
    if (size == 4)
      BoxDirect<4>(r, dst, dstStep);
    else
      BoxDirect<2>(r, dst, dstStep);
    return;
  }
  const Outcome outcome = size == 1 ? Outcome::Portable : Transform(coef, quantNatural, r, flat);
  if (outcome == Outcome::Portable) {
    InverseDctReduce8uPortable(coef, quantNatural, size, validRows, dst, dstStep);
    return;
  }
  if (outcome == Outcome::Flat) {
    const std::uint8_t v = Clamp255(flat + 128);
    for (int y = 0; y < size; ++y)
      std::memset(dst + y * dstStep, v, static_cast<std::size_t>(size));
    return;
  }
  for (int y = validRows; y < 8; ++y)
    r[y] = r[validRows - 1];
  const __m128i ones = _mm_set1_epi16(1);
  if (size == 4) {
    // (a + b + c + d + 3) >> 2: column pairs summed in 16 bits, then the
    // pairs of columns in 32 bits.
    __m128i v[4];
    for (int i = 0; i < 4; ++i) {
      const __m128i s = _mm_madd_epi16(_mm_add_epi16(r[2 * i], r[2 * i + 1]), ones);
      v[i] = _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(3)), 2);
    }
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i px = _mm_packus_epi16(_mm_adds_epi16(_mm_packs_epi32(v[0], v[1]), bias),
                                        _mm_adds_epi16(_mm_packs_epi32(v[2], v[3]), bias));
    alignas(16) std::uint8_t bytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), px);
    for (int y = 0; y < 4; ++y)
      std::memcpy(dst + y * dstStep, bytes + 4 * y, 4);
    return;
  }
  // size 2: (sum of 4 x 4 + 15) >> 4.
  for (int i = 0; i < 2; ++i) {
    const __m128i rows = _mm_add_epi16(_mm_add_epi16(r[4 * i], r[4 * i + 1]), _mm_add_epi16(r[4 * i + 2], r[4 * i + 3]));
    __m128i s = _mm_madd_epi16(rows, ones);
    s = _mm_add_epi32(s, _mm_srli_epi64(s, 32));
    s = _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(15)), 4);
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), s);
    dst[i * dstStep] = Clamp255(lanes[0] + 128);
    dst[i * dstStep + 1] = Clamp255(lanes[2] + 128);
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

void InverseDctReduce8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size, int validRows,
                            std::uint8_t* dst, std::ptrdiff_t dstStep)
{
  InverseDctReduce8uPortable(coef, quantNatural, size, validRows, dst, dstStep);
}

}  // namespace qixjpeg::prim

#endif
