#include "foundation/qixHash.h"

std::uint32_t HashString(const qixString& text)
{
  std::uint32_t hash = 0;
  for (char ch : text) {
    const auto extended = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(ch)));
    hash = (hash ^ extended) * 16777619u;
  }
  return hash;
}
