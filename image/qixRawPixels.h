#pragma once
// Sample access shared by the raw buffer image's implementation files: the
// image's rows as byte pointers and 8- or 16-bit samples. 16-bit samples are
// read and written with memcpy, so odd addresses are safe.
#include "image/qixRawBufferImage.h"

#include <cstdint>
#include <cstring>

namespace qixRawPixels {

inline unsigned Read16(const std::uint8_t* p)
{
  std::uint16_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Write16(std::uint8_t* p, unsigned value)
{
  const auto v = static_cast<std::uint16_t>(value);
  std::memcpy(p, &v, sizeof v);
}

// One sample of bytesPerChannel (1 or 2) bytes.
inline unsigned ReadSample(const std::uint8_t* p, int bytesPerChannel)
{
  return bytesPerChannel == 1 ? *p : Read16(p);
}

inline void WriteSample(std::uint8_t* p, int bytesPerChannel, unsigned value)
{
  if (bytesPerChannel == 1)
    *p = static_cast<std::uint8_t>(value);
  else
    Write16(p, value);
}

// The start of row y (unchecked; y inside the image).
inline std::uint8_t* Row(qixRawBufferImage& image, std::int32_t y)
{
  return image.GetBuffer().GetData() + static_cast<std::int64_t>(y) * image.GetRowStep();
}

// Sample offsets of red, green and blue inside a three-channel pixel of the
// colour model (blue first for model 2, red first otherwise).
struct RgbOffsets {
  int red;
  int green;
  int blue;
};

inline RgbOffsets OffsetsFor(std::int32_t colourModel)
{
  return colourModel == 2 ? RgbOffsets{2, 1, 0} : RgbOffsets{0, 1, 2};
}

// The rectangle clipped to {0, 0, width, height}; right or bottom may end
// up at or before left or top (empty).
inline qixRect ClipToImage(const qixRect& r, std::int32_t width, std::int32_t height)
{
  qixRect c = r;
  c.left = c.left < 0 ? 0 : c.left;
  c.top = c.top < 0 ? 0 : c.top;
  c.right = c.right > width ? width : c.right;
  c.bottom = c.bottom > height ? height : c.bottom;
  return c;
}

inline bool IsEmpty(const qixRect& r)
{
  return r.right - r.left < 1 || r.bottom - r.top < 1;
}

}  // namespace qixRawPixels
