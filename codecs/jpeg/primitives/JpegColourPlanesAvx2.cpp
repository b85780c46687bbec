// AVX2 versions of the 8-bit plane conversions of JpegColourPlanes.cpp,
// compiled for AVX2 function by function (the rest of the build stays
// baseline x86-64) and called only when the processor has AVX2.
//
// Sixteen pixels at a time: the chroma terms of the fixed-point relations
// in 32-bit lanes (exactly as the portable code computes them), narrowed to
// 16 bits, added to the luma samples, saturated to bytes, and interleaved
// into 48 bytes with byte shuffles.
#include "codecs/jpeg/primitives/JpegKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstring>

#define QIX_AVX2 __attribute__((target("avx2")))

namespace qixjpeg::prim {

namespace {

// Shuffle masks that place channel c of 16 pixels into output register k
// (bytes 16k .. 16k + 15 of the 48 interleaved bytes).
constexpr std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> MakeMasks()
{
  std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> m{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        const int j = 16 * k + i;
        m[k][c][i] = static_cast<std::uint8_t>(j % 3 == c ? j / 3 : 0x80);
      }
  return m;
}

alignas(16) constexpr auto kMasks = MakeMasks();

QIX_AVX2 inline __m128i Mask(int k, int c)
{
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks[k][c].data()));
}

struct Terms {
  __m256i r, g, b;  // 16 lanes of 16 bits
};

// R, G and B terms of 8 Cb and Cr samples, in 32-bit lanes.
QIX_AVX2 inline void Terms32(__m128i cb8, __m128i cr8, __m256i& r, __m256i& g, __m256i& b)
{
  const __m256i cb = _mm256_cvtepu8_epi32(cb8);
  const __m256i cr = _mm256_cvtepu8_epi32(cr8);
  r = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(cr, _mm256_set1_epi32(91881)), _mm256_set1_epi32(-11760828)), 16);
  g = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(cr, _mm256_set1_epi32(-46802)),
                                                          _mm256_mullo_epi32(cb, _mm256_set1_epi32(-22554))),
                                         _mm256_set1_epi32(8877496)),
                        16);
  b = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(cb, _mm256_set1_epi32(116130)), _mm256_set1_epi32(-14864613)), 16);
}

// 16 terms in 32-bit lanes (two registers) as 16-bit lanes in order;
// packs works within 128-bit halves, the permutation restores the order.
QIX_AVX2 inline __m256i Narrow(__m256i lo, __m256i hi)
{
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
}

// 8 terms in 32-bit lanes as 16 lanes of 16 bits, each term twice.
QIX_AVX2 inline __m256i Twice(__m256i t)
{
  return _mm256_or_si256(_mm256_and_si256(t, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(t, 16));
}

// Terms of 16 chroma samples, one per pixel.
QIX_AVX2 inline Terms TermsFull(__m128i cb16, __m128i cr16)
{
  __m256i r0, g0, b0, r1, g1, b1;
  Terms32(cb16, cr16, r0, g0, b0);
  Terms32(_mm_srli_si128(cb16, 8), _mm_srli_si128(cr16, 8), r1, g1, b1);
  return Terms{Narrow(r0, r1), Narrow(g0, g1), Narrow(b0, b1)};
}

// Terms of 8 chroma samples, each for two neighbouring pixels.
QIX_AVX2 inline Terms TermsDoubled(__m128i cb8, __m128i cr8)
{
  __m256i r, g, b;
  Terms32(cb8, cr8, r, g, b);
  return Terms{Twice(r), Twice(g), Twice(b)};
}

// 16 luma samples with their terms into 48 interleaved bytes.
template <bool Bgr>
QIX_AVX2 inline void Pixels16(__m128i y8, const Terms& t, __m128i out[3])
{
  const __m256i y = _mm256_cvtepu8_epi16(y8);
  const __m256i r16 = _mm256_add_epi16(y, t.r);
  const __m256i g16 = _mm256_add_epi16(y, t.g);
  const __m256i b16 = _mm256_add_epi16(y, t.b);
  const __m256i rg = _mm256_permute4x64_epi64(_mm256_packus_epi16(r16, g16), 0xD8);
  const __m256i bb = _mm256_permute4x64_epi64(_mm256_packus_epi16(b16, b16), 0xD8);
  const __m128i r = _mm256_castsi256_si128(rg);
  const __m128i g = _mm256_extracti128_si256(rg, 1);
  const __m128i b = _mm256_castsi256_si128(bb);
  const __m128i c0 = Bgr ? b : r;
  const __m128i c2 = Bgr ? r : b;
  for (int k = 0; k < 3; ++k)
    out[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, Mask(k, 0)), _mm_shuffle_epi8(g, Mask(k, 1))),
                          _mm_shuffle_epi8(c2, Mask(k, 2)));
}

QIX_AVX2 inline void Store48(std::uint8_t* d, const __m128i out[3])
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), out[1]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), out[2]);
}

QIX_AVX2 inline __m128i Load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QIX_AVX2 inline __m128i Load8(const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

template <bool Bgr>
QIX_AVX2 void Row(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst, int count)
{
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i out[3];
    Pixels16<Bgr>(Load16(y + x), TermsFull(Load16(cb + x), Load16(cr + x)), out);
    Store48(dst + 3 * x, out);
  }
  if (count - x < 4) {
    if (x < count)
      YccRow8ToRgbPortable(y + x, cb + x, cr + x, dst + 3 * x, count - x, Bgr ? RgbOrder::Bgr : RgbOrder::Rgb);
  } else {
    // The last few pixels (and the short rows of reduced decodes) through
    // one padded step: the same arithmetic, copied out by their count.
    const int rest = count - x;
    alignas(16) std::uint8_t yp[16] = {}, cbp[16] = {}, crp[16] = {};
    alignas(16) std::uint8_t px[48];
    std::memcpy(yp, y + x, static_cast<std::size_t>(rest));
    std::memcpy(cbp, cb + x, static_cast<std::size_t>(rest));
    std::memcpy(crp, cr + x, static_cast<std::size_t>(rest));
    __m128i out[3];
    Pixels16<Bgr>(Load16(yp), TermsFull(Load16(cbp), Load16(crp)), out);
    Store48(px, out);
    std::memcpy(dst + 3 * x, px, static_cast<std::size_t>(3 * rest));
  }
}

// 8x8 pixels, two rows (16 samples of each plane) at a time.
template <bool Bgr>
QIX_AVX2 void Mcu444(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                     std::ptrdiff_t step)
{
  for (int row = 0; row < 8; row += 2) {
    __m128i out[3];
    Pixels16<Bgr>(Load16(y + row * 8), TermsFull(Load16(cb + row * 8), Load16(cr + row * 8)), out);
    std::uint8_t* d0 = dst + row * step;
    std::uint8_t* d1 = d0 + step;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0), out[0]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d0 + 16), out[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d1), _mm_srli_si128(out[1], 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + 8), out[2]);
  }
}

// 16 x (8 V) pixels; chroma rows shared by V luma rows.
template <bool Bgr, int V>
QIX_AVX2 void Mcu42x(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                     std::ptrdiff_t step)
{
  for (int cy = 0; cy < 8; ++cy) {
    const Terms t = TermsDoubled(Load8(cb + cy * 8), Load8(cr + cy * 8));
    for (int r = 0; r < V; ++r) {
      const int row = cy * V + r;
      __m128i out[3];
      Pixels16<Bgr>(Load16(y + row * 16), t, out);
      Store48(dst + row * step, out);
    }
  }
}

}  // namespace

QIX_AVX2 void YccRow8ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, int count, RgbOrder order)
{
  if (order == RgbOrder::Bgr)
    Row<true>(y, cb, cr, dst, count);
  else
    Row<false>(y, cb, cr, dst, count);
}

QIX_AVX2 void McuPlanes444ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                    std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  if (order == RgbOrder::Bgr)
    Mcu444<true>(y, cb, cr, dst, dstStep);
  else
    Mcu444<false>(y, cb, cr, dst, dstStep);
}

QIX_AVX2 void McuPlanes422ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                    std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  if (order == RgbOrder::Bgr)
    Mcu42x<true, 1>(y, cb, cr, dst, dstStep);
  else
    Mcu42x<false, 1>(y, cb, cr, dst, dstStep);
}

QIX_AVX2 void McuPlanes420ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                    std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order)
{
  if (order == RgbOrder::Bgr)
    Mcu42x<true, 2>(y, cb, cr, dst, dstStep);
  else
    Mcu42x<false, 2>(y, cb, cr, dst, dstStep);
}

}  // namespace qixjpeg::prim

#else  // not x86-64: never chosen; the portable code stands in.

namespace qixjpeg::prim {

void YccRow8ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                      int count, RgbOrder order)
{
  YccRow8ToRgbPortable(y, cb, cr, dst, count, order);
}
void McuPlanes444ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                           std::ptrdiff_t dstStep, RgbOrder order)
{
  McuPlanes444ToRgbPortable(y, cb, cr, dst, dstStep, order);
}
void McuPlanes422ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                           std::ptrdiff_t dstStep, RgbOrder order)
{
  McuPlanes422ToRgbPortable(y, cb, cr, dst, dstStep, order);
}
void McuPlanes420ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                           std::ptrdiff_t dstStep, RgbOrder order)
{
  McuPlanes420ToRgbPortable(y, cb, cr, dst, dstStep, order);
}

}  // namespace qixjpeg::prim

#endif
