#pragma once
// Versions of the codec's hot kernels and the run-time choice among them.
//
// The build targets baseline x86-64 (SSE2). The inverse DCT and its
// reductions have an SSE2 version, always used on x86-64; the inverse DCT
// and the reductions of an MCU's blocks (two at a time), the colour conversion of 8-bit
// planes, the encoder's conversion of RGB MCUs and its Huffman block coder
// (which also needs BMI2 and LZCNT) have AVX2 versions, used when the
// processor has AVX2. Every version gives
// the same results as the portable one for valid streams (the inverse DCT's
// 16-bit intermediates wrap differently only for coefficients that no
// valid stream holds).
//
// The public entry points (JpegDct.h, JpegColour.h) dispatch on
// ActiveKernelLevel(); the versions are declared here for the tests that
// compare them.
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/primitives/JpegColour.h"
#include "codecs/jpeg/primitives/JpegDct.h"

namespace qixjpeg::prim {

enum class KernelLevel { Portable = 0, Sse2 = 1, Avx2 = 2 };

// The best level this processor runs.
KernelLevel SupportedKernelLevel();
// The level in use: the supported one unless lowered by SetKernelLevel.
KernelLevel ActiveKernelLevel();
// Sets the level in use, capped at the supported one. For tests and
// benchmarks; safe to call from any thread, but decodes running at the
// time may use either level for their remaining blocks.
void SetKernelLevel(KernelLevel level);

void InverseDct8x8To8uPortable(const std::int16_t coef[64], const std::uint16_t* quantNatural, std::uint8_t* dst,
                               std::ptrdiff_t dstStep);
void InverseDct8x8To8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, std::uint8_t* dst,
                           std::ptrdiff_t dstStep);

// Blocks paired in 256-bit registers; flat blocks filled directly.
void InverseDct8x8To8uBlocksAvx2(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                                 std::uint8_t* const* dst, const std::ptrdiff_t* step);

void InverseDctReduce8uBlocksAvx2(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                                  int size, const int* validRows, std::uint8_t* const* dst, const std::ptrdiff_t* step);

void InverseDctReduce8uPortable(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size,
                                int validRows, std::uint8_t* dst, std::ptrdiff_t dstStep);
void InverseDctReduce8uSse2(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size, int validRows,
                            std::uint8_t* dst, std::ptrdiff_t dstStep);

void YccRow8ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                          int count, RgbOrder order);
void McuPlanes444ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order);
void McuPlanes422ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order);
void McuPlanes420ToRgbPortable(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                               std::uint8_t* dst, std::ptrdiff_t dstStep, RgbOrder order);

void YccRow8ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                      int count, RgbOrder order);
// 16 pixels, whatever the count asked of YccPixels16ToRgb.
void YccPixels16ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                          RgbOrder order);
void McuPlanes444ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                           std::ptrdiff_t dstStep, RgbOrder order);
void McuPlanes422ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                           std::ptrdiff_t dstStep, RgbOrder order);
void McuPlanes420ToRgbAvx2(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* dst,
                           std::ptrdiff_t dstStep, RgbOrder order);

// Encoder: forward DCT and quantisation (JpegDct.h).
void ForwardDctQuantizeFast8x8Portable(const std::int16_t samples[64], std::int16_t out[64],
                                       const ForwardQuantTable& table);
void ForwardDctQuantizeFast8x8Avx2(const std::int16_t samples[64], std::int16_t out[64],
                                   const ForwardQuantTable& table);
void ForwardDctQuantizeFast8x8TransposedAvx2(const std::int16_t samples[64], std::int16_t out[64],
                                             const ForwardQuantTable& table);

// Encoder: RGB or BGR MCUs to level-shifted YCbCr blocks (JpegColour.h).
void McuRgbToYcc444Portable(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc422Portable(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc420Portable(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc444Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc422Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);
void McuRgbToYcc420Avx2(const std::uint8_t* src, std::ptrdiff_t srcStep, RgbOrder order, std::int16_t* blocks);

}  // namespace qixjpeg::prim
