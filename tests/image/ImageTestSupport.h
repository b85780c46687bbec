#pragma once
// Small helpers shared by the image tests: filling and reading raw buffer
// images sample by sample, and expecting a coded image exception.
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace imagetest {

inline unsigned Sample(qixRawBufferImage& image, int x, int y, int channel)
{
  const qixPixelFormat& f = image.GetStoredPixelFormat();
  const int bpc = f.GetBytesPerChannel();
  const std::uint8_t* p = image.GetPixelAddress({x, y}, true) + channel * bpc;
  if (bpc == 1)
    return *p;
  std::uint16_t v = 0;
  std::memcpy(&v, p, 2);
  return v;
}

inline void SetSample(qixRawBufferImage& image, int x, int y, int channel, unsigned value)
{
  const qixPixelFormat& f = image.GetStoredPixelFormat();
  const int bpc = f.GetBytesPerChannel();
  std::uint8_t* p = image.GetPixelAddress({x, y}, true) + channel * bpc;
  if (bpc == 1) {
    *p = static_cast<std::uint8_t>(value);
  } else {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(p, &v, 2);
  }
}

// Every sample of every pixel set by fn(x, y, channel).
inline void Fill(qixRawBufferImage& image, const std::function<unsigned(int, int, int)>& fn)
{
  const qixSize size = image.GetRawPixelDimensions();
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < image.GetNoChannels(); ++c)
        SetSample(image, x, y, c, fn(x, y, c));
}

// Runs fn and returns the code and message of the qixException it throws
// (code -1 when it throws none).
inline std::pair<int, std::string> Thrown(const std::function<void()>& fn)
{
  try {
    fn();
  } catch (const qixException& e) {
    return {e.GetErrorCode(), e.GetMessage()};
  }
  return {-1, std::string()};
}

}  // namespace imagetest
