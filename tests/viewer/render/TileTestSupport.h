#pragma once
// Slides for the tile tests: raw buffer images filled with known colours,
// and an image whose reads fail.
#include "foundation/qixColor.h"
#include "foundation/qixException.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace tiletest {

inline constexpr qixPixelFormat kBgr8{8, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR};
inline constexpr qixPixelFormat kBgr16{16, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelBGR};

// A slide of the size whose left half is one colour and right half
// another (bytes blue, green, red), with a stated background colour.
inline std::unique_ptr<qixRawBufferImage> MakeHalvesSlide(std::int32_t width, std::int32_t height,
                                                          const std::uint8_t (&left)[3],
                                                          const std::uint8_t (&right)[3],
                                                          std::uint32_t backgroundPacked = 0x0000FF00)
{
  auto image = std::make_unique<qixRawBufferImage>(width, height, kBgr8);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = image->GetPixelAddress({0, y}, false);
    for (std::int32_t x = 0; x < width; ++x)
      std::memcpy(row + 3 * x, x < width / 2 ? left : right, 3);
  }
  image->SetMetadata(qixImageKeys::BackgroundColor, qixVariant(backgroundPacked));
  return image;
}

// A 16-bit slide of one colour (blue, green, red samples).
inline std::unique_ptr<qixRawBufferImage> MakeDeepSlide(std::int32_t width, std::int32_t height,
                                                        const std::uint16_t (&samples)[3])
{
  auto image = std::make_unique<qixRawBufferImage>(width, height, kBgr16);
  for (std::int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(image->GetPixelAddress({0, y}, false));
    for (std::int32_t x = 0; x < width; ++x)
      std::memcpy(row + 3 * x, samples, sizeof samples);
  }
  image->SetMetadata(qixImageKeys::BackgroundColor, qixVariant(std::uint32_t{0}));
  return image;
}

// A slide of any size that costs nothing to read: each read paints its
// destination (clipped to the slide) with one colour that tells the level
// (and, for neighbours, the column) of the tile; reads are counted and can
// be made to fail. Safe for many reading threads.
class SyntheticSlide final : public qixImage {
 public:
  SyntheticSlide(std::int32_t width, std::int32_t height)
  {
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_initialised = true;
  }
  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return 0; }
  const qixString& GetClassName() const override
  {
    static const qixString name = "SyntheticSlide";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override { return {qixPixelFormatRange::Single(kBgr8)}; }
  qixPixelFormat GetPixelFormat() const override { return kBgr8; }
  std::int32_t GetBitsPerChannel() const override { return 8; }
  void ConvertTo(qixWritableImage&, const qixImageOptions&) override { Fail(); }
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect, const qixRect& destinationRect,
                         const qixImageOptions&) override
  {
    ++reads;
    if (beforeRead)
      beforeRead();
    if (failing)
      Fail();
    qixRect source = sourceRect;
    qixRect target = destinationRect;
    ClipRoiToRoi(source, GetBounds(), target, destination.GetBounds());
    if (target.right <= target.left || target.bottom <= target.top)
      return;
    destination.Cls(ColourOf(sourceRect), target);
  }
  qixVariant GetMetadata(const qixMetadataKey&, const qixImageOptions&) override { return qixVariant(0u); }

  // The colour of a tile read from the rectangle: never black.
  static qixColor ColourOf(const qixRect& sourceRect)
  {
    const std::int32_t span = sourceRect.right - sourceRect.left;
    int level = 0;
    while ((512 << level) < span)
      ++level;
    const int column = (sourceRect.left / span) & 3;
    return qixColor(60 + 40 * column, 255 - 20 * level, 90, 8);
  }

  std::atomic<int> reads{0};
  std::atomic<bool> failing{false};
  // Called by every read first, on the reading thread (set before the
  // workers start).
  std::function<void()> beforeRead;

 private:
  [[noreturn]] static void Fail() { throw qixImageException(6, "unreadable test slide", false); }
};

}  // namespace tiletest
