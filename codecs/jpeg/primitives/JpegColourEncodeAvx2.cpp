// AVX2 versions of the encoder's MCU colour conversions of JpegColour.cpp
// (RGB or BGR pixels to level-shifted YCbCr blocks), compiled for AVX2
// function by function and called only when the processor has AVX2.
//
// Eight pixels at a time: two overlapping 16-byte loads put pixels 0-3 and
// 4-7 in the two halves of a register, and one byte shuffle each makes the
// 16-bit pairs (R, G) and (B, G) of every pixel in its 32-bit lane. Pair
// multiply-adds then give the portable code's fixed-point terms exactly
// (38470 G as 19235 G twice, 32768 R and 32768 B as the negated product
// with -32768). Chroma of 2 or 4 pixels is taken from their summed pairs:
// the terms are linear, so the sum of the pixels' terms and the term of
// the summed channels are the same integers.
#include "codecs/jpeg/primitives/JpegKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>

#define QIX_AVX2 __attribute__((target("avx2")))

namespace qixjpeg::prim {

namespace {

// Byte shuffles giving, in 32-bit lane j of each half, the 16-bit pair
// (first, G) of pixel j of that half: the low half from bytes 0..15 of
// eight pixels, the high half from bytes 8..23 (its pixels start at 4).
// Channel `first` is 0, 1 or 2 within the pixel's three bytes.
constexpr std::array<std::uint8_t, 32> MakeMask(int first)
{
  std::array<std::uint8_t, 32> m{};
  for (int half = 0; half < 2; ++half)
    for (int j = 0; j < 4; ++j) {
      const int at = 3 * j + (half == 0 ? 0 : 4);
      std::uint8_t* lane = m.data() + 16 * half + 4 * j;
      lane[0] = static_cast<std::uint8_t>(at + first);
      lane[1] = 0x80;
      lane[2] = static_cast<std::uint8_t>(at + 1);
      lane[3] = 0x80;
    }
  return m;
}

alignas(32) constexpr std::array<std::uint8_t, 32> kFirstPairs = MakeMask(0);
alignas(32) constexpr std::array<std::uint8_t, 32> kLastPairs = MakeMask(2);

// The (R, G) and (B, G) pairs of eight pixels, reading exactly 24 bytes.
struct Pairs {
  __m256i rg;
  __m256i bg;
};

// Shuffle masks of one channel order.
struct Masks {
  __m256i rg;
  __m256i bg;
};

QIX_AVX2 inline Masks MasksOf(RgbOrder order)
{
  const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(kFirstPairs.data()));
  const __m256i last = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLastPairs.data()));
  return order == RgbOrder::Rgb ? Masks{first, last} : Masks{last, first};
}

QIX_AVX2 inline Pairs Load8(const std::uint8_t* src, const Masks& m)
{
  const __m256i v = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8)), 1);
  return {_mm256_shuffle_epi8(v, m.rg), _mm256_shuffle_epi8(v, m.bg)};
}

QIX_AVX2 inline __m256i Pair16(int lo, int hi)
{
  return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(hi) << 16) | (lo & 0xFFFF)));
}

// Level-shifted luma of eight pixels: ((terms + 32768) >> 16) - 128 in
// one shift.
QIX_AVX2 inline __m256i Luma(const Pairs& p)
{
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(p.rg, Pair16(19595, 19235)),
                                       _mm256_madd_epi16(p.bg, Pair16(7471, 19235)));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768 - (128 << 16))), 16);
}

// Unrounded chroma terms of (summed) pairs.
QIX_AVX2 inline __m256i BlueTerms(const Pairs& p)
{
  return _mm256_sub_epi32(_mm256_madd_epi16(p.rg, Pair16(-11059, -21709)),
                          _mm256_madd_epi16(p.bg, Pair16(-32768, 0)));
}

QIX_AVX2 inline __m256i RedTerms(const Pairs& p)
{
  return _mm256_sub_epi32(_mm256_madd_epi16(p.bg, Pair16(-5329, -27439)),
                          _mm256_madd_epi16(p.rg, Pair16(-32768, 0)));
}

QIX_AVX2 inline __m256i Round(__m256i sum, int shift)
{
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32((1 << (shift - 1)) - 1)), shift);
}

// Sums of neighbouring 32-bit lanes: (a0 + a1, a2 + a3, ..., b6 + b7). On
// pairs that sum no 16-bit half past 65535 it sums the pixels' channels.
QIX_AVX2 inline __m256i PairSums(__m256i a, __m256i b)
{
  return _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
}

QIX_AVX2 inline Pairs PairSums(const Pairs& a, const Pairs& b) { return {PairSums(a.rg, b.rg), PairSums(a.bg, b.bg)}; }

QIX_AVX2 inline Pairs Add(const Pairs& a, const Pairs& b)
{
  return {_mm256_add_epi16(a.rg, b.rg), _mm256_add_epi16(a.bg, b.bg)};
}

// Eight 32-bit lanes stored as eight 16-bit values.
QIX_AVX2 inline void Store8(std::int16_t* dst, __m256i v)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                   _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Sixteen 32-bit lanes (a then b) stored as 8 values at lo and 8 at hi.
QIX_AVX2 inline void Store16(std::int16_t* lo, std::int16_t* hi, __m256i a, __m256i b)
{
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), _mm256_extracti128_si256(packed, 1));
}

}  // namespace

QIX_AVX2 void McuRgbToYcc444Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order,
                                 std::int16_t* blocks)
{
  const Masks m = MasksOf(order);
  for (int row = 0; row < 8; ++row) {
    const Pairs p = Load8(src + row * srcStep, m);
    Store8(blocks + row * 8, Luma(p));
    Store8(blocks + 64 + row * 8, Round(BlueTerms(p), 16));
    Store8(blocks + 128 + row * 8, Round(RedTerms(p), 16));
  }
}

QIX_AVX2 void McuRgbToYcc422Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order,
                                 std::int16_t* blocks)
{
  const Masks m = MasksOf(order);
  for (int row = 0; row < 8; ++row) {
    const std::uint8_t* s = src + row * srcStep;
    const Pairs lo = Load8(s, m);
    const Pairs hi = Load8(s + 24, m);
    Store16(blocks + row * 8, blocks + 64 + row * 8, Luma(lo), Luma(hi));
    const Pairs sum = PairSums(lo, hi);
    Store16(blocks + 128 + row * 8, blocks + 192 + row * 8, Round(BlueTerms(sum), 17), Round(RedTerms(sum), 17));
  }
}

QIX_AVX2 void McuRgbToYcc420Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order,
                                 std::int16_t* blocks)
{
  const Masks m = MasksOf(order);
  for (int pair = 0; pair < 8; ++pair) {
    const int row = 2 * pair;
    const std::uint8_t* s0 = src + row * srcStep;
    const std::uint8_t* s1 = s0 + srcStep;
    const Pairs a0 = Load8(s0, m);
    const Pairs b0 = Load8(s0 + 24, m);
    const Pairs a1 = Load8(s1, m);
    const Pairs b1 = Load8(s1 + 24, m);
    std::int16_t* luma = blocks + (row / 8) * 128 + (row % 8) * 8;
    Store16(luma, luma + 64, Luma(a0), Luma(b0));
    Store16(luma + 8, luma + 72, Luma(a1), Luma(b1));
    const Pairs sum = PairSums(Add(a0, a1), Add(b0, b1));
    Store16(blocks + 256 + pair * 8, blocks + 320 + pair * 8, Round(BlueTerms(sum), 18), Round(RedTerms(sum), 18));
  }
}

}  // namespace qixjpeg::prim

#endif  // __x86_64__
