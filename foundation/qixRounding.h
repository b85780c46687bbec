#pragma once
// Rounding and narrowing of pixel coordinates, sizes and counts. Pure,
// header-only and thread-safe.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qixRounding {

// The nearest whole number, halves away from zero (std::round). The result
// must fit in 32 bits: callers round coordinates that already do.
inline std::int32_t RoundToInt(double value)
{
  return static_cast<std::int32_t>(std::round(value));
}

// The value clamped into the 32-bit range.
inline std::int32_t ClampToInt32(std::int64_t value)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// a / b rounded up, for a >= 0 and b > 0 (tile and strip counts).
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b)
{
  return (a + b - 1) / b;
}

}  // namespace qixRounding
