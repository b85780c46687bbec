#pragma once
// Byte order and whole-pixel rounding for the readers: big-endian file data
// (TIFF, JPEG markers) is swapped with ByteSwap*, and positions computed in
// doubles become pixels through RoundToWholePoint. Pure; thread-safe.
#include "foundation/qixGeometry.h"

#include <cstdint>

constexpr std::uint16_t ByteSwap16(std::uint16_t v)
{
  return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

constexpr std::uint32_t ByteSwap32(std::uint32_t v)
{
  return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

constexpr std::uint64_t ByteSwap64(std::uint64_t v)
{
  return (static_cast<std::uint64_t>(ByteSwap32(static_cast<std::uint32_t>(v))) << 32) |
         ByteSwap32(static_cast<std::uint32_t>(v >> 32));
}

// Each coordinate rounded to the nearest integer, halves away from zero (0
// stays 0, 2.5 gives 3, -2.5 gives -3). Values beyond the 32-bit range are
// the caller's to avoid.
inline qixPoint RoundToWholePoint(double x, double y)
{
  const auto whole = [](double v) { return static_cast<std::int32_t>(v > 0 ? v + 0.5 : v - 0.5); };
  return {whole(x), whole(y)};
}
