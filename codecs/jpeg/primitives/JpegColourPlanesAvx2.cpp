// AVX2 versions of the 8-bit plane conversions of JpegColourPlanes.cpp,
// compiled for AVX2 function by function (the rest of the build stays
// baseline x86-64) and called only when the processor has AVX2.
//
// Sixteen pixels at a time: the chroma terms of the fixed-point relations
// by 16-bit multiply-adds into 32-bit sums (exactly the portable code's
// values), narrowed to 16 bits, added to the luma samples, saturated to
// bytes, and interleaved into 48 bytes with byte shuffles.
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

// (k * c + bias) >> 16 for 16 centred chroma samples c (and, for two
// terms, k2 * c2): the products summed by multiply-adds of (c, c2) pairs,
// in 32 bits and exact, then shifted and narrowed. Unpacking and packing
// both work within 128-bit halves, so the lanes come back in order.
QIX_AVX2 inline __m256i MaddShift(__m256i c, __m256i c2, int k, int k2, int bias)
{
  const __m256i factors = _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(k2) << 16) |
                                                             (static_cast<std::uint32_t>(k) & 0xFFFF)));
  const __m256i b = _mm256_set1_epi32(bias);
  const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c, c2), factors), b);
  const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c, c2), factors), b);
  return _mm256_packs_epi32(_mm256_srai_epi32(lo, 16), _mm256_srai_epi32(hi, 16));
}

// Terms of 16 chroma samples, one per pixel. With Cb and Cr centred on 0
// (c = C - 128), the relations of the portable code become
//   R: (91881 cr - 60) >> 16
//   G: (-22554 cb - 46802 cr - 72) >> 16
//   B: (116130 cb + 27) >> 16
// and taking the whole multiples of 65536 out of the factors that do not
// fit in 16 bits (91881 = 65536 + 26345, -46802 = -65536 + 18734,
// 116130 = 2 * 65536 - 14942) leaves exact 16-bit multiply-adds.
QIX_AVX2 inline Terms TermsFull(__m128i cb16, __m128i cr16)
{
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i cb = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cb16), half);
  const __m256i cr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cr16), half);
  const __m256i one = _mm256_set1_epi16(1);
  Terms t;
  t.r = _mm256_add_epi16(MaddShift(cr, one, 26345, -60, 0), cr);
  t.g = _mm256_sub_epi16(MaddShift(cb, cr, -22554, 18734, -72), cr);
  t.b = _mm256_add_epi16(MaddShift(cb, one, -14942, 27, 0), _mm256_add_epi16(cb, cb));
  return t;
}

// Terms of 8 chroma samples, each for two neighbouring pixels.
QIX_AVX2 inline Terms TermsDoubled(__m128i cb8, __m128i cr8)
{
  return TermsFull(_mm_unpacklo_epi8(cb8, cb8), _mm_unpacklo_epi8(cr8, cr8));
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

QIX_AVX2 void YccPixels16ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                   std::uint8_t* dst, RgbOrder order)
{
  __m128i out[3];
  if (order == RgbOrder::Bgr)
    Pixels16<true>(Load16(y), TermsFull(Load16(cb), Load16(cr)), out);
  else
    Pixels16<false>(Load16(y), TermsFull(Load16(cb), Load16(cr)), out);
  Store48(dst, out);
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
void YccPixels16ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                          RgbOrder order)
{
  YccRow8ToRgbPortable(y, cb, cr, dst, 16, order);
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
