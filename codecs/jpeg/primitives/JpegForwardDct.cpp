// The encoder's forward DCT and quantisation: the factorisation of Arai,
// Agui and Nakajima in single precision, with the transform's output
// scaling folded into the quantisation factors.
//
// The portable passes run over eight lanes at a time with fixed trip
// counts, so that the compiler vectorises them; the AVX2 version
// (JpegForwardDctAvx2.cpp) computes the same operations in registers.
#include <cmath>

#include "codecs/jpeg/primitives/JpegDct.h"
#include "codecs/jpeg/primitives/JpegKernels.h"

namespace qixjpeg::prim {

namespace {

// One 1-D transform over eight lanes: in[k * 8 + lane] (sample k) gives
// out[u * 8 + lane] (frequency u, scaled by the AAN factors).
void AanPass(const float* __restrict in, float* __restrict out)
{
  for (int i = 0; i < 8; ++i) {
    const float tmp0 = in[0 * 8 + i] + in[7 * 8 + i];
    const float tmp7 = in[0 * 8 + i] - in[7 * 8 + i];
    const float tmp1 = in[1 * 8 + i] + in[6 * 8 + i];
    const float tmp6 = in[1 * 8 + i] - in[6 * 8 + i];
    const float tmp2 = in[2 * 8 + i] + in[5 * 8 + i];
    const float tmp5 = in[2 * 8 + i] - in[5 * 8 + i];
    const float tmp3 = in[3 * 8 + i] + in[4 * 8 + i];
    const float tmp4 = in[3 * 8 + i] - in[4 * 8 + i];

    const float tmp10 = tmp0 + tmp3;
    const float tmp13 = tmp0 - tmp3;
    const float tmp11 = tmp1 + tmp2;
    const float tmp12 = tmp1 - tmp2;
    out[0 * 8 + i] = tmp10 + tmp11;
    out[4 * 8 + i] = tmp10 - tmp11;
    const float z1 = (tmp12 + tmp13) * 0.707106781f;
    out[2 * 8 + i] = tmp13 + z1;
    out[6 * 8 + i] = tmp13 - z1;

    const float o10 = tmp4 + tmp5;
    const float o11 = tmp5 + tmp6;
    const float o12 = tmp6 + tmp7;
    const float z5 = (o10 - o12) * 0.382683433f;
    const float z2 = 0.541196100f * o10 + z5;
    const float z4 = 1.306562965f * o12 + z5;
    const float z3 = o11 * 0.707106781f;
    const float z11 = tmp7 + z3;
    const float z13 = tmp7 - z3;
    out[5 * 8 + i] = z13 + z2;
    out[3 * 8 + i] = z13 - z2;
    out[1 * 8 + i] = z11 + z4;
    out[7 * 8 + i] = z11 - z4;
  }
}

void Transpose(const float* __restrict in, float* __restrict out)
{
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      out[c * 8 + r] = in[r * 8 + c];
}

}  // namespace

void ForwardQuantTableInit(const std::uint16_t quantNatural[64], ForwardQuantTable& out)
{
  // cos(k pi / 16) x sqrt(2) for k > 0, 1 for k = 0.
  static constexpr double kAan[8] = {1.0,          1.387039845, 1.306562965, 1.175875602,
                                     1.0,          0.785694958, 0.541196100, 0.275899379};
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      const double step = quantNatural[u * 8 + v] == 0 ? 1.0 : quantNatural[u * 8 + v];
      out.factor[u * 8 + v] = static_cast<float>(1.0 / (step * kAan[u] * kAan[v] * 8.0));
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v)
      out.transposed[u * 8 + v] = out.factor[v * 8 + u];
}

void ForwardDctQuantizeFast8x8Portable(const std::int16_t samples[64], std::int16_t out[64],
                                       const ForwardQuantTable& table)
{
  alignas(32) float a[64];
  alignas(32) float b[64];
  for (int i = 0; i < 64; ++i)
    a[i] = samples[i];
  AanPass(a, b);  // columns: b[u * 8 + x]
  Transpose(b, a);
  AanPass(a, b);  // rows: b[v * 8 + u]
  Transpose(b, a);
  for (int i = 0; i < 64; ++i) {
    const float v = a[i] * table.factor[i];
    const std::int32_t m = static_cast<std::int32_t>(std::fabs(v) + 0.5f);
    out[i] = static_cast<std::int16_t>(v < 0.0f ? -m : m);
  }
}

void ForwardDctQuantizeFast8x8(const std::int16_t samples[64], std::int16_t out[64], const ForwardQuantTable& table)
{
#if defined(__x86_64__)
  if (ActiveKernelLevel() >= KernelLevel::Avx2)
    return ForwardDctQuantizeFast8x8Avx2(samples, out, table);
#endif
  ForwardDctQuantizeFast8x8Portable(samples, out, table);
}

void ForwardDctQuantizeFast8x8Transposed(const std::int16_t samples[64], std::int16_t out[64],
                                         const ForwardQuantTable& table)
{
#if defined(__x86_64__)
  if (ActiveKernelLevel() >= KernelLevel::Avx2)
    return ForwardDctQuantizeFast8x8TransposedAvx2(samples, out, table);
#endif
  alignas(32) std::int16_t natural[64];
  ForwardDctQuantizeFast8x8Portable(samples, natural, table);
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u)
      out[u * 8 + v] = natural[v * 8 + u];
}

}  // namespace qixjpeg::prim
