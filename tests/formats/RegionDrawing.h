#pragma once
// Regions drawn from an image into a fresh RGB buffer, and buffers compared
// pixel for pixel (the rows' padding is nobody's): what the decoded-tile
// cache tests check reads against.
#include "image/qixRawBufferImage.h"

#include <cstring>
#include <memory>

namespace qixtest {

inline std::unique_ptr<qixRawBufferImage> DrawRegion(qixImage& image, const qixRect& source, const qixSize& size)
{
  auto out = std::make_unique<qixRawBufferImage>(size, qixPixelFormatDefault);
  out->Cls(qixColor(1, 2, 3, 8));
  image.ScaleFromROIToROI(*out, source, out->GetBounds(), qixEmptyOptions);
  return out;
}

inline bool SamePixels(qixRawBufferImage& a, qixRawBufferImage& b)
{
  if (a.GetRawPixelDimensions() != b.GetRawPixelDimensions() || a.GetPixelFormat() != b.GetPixelFormat())
    return false;
  const std::size_t row = static_cast<std::size_t>(a.GetPixelWidth()) * 3;
  for (int y = 0; y < a.GetPixelHeight(); ++y)
    if (std::memcmp(a.GetPixelAddress({0, y}, true), b.GetPixelAddress({0, y}, true), row) != 0)
      return false;
  return true;
}

}  // namespace qixtest
