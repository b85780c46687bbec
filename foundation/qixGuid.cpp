#include "foundation/qixGuid.h"

#include <algorithm>
#include <cctype>
#include <random>

qixGuid::qixGuid(bool generate)
{
  if (!generate)
    return;
  thread_local std::random_device source;
  std::uniform_int_distribution<std::uint32_t> word;
  const std::uint32_t a = word(source), b = word(source), c = word(source), d = word(source);
  data1 = a;
  data2 = static_cast<std::uint16_t>(b >> 16);
  // Version 4 (random) and the standard variant, as system GUIDs carry.
  data3 = static_cast<std::uint16_t>((b & 0x0FFF) | 0x4000);
  for (int i = 0; i < 4; ++i) {
    data4[i] = static_cast<std::uint8_t>(c >> (8 * i));
    data4[4 + i] = static_cast<std::uint8_t>(d >> (8 * i));
  }
  data4[0] = static_cast<std::uint8_t>((data4[0] & 0x3F) | 0x80);
}

qixString qixGuid::ToString(bool upperCase) const
{
  qixString text = FormatString("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1, data2,
                                data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                                data4[6], data4[7]);
  if (upperCase)
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return text;
}

bool qixGuid::IsNull() const
{
  return *this == qixGuid();
}
