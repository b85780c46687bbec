// AVX2 version of the encoder's forward DCT and quantisation
// (JpegForwardDct.cpp), compiled for AVX2 function by function and called
// only when the processor has AVX2. The block stays in eight registers of
// eight floats: the column pass works across rows, a transpose brings the
// row pass and a second one the natural order (the transposed form the
// encoder codes leaves it out), and the same single-precision operations
// as the portable passes give the same results.
#include "codecs/jpeg/primitives/JpegKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define QIX_AVX2 __attribute__((target("avx2")))

namespace qixjpeg::prim {

namespace {

QIX_AVX2 inline void AanPass(__m256 (&r)[8])
{
  const __m256 tmp0 = _mm256_add_ps(r[0], r[7]);
  const __m256 tmp7 = _mm256_sub_ps(r[0], r[7]);
  const __m256 tmp1 = _mm256_add_ps(r[1], r[6]);
  const __m256 tmp6 = _mm256_sub_ps(r[1], r[6]);
  const __m256 tmp2 = _mm256_add_ps(r[2], r[5]);
  const __m256 tmp5 = _mm256_sub_ps(r[2], r[5]);
  const __m256 tmp3 = _mm256_add_ps(r[3], r[4]);
  const __m256 tmp4 = _mm256_sub_ps(r[3], r[4]);

  const __m256 tmp10 = _mm256_add_ps(tmp0, tmp3);
  const __m256 tmp13 = _mm256_sub_ps(tmp0, tmp3);
  const __m256 tmp11 = _mm256_add_ps(tmp1, tmp2);
  const __m256 tmp12 = _mm256_sub_ps(tmp1, tmp2);
  r[0] = _mm256_add_ps(tmp10, tmp11);
  r[4] = _mm256_sub_ps(tmp10, tmp11);
  const __m256 z1 = _mm256_mul_ps(_mm256_add_ps(tmp12, tmp13), _mm256_set1_ps(0.707106781f));
  r[2] = _mm256_add_ps(tmp13, z1);
  r[6] = _mm256_sub_ps(tmp13, z1);

  const __m256 o10 = _mm256_add_ps(tmp4, tmp5);
  const __m256 o11 = _mm256_add_ps(tmp5, tmp6);
  const __m256 o12 = _mm256_add_ps(tmp6, tmp7);
  const __m256 z5 = _mm256_mul_ps(_mm256_sub_ps(o10, o12), _mm256_set1_ps(0.382683433f));
  const __m256 z2 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.541196100f), o10), z5);
  const __m256 z4 = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(1.306562965f), o12), z5);
  const __m256 z3 = _mm256_mul_ps(o11, _mm256_set1_ps(0.707106781f));
  const __m256 z11 = _mm256_add_ps(tmp7, z3);
  const __m256 z13 = _mm256_sub_ps(tmp7, z3);
  r[5] = _mm256_add_ps(z13, z2);
  r[3] = _mm256_sub_ps(z13, z2);
  r[1] = _mm256_add_ps(z11, z4);
  r[7] = _mm256_sub_ps(z11, z4);
}

QIX_AVX2 inline void Transpose(__m256 (&r)[8])
{
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
  const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
  const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]);
  const __m256 t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]);
  const __m256 t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44);
  const __m256 s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44);
  const __m256 s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44);
  const __m256 s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44);
  const __m256 s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// v x factor rounded half away from zero, as 32-bit integers: |v| + 0.5
// truncated, with v's sign. Adding 0.5 with v's sign gives the same
// float, as rounding is symmetric about 0, and so does truncation.
QIX_AVX2 inline __m256i Quantise(__m256 v, const float* factor)
{
  const __m256 q = _mm256_mul_ps(v, _mm256_load_ps(factor));
  const __m256 half = _mm256_or_ps(_mm256_and_ps(q, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(0.5f));
  return _mm256_cvttps_epi32(_mm256_add_ps(q, half));
}

// Both passes; the result is left with register u holding, in lane v, the
// coefficient of natural index v * 8 + u.
QIX_AVX2 inline void TransformTransposed(const std::int16_t* samples, __m256 (&r)[8])
{
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_cvtepi32_ps(
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8 * i))));
  AanPass(r);
  Transpose(r);
  AanPass(r);
}

QIX_AVX2 inline void QuantiseInto(const __m256 (&r)[8], const float* factor, std::int16_t* out)
{
  for (int i = 0; i < 8; i += 2) {
    const __m256i a = Quantise(r[i], factor + 8 * i);
    const __m256i b = Quantise(r[i + 1], factor + 8 * i + 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i), packed);
  }
}

}  // namespace

QIX_AVX2 void ForwardDctQuantizeFast8x8Avx2(const std::int16_t samples[64], std::int16_t out[64],
                                            const ForwardQuantTable& table)
{
  __m256 r[8];
  TransformTransposed(samples, r);
  Transpose(r);
  QuantiseInto(r, table.factor, out);
}

QIX_AVX2 void ForwardDctQuantizeFast8x8TransposedAvx2(const std::int16_t samples[64], std::int16_t out[64],
                                                      const ForwardQuantTable& table)
{
  __m256 r[8];
  TransformTransposed(samples, r);
  QuantiseInto(r, table.transposed, out);
}

}  // namespace qixjpeg::prim

#endif  // __x86_64__
