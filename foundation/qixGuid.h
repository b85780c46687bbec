#pragma once
// A 128-bit globally unique identifier in the Windows layout: one 32-bit,
// two 16-bit and eight 8-bit fields. A plain value; thread-safe to create.
#include "foundation/qixString.h"

#include <array>
#include <cstdint>

class qixGuid final {
 public:
  // With generate set, a new random (version 4) GUID; otherwise all zero.
  // Throws std::system_error when the system's random source is missing.
  explicit qixGuid(bool generate = false);

  // "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" of the fields, no
  // braces; upper case when asked, else lower case.
  qixString ToString(bool upperCase = false) const;

  bool IsNull() const;
  bool operator==(const qixGuid& other) const = default;

  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};
};
