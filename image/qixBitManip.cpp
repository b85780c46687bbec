/*
 * Both operations check their arguments, turn the bit position into a byte range with a shift and
 * a mask, and gather those bytes into one 64-bit number. Reading shifts the field down; writing
 * replaces it in the number and stores the bytes back.
 */
#include "image/qixBitManip.h"

#include "foundation/qixException.h"

namespace {

void Validate(const char* operation, int length, int offset, int count)
{
  // The unsigned cast turns a negative count into a huge one, so a single comparison refuses both
  // ends.
  if (length < 0 || offset < 0 || static_cast<unsigned>(count) > 32u)
    throw qixException(8, FormatString("qixBitManip::%s[...] invalid arguments: %d, %d, %d", operation, length,
                                       offset, count));
}

struct Field {
  int first;  // first byte
  int bytes;  // bytes covered
  int shift;  // of the field inside the assembled number
  std::uint64_t mask;
};

// Offset 6 with count 4 covers 2 bytes and gives shift 16 - 4 - 6 = 6. A 32-bit field starting at
// bit 7 of a byte covers 5 bytes, hence the 64-bit number.
Field Locate(int offset, int count)
{
  Field f;
  f.first = offset / 8;
  f.bytes = (count + offset % 8 + 7) / 8;
  f.shift = 8 * f.bytes - count - offset % 8;
  f.mask = count == 32 ? 0xFFFFFFFFull : ((std::uint64_t{1} << count) - 1);
  return f;
}

std::uint64_t Assemble(const std::uint8_t* data, int length, const Field& f)
{
  std::uint64_t n = 0;
  for (int i = 0; i < f.bytes; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(f.first) + i;
    if (at < length)
      n |= static_cast<std::uint64_t>(data[at]) << (8 * i);
  }
  return n;
}

}  // namespace

std::uint32_t qixBitManip::GetBits(const std::uint8_t* data, int length, int bitOffset, int bitCount)
{
  Validate("GetBits", length, bitOffset, bitCount);
  if (bitCount == 0 || length == 0)
    return 0;
  const Field f = Locate(bitOffset, bitCount);
  return static_cast<std::uint32_t>((Assemble(data, length, f) >> f.shift) & f.mask);
}

void qixBitManip::SetBits(std::uint8_t* data, int length, int bitOffset, int bitCount, std::uint32_t value)
{
  Validate("SetBits", length, bitOffset, bitCount);
  if (bitCount == 0 || length == 0)
    return;
  const Field f = Locate(bitOffset, bitCount);
  std::uint64_t n = Assemble(data, length, f);
  // Masking the value keeps its surplus high bits from spilling into neighbouring fields.
  n = (n & ~(f.mask << f.shift)) | ((static_cast<std::uint64_t>(value) & f.mask) << f.shift);
  for (int i = 0; i < f.bytes; ++i) {
    const std::int64_t at = static_cast<std::int64_t>(f.first) + i;
    if (at < length)
      data[at] = static_cast<std::uint8_t>(n >> (8 * i));
  }
}
