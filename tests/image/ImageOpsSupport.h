#pragma once
// Synthetic images for the tests of region operations, z-stacks and graph
// data: an image of its own kind whose pixels live in a raw buffer, and
// which records the region calls that reach it.
#include "ImageTestSupport.h"
#include "image/qixImage.h"
#include "image/qixRawBufferImage.h"

#include <vector>

namespace imagetest {

// A reader-like image over a raw buffer: ConvertTo copies the buffer out,
// and ScaleFromROIToROI records its arguments before the base's default.
class PatternImage : public qixImage {
 public:
  struct ScaleCall {
    qixSize destinationSize;
    qixRect source;
    qixRect destination;
  };

  PatternImage(const qixSize& size, const qixPixelFormat& format) : pixels(size, format)
  {
    m_pixelWidth = size.width;
    m_pixelHeight = size.height;
    m_initialised = true;
  }

  std::int32_t GetNoChannels() const override { return pixels.GetNoChannels(); }
  std::uint64_t GetDataSize() const override { return pixels.GetDataSize(); }
  const qixString& GetClassName() const override
  {
    static const qixString name = "PatternImage";
    return name;
  }
  qixPixelFormatRanges GetCompatiblePixelFormats() const override
  {
    return {qixPixelFormatRange::Single(pixels.GetStoredPixelFormat())};
  }
  qixPixelFormat GetPixelFormat() const override
  {
    CheckOperation("GetPixelFormat", true);
    return pixels.GetStoredPixelFormat();
  }
  std::int32_t GetBitsPerChannel() const override
  {
    CheckOperation("GetBitsPerChannel", true);
    return pixels.GetStoredPixelFormat().bits;
  }
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override
  {
    ++conversions;
    lastConversionSize = destination.GetRawPixelDimensions();
    pixels.ConvertTo(destination, options);
  }
  void ScaleFromROIToROI(qixWritableImage& destination, const qixRect& source, const qixRect& target,
                         const qixImageOptions& options) override
  {
    scales.push_back({destination.GetRawPixelDimensions(), source, target});
    qixImage::ScaleFromROIToROI(destination, source, target, options);
  }

  using qixImage::m_physicalBounds;
  qixRawBufferImage pixels;
  std::vector<ScaleCall> scales;
  int conversions = 0;
  qixSize lastConversionSize;
};

// Every sample of the pattern: a different value per position and channel.
inline unsigned PatternValue(int x, int y, int channel)
{
  return static_cast<unsigned>((x * 7 + y * 13 + channel * 61) & 0xff);
}

}  // namespace imagetest
