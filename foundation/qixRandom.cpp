#include "foundation/qixRandom.h"

namespace {

std::uint32_t SystemSeed()
{
  std::random_device device;
  return static_cast<std::uint32_t>(device());
}

}  // namespace

qixRandom::qixRandom() : m_engine(SystemSeed()) {}

std::uint32_t qixRandom::NextInRange(std::uint32_t max)
{
  // Lemire's method: the high half of range x output is the result; outputs
  // whose low half falls below (2^32 - range) mod range are drawn again, so
  // every result has the same number of outputs behind it.
  const std::uint64_t range = static_cast<std::uint64_t>(max) + 1;
  std::uint64_t product = range * Next();
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint64_t threshold = ((std::uint64_t{1} << 32) - range) % range;
    while (low < threshold) {
      product = range * Next();
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::uint32_t>(product >> 32);
}
