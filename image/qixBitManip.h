#pragma once
// Bit fields of 0 to 32 bits at any bit position of a byte array, for
// bit-packed pixels. The covered bytes are read as one number whose first
// byte is the least significant, and the field is counted from that
// number's top: a field that stays inside one byte is numbered from the
// byte's most significant bit, as bit-packed rows store their pixels.
// Stateless; thread-safe.
#include <cstdint>

namespace qixBitManip {

// Throws qixException 8 "qixBitManip::GetBits[...] invalid arguments: %d, %d,
// %d" (length, offset, count) for a negative length or offset or a count
// above 32. A count or length of 0 gives 0; bytes at or past the length read
// as 0.
std::uint32_t GetBits(const std::uint8_t* data, int length, int bitOffset, int bitCount);

// Writes the low bitCount bits of value into the field; other bits of the
// covered bytes stay, and bytes at or past the length are not written.
// Throws as GetBits ("qixBitManip::SetBits[...]").
void SetBits(std::uint8_t* data, int length, int bitOffset, int bitCount, std::uint32_t value);

}  // namespace qixBitManip
