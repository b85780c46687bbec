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

// The nearest whole number, halves away from zero, as a double (std::round:
// exact, unlike adding one half and truncating, which turns the double just
// below 0.5 into 1 and odd whole numbers above 2^52 into the next even one).
inline double RoundHalfAway(double value)
{
  return std::round(value);
}

// The nearest whole number, halves away from zero, clamped into the 32-bit
// range; NaN gives 0. For values that may be wild (sizes and positions from
// files, messages or scaled far).
inline std::int32_t RoundToInt32(double value)
{
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

// As RoundToInt32, into the 64-bit range.
inline std::int64_t RoundToInt64(double value)
{
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is a double; every double below it converts.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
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
