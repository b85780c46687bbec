#pragma once
// 8x8 transform primitives of baseline JPEG: dequantisation, inverse DCT
// (full size and reduced by box averaging), forward DCT and quantisation.
//
// Blocks are 64 coefficients or samples in natural (row-major) order.
// Samples are centred on 0: a decoded sample is the 8-bit value minus 128,
// an encoder's input is the 8-bit value minus 128. Tables are the
// natural-order forms of JpegTables.h.
//
// The inverse DCT is the accurate integer transform of the common JPEG
// decoders (13-bit constants, two passes), so its results match theirs
// exactly for valid streams; it meets the IEEE 1180 accuracy bounds.
// Arithmetic wraps instead of overflowing for coefficient values that no
// valid stream holds, so corrupt data gives wrong samples, never undefined
// behaviour.
//
// All functions are thread-safe (no shared state) and never allocate.
#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/primitives/JpegPrimStatus.h"

namespace qixjpeg::prim {

// c = c * q for every coefficient, saturated to the 16-bit range.
void Dequantize8x8(std::int16_t block[64], const std::uint16_t quantNatural[64]);

// Inverse DCT of dequantised coefficients into centred samples (not
// level-shifted, not clamped to 8 bits; saturated to 16 bits). coef and out
// may be the same block.
void InverseDct8x8(const std::int16_t coef[64], std::int16_t out[64]);

// Dequantisation (when quantNatural is not null), inverse DCT, level shift
// (+128) and clamping to 0..255, into 8 rows of 8 bytes dstStep bytes apart.
// Gives exactly what Dequantize8x8, InverseDct8x8 and LevelShift would give
// for valid streams.
void InverseDct8x8To8u(const std::int16_t coef[64], const std::uint16_t* quantNatural,
                       std::uint8_t* dst, std::ptrdiff_t dstStep);

// InverseDct8x8To8u of count blocks (the blocks of one MCU): block i from
// coef[i] with quant[i] (null: already dequantised) into dst[i], rows
// step[i] bytes apart. The same results as one call per block; faster,
// as the AVX2 version transforms two blocks at a time.
void InverseDct8x8To8uBlocks(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                             std::uint8_t* const* dst, const std::ptrdiff_t* step);

// How a sum of n samples (n a power of two) becomes their average.
enum class BoxRounding {
  Up,          // (sum + n - 1) >> log2(n), arithmetic shift
  TowardZero,  // sum / n, integer division
};

// Reduced output: the inverse DCT of the block, then every boxWidth x
// boxHeight group of the 8x8 result averaged into one sample, giving
// (8 / boxWidth) x (8 / boxHeight) samples written row by row, outStep
// samples apart. With validRows below 8 (the last block row of an image
// whose height is not a multiple of 8) the rows from validRows on are first
// replaced by row validRows - 1. coef and out may overlap (the result is
// computed before it is stored). boxWidth and boxHeight are 1, 2, 4 or 8;
// validRows 1..8; otherwise BadArgument and nothing is written.
Status InverseDctBoxAverage(const std::int16_t coef[64], std::int16_t* out, std::ptrdiff_t outStep,
                            int boxWidth, int boxHeight, BoxRounding rounding, int validRows = 8);

// The average, by integer division, of the first validRows rows (1..8) of
// the inverse DCT of the block: the 1/8-scale value of a partial block.
std::int16_t InverseDctMeanOfRows(const std::int16_t coef[64], int validRows);

// The 1/8-scale value of a whole block without a transform: the dequantised
// DC coefficient divided by 8 (arithmetic shift).
inline std::int16_t DcOnlyValue(const std::int16_t coef[64])
{
  return static_cast<std::int16_t>(coef[0] >> 3);
}

// The 1/8-scale sample of a whole block from its quantised DC coefficient
// alone: dequantised (saturated to 16 bits, as Dequantize8x8 does, when
// quantNatural is not null), DcOnlyValue, level-shifted and clamped.
inline std::uint8_t DcOnlyValue8u(std::int16_t dc, const std::uint16_t* quantNatural)
{
  std::int32_t v = std::int32_t{dc} * (quantNatural ? quantNatural[0] : 1);
  v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
  v = (v >> 3) + 128;
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The 2x2 (size 4) or 4x4 (size 2) averages of a block's inverse DCT,
// computed straight from the dequantised coefficients: averaging after the
// transform is linear, so it folds into a separable size x 8 transform
// (13-bit constants, two passes, the second descaled with the rounding of
// BoxRounding::Up). Within 1 of InverseDctBoxAverage's averages for valid
// streams, and far cheaper. Results are level-shifted and clamped to 0..255.
// Wraps instead of overflowing for coefficients that no valid stream holds.
void InverseDctBoxDirect8u(const std::int16_t deq[64], int size, std::uint8_t* dst, std::ptrdiff_t dstStep);

// The constants of InverseDctBoxDirect8u: row m of kBoxBasisS holds, for
// every frequency k, 8192 times the mean of the 1-D basis function k over
// the samples of output m.
inline constexpr std::int16_t kBoxBasis4[4][8] = {
    {2896, 3711, 2676, 1303, 0, -871, -1108, -738},
    {2896, 1537, -2676, -3146, 0, 2102, 1108, -306},
    {2896, -1537, -2676, 3146, 0, -2102, 1108, 306},
    {2896, -3711, 2676, -1303, 0, 871, -1108, 738},
};
inline constexpr std::int16_t kBoxBasis2[2][8] = {
    {2896, 2624, 0, -922, 0, 616, 0, -522},
    {2896, -2624, 0, 922, 0, -616, 0, 522},
};
// Added before the final shift by 15: the rounding Up of a mean of n = 4
// or 16 samples, (sum + n - 1) / n, as a fraction of the unit 2^15.
inline constexpr std::int32_t kBoxBias4 = 32768 - 32768 / 4;
inline constexpr std::int32_t kBoxBias2 = 32768 - 32768 / 16;

// A decoder's reduced output of one block of quantised coefficients:
// dequantisation (when quantNatural is not null), then size x size samples
// (size 8, 4, 2 or 1), level-shifted (+128) and clamped to 0..255, into
// rows dstStep bytes apart:
//   8: the inverse DCT (InverseDct8x8To8u);
//   4, 2: for a whole block (validRows 8), InverseDctBoxDirect8u, and a
//     block whose AC terms are all zero gives its flat inverse DCT value;
//     for a partial block InverseDctBoxAverage over 2x2 or 4x4 groups,
//     rounding Up, with rows from validRows on replaced by row
//     validRows - 1;
//   1: DcOnlyValue of the dequantised block (only coef[0] is read), or
//     for validRows below 8 InverseDctMeanOfRows.
// Dequantisation saturates as Dequantize8x8 does. Other sizes, or
// validRows outside 1..8, write nothing.
void InverseDctReduce8u(const std::int16_t coef[64], const std::uint16_t* quantNatural, int size, int validRows,
                        std::uint8_t* dst, std::ptrdiff_t dstStep);

// InverseDctReduce8u of count blocks of one size (an MCU's blocks of one
// component, or of components reduced alike): block i from coef[i] with
// quant[i], validRows[i], into dst[i] with rows step[i] bytes apart. The
// same results as one call per block; the AVX2 version reduces two whole
// blocks at a time.
void InverseDctReduce8uBlocks(int count, const std::int16_t* const* coef, const std::uint16_t* const* quant,
                              int size, const int* validRows, std::uint8_t* const* dst, const std::ptrdiff_t* step);

// Forward DCT of centred samples in place, giving the true (orthonormal)
// coefficients rounded to the nearest integer, halves away from zero.
void ForwardDct8x8(std::int16_t block[64]);

// Quantisation in place: c / q rounded to nearest, halves away from zero.
// quantNatural comes from QuantFwdTableInit (no step is 0).
void Quantize8x8(std::int16_t block[64], const std::uint16_t quantNatural[64]);

// Forward DCT and quantisation with a single rounding (the encoder's path).
// samples and out may be the same block.
void ForwardDctQuantize8x8(const std::int16_t samples[64], std::int16_t out[64],
                           const std::uint16_t quantNatural[64]);

// The encoder's fast path. A quantisation table prepared for
// ForwardDctQuantizeFast8x8: the reciprocal steps with the scaling of the
// transform folded in, natural order (steps of 0 are taken as 1).
struct ForwardQuantTable {
  alignas(32) float factor[64];
  alignas(32) float transposed[64];  // factor[v * 8 + u] at u * 8 + v
};
void ForwardQuantTableInit(const std::uint16_t quantNatural[64], ForwardQuantTable& out);

// Forward DCT and quantisation by the Arai-Agui-Nakajima factorisation in
// single precision. Each result is the exact quotient rounded half away
// from zero, or, where the quotient lies within single-precision error of
// a half, its neighbour: never more than 1 from ForwardDctQuantize8x8.
// samples and out may be the same block.
void ForwardDctQuantizeFast8x8(const std::int16_t samples[64], std::int16_t out[64],
                               const ForwardQuantTable& table);
// The same coefficients stored transposed: out[u * 8 + v] holds the
// coefficient of natural index v * 8 + u (one transpose fewer), for
// EncodeBlockTransposed.
void ForwardDctQuantizeFast8x8Transposed(const std::int16_t samples[64], std::int16_t out[64],
                                         const ForwardQuantTable& table);

}  // namespace qixjpeg::prim
