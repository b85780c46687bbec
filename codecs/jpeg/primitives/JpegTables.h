#pragma once
// Fixed tables of baseline JPEG (ITU-T T.81): the zig-zag order, the example
// quantisation and Huffman tables of Annex K, and the conversion of DQT
// values into the natural-order tables that the DCT primitives take.
//
// Coefficient blocks everywhere in these primitives are 64 values in
// natural (row-major) order: index = row * 8 + column, row 0 holding the
// lowest vertical frequency. Tables of DQT segments are in zig-zag order.
#include <cstdint>

namespace qixjpeg::prim {

// kZigZagToNatural[k] is the natural index of the k-th coefficient in
// zig-zag order.
extern const std::uint8_t kZigZagToNatural[64];
// kNaturalToZigZag[n] is the zig-zag position of natural index n.
extern const std::uint8_t kNaturalToZigZag[64];

// Annex K.1 and K.2 quantisation tables (luminance, chrominance), in zig-zag
// order as a DQT segment holds them.
extern const std::uint8_t kStdLuminanceQuantZigZag[64];
extern const std::uint8_t kStdChrominanceQuantZigZag[64];

// One Huffman table as a DHT segment holds it: the number of codes of each
// length 1 to 16, and the symbols in code order.
struct HuffmanSpec {
  const std::uint8_t* counts;  // 16 entries
  const std::uint8_t* values;  // sum of counts entries
  int valueCount;              // sum of counts
};

// Annex K.3 to K.6: DC luminance, AC luminance, DC chrominance, AC
// chrominance.
extern const HuffmanSpec kStdDcLuminance;
extern const HuffmanSpec kStdAcLuminance;
extern const HuffmanSpec kStdDcChrominance;
extern const HuffmanSpec kStdAcChrominance;

// Dequantisation table of a decoder: the 64 quantisation steps of an 8-bit
// DQT table (zig-zag order) rearranged into natural order, as 16-bit
// values. Used by Dequantize8x8. A step of 0, which no encoder writes, is
// kept and zeroes its coefficient.
void QuantInvTableInit(const std::uint8_t rawZigZag[64], std::uint16_t naturalOut[64]);
// The same for a 16-bit-precision DQT table (values already converted from
// big-endian by the caller). rawZigZag and naturalOut may be the same array.
void QuantInvTableInit16(const std::uint16_t rawZigZag[64], std::uint16_t naturalOut[64]);

// Quantisation table of an encoder: the steps in natural order, every step
// at least 1 so that Quantize8x8 never divides by zero (a step of 0 is
// taken as 1). Used by Quantize8x8 and ForwardDctQuantize8x8.
void QuantFwdTableInit(const std::uint8_t rawZigZag[64], std::uint16_t naturalOut[64]);

}  // namespace qixjpeg::prim
