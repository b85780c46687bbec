// The two process-wide caches of look-up tables.
#include "image/qixCache.h"

#include "image/qixLut.h"

namespace {

constexpr std::uint64_t kCapacity = 32;

using BufferCache = qixCache<qixString, std::shared_ptr<const qixBuffer>,
                             qixCacheImplementationLRU<qixString, std::shared_ptr<const qixBuffer>>>;
using LutCache =
    qixCache<qixString, std::shared_ptr<const qixLut>, qixCacheImplementationLRU<qixString, std::shared_ptr<const qixLut>>>;

// Function-local statics are built on first use, and the language makes that initialisation
// thread-safe, so callers need no set-up order.
BufferCache& ColorLutBuffers()
{
  static BufferCache cache(kCapacity);
  return cache;
}

LutCache& DisplayLuts()
{
  static LutCache cache(kCapacity);
  return cache;
}

}  // namespace

std::shared_ptr<const qixBuffer> GetColorLutBuffer(const qixColor& colour, bool blueFirst, int bytesPerSample)
{
  // The key holds only the packed colour, so the first colour asked for decides the table that
  // later colours with the same key receive.
  const qixString key = FormatString("%d-%d-%d", static_cast<int>(colour.GetPacked(false)), blueFirst ? 1 : 0,
                                     bytesPerSample);
  return ColorLutBuffers().GetOrCreate(key, [&] {
    return std::make_shared<const qixBuffer>(MakeColorLut(colour, blueFirst, bytesPerSample));
  });
}

std::shared_ptr<const qixLut> GetCachedLut(const qixLutSettings& settings)
{
  // A further setting that changes the table must join this key, or different settings would share
  // one table. Gamma 1.0 and 1.0000001 both print as 1.000000 and count as equal.
  const qixString key =
      FormatString("%d-%d-%d-%f-%f-%f-%f-%f-%f-%f", settings.inputBits, settings.low, settings.high,
                   static_cast<double>(settings.red), static_cast<double>(settings.green),
                   static_cast<double>(settings.blue), static_cast<double>(settings.intensity),
                   static_cast<double>(settings.gamma), static_cast<double>(settings.contrast),
                   static_cast<double>(settings.brightness));
  return DisplayLuts().GetOrCreate(key, [&] {
    // The depths are set while the table is still private to this call; once cached it is handed
    // out as const and shared between threads.
    auto lut = std::make_shared<qixLut>(settings);
    lut->SetBitDepths(settings.inputBits, settings.inputBits);
    return std::shared_ptr<const qixLut>(std::move(lut));
  });
}
