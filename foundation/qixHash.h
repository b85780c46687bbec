#pragma once
// The 32-bit hash of names in the GUI framework's dictionaries. Pure and
// thread-safe.
#include "foundation/qixString.h"

#include <cstdint>

// h = 0; for each byte: h = (h XOR byte as a sign-extended signed char) *
// 16777619, modulo 2^32. Bytes 0x80..0xFF therefore flip the upper 24 bits
// as well. The empty text hashes to 0.
std::uint32_t HashString(const qixString& text);
