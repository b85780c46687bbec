// AVX2 versions of the encoder's MCU colour conversions of JpegColour.cpp
// (RGB or BGR pixels to level-shifted YCbCr blocks), compiled for AVX2
// function by function and called only when the processor has AVX2.
//
// Each pixel row of the MCU: the bytes are split into R, G and B with byte
// shuffles, widened to 32-bit lanes and converted with the same fixed-point
// relations as the portable code, so the results are identical; chroma
// terms of neighbouring pixels are summed before the rounding shift.
#include "codecs/jpeg/primitives/JpegKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>

#define QIX_AVX2 __attribute__((target("avx2")))

namespace qixjpeg::prim {

namespace {

// Shuffle masks that gather channel c of 16 pixels from input register k
// (bytes 16k .. 16k + 15 of the 48 interleaved bytes).
constexpr std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> MakeMasks()
{
  std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> m{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        const int j = 3 * i + c;
        m[k][c][i] = static_cast<std::uint8_t>(j / 16 == k ? j % 16 : 0x80);
      }
  return m;
}

alignas(16) constexpr auto kMasks = MakeMasks();

QIX_AVX2 inline __m128i Mask(int k, int c)
{
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks[k][c].data()));
}

QIX_AVX2 inline __m128i Channel(__m128i v0, __m128i v1, __m128i v2, int c)
{
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, Mask(0, c)), _mm_shuffle_epi8(v1, Mask(1, c))),
                      _mm_shuffle_epi8(v2, Mask(2, c)));
}

QIX_AVX2 inline __m256i Mul(__m256i v, int k) { return _mm256_mullo_epi32(v, _mm256_set1_epi32(k)); }

// Eight pixels' terms in 32-bit lanes.
struct Terms {
  __m256i y;   // level-shifted luma
  __m256i cb;  // unrounded 16.16 chroma terms
  __m256i cr;
};

QIX_AVX2 inline Terms Convert(__m128i r8, __m128i g8, __m128i b8)
{
  const __m256i r = _mm256_cvtepu8_epi32(r8);
  const __m256i g = _mm256_cvtepu8_epi32(g8);
  const __m256i b = _mm256_cvtepu8_epi32(b8);
  Terms t;
  const __m256i y = _mm256_add_epi32(_mm256_add_epi32(Mul(r, 19595), Mul(g, 38470)),
                                     _mm256_add_epi32(Mul(b, 7471), _mm256_set1_epi32(32768)));
  t.y = _mm256_sub_epi32(_mm256_srai_epi32(y, 16), _mm256_set1_epi32(128));
  t.cb = _mm256_add_epi32(_mm256_add_epi32(Mul(r, -11059), Mul(g, -21709)), _mm256_slli_epi32(b, 15));
  t.cr = _mm256_add_epi32(_mm256_slli_epi32(r, 15), _mm256_add_epi32(Mul(g, -27439), Mul(b, -5329)));
  return t;
}

// Eight 32-bit lanes as eight 16-bit values.
QIX_AVX2 inline __m128i Narrow(__m256i v)
{
  return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Sums of neighbouring lanes: (a0 + a1, a2 + a3, ..., b6 + b7).
QIX_AVX2 inline __m256i PairSums(__m256i a, __m256i b)
{
  return _mm256_permute4x64_epi64(_mm256_hadd_epi32(a, b), 0xD8);
}

QIX_AVX2 inline __m256i Round(__m256i sum, int shift)
{
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32((1 << (shift - 1)) - 1)), shift);
}

// R, G, B of `count` (8 or 16) pixels of one row, reading exactly 3 x
// count bytes.
QIX_AVX2 inline void LoadRow(const std::uint8_t* src, int count, RgbOrder order, __m128i& r, __m128i& g,
                             __m128i& b)
{
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  __m128i v1;
  __m128i v2 = _mm_setzero_si128();
  if (count == 16) {
    v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
  } else {
    v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 16));
  }
  const __m128i first = Channel(v0, v1, v2, 0);
  g = Channel(v0, v1, v2, 1);
  const __m128i last = Channel(v0, v1, v2, 2);
  r = order == RgbOrder::Rgb ? first : last;
  b = order == RgbOrder::Rgb ? last : first;
}

QIX_AVX2 inline void Store8(std::int16_t* dst, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v); }

}  // namespace

QIX_AVX2 void McuRgbToYcc444Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order,
                                 std::int16_t* blocks)
{
  for (int row = 0; row < 8; ++row) {
    __m128i r, g, b;
    LoadRow(src + row * srcStep, 8, order, r, g, b);
    const Terms t = Convert(r, g, b);
    Store8(blocks + row * 8, Narrow(t.y));
    Store8(blocks + 64 + row * 8, Narrow(Round(t.cb, 16)));
    Store8(blocks + 128 + row * 8, Narrow(Round(t.cr, 16)));
  }
}

QIX_AVX2 void McuRgbToYcc422Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order,
                                 std::int16_t* blocks)
{
  for (int row = 0; row < 8; ++row) {
    __m128i r, g, b;
    LoadRow(src + row * srcStep, 16, order, r, g, b);
    const Terms lo = Convert(r, g, b);
    const Terms hi = Convert(_mm_srli_si128(r, 8), _mm_srli_si128(g, 8), _mm_srli_si128(b, 8));
    Store8(blocks + row * 8, Narrow(lo.y));
    Store8(blocks + 64 + row * 8, Narrow(hi.y));
    Store8(blocks + 128 + row * 8, Narrow(Round(PairSums(lo.cb, hi.cb), 17)));
    Store8(blocks + 192 + row * 8, Narrow(Round(PairSums(lo.cr, hi.cr), 17)));
  }
}

QIX_AVX2 void McuRgbToYcc420Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order,
                                 std::int16_t* blocks)
{
  for (int pair = 0; pair < 8; ++pair) {
    __m256i cb = _mm256_setzero_si256();
    __m256i cr = _mm256_setzero_si256();
    for (int half = 0; half < 2; ++half) {
      const int row = 2 * pair + half;
      __m128i r, g, b;
      LoadRow(src + row * srcStep, 16, order, r, g, b);
      const Terms lo = Convert(r, g, b);
      const Terms hi = Convert(_mm_srli_si128(r, 8), _mm_srli_si128(g, 8), _mm_srli_si128(b, 8));
      std::int16_t* luma = blocks + (row / 8) * 128 + (row % 8) * 8;
      Store8(luma, Narrow(lo.y));
      Store8(luma + 64, Narrow(hi.y));
      cb = _mm256_add_epi32(cb, PairSums(lo.cb, hi.cb));
      cr = _mm256_add_epi32(cr, PairSums(lo.cr, hi.cr));
    }
    Store8(blocks + 256 + pair * 8, Narrow(Round(cb, 18)));
    Store8(blocks + 320 + pair * 8, Narrow(Round(cr, 18)));
  }
}

}  // namespace qixjpeg::prim

#endif  // __x86_64__
