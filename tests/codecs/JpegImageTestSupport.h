#pragma once
// Helpers of the JPEG image tests: streams made by the library's encoder,
// raw buffer images to and from test images, and library decodes to
// compare the image classes with.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/qixJpegBufferImage.h"
#include "image/qixRawBufferImage.h"
#include "tests/codecs/JpegLibraryTestSupport.h"

namespace qixtest::jpeg {

inline qixBuffer ToBuffer(const std::vector<std::uint8_t>& bytes)
{
  qixBuffer b;
  b.Assign(bytes.data(), bytes.size(), "test stream");
  return b;
}

// A raw buffer image (BGR, RGB or grey by channels and order, rows
// aligned to 4 bytes) holding the test image.
inline std::unique_ptr<qixRawBufferImage> ToRaw(const Image& image, bool bgr = true)
{
  const qixPixelFormat format = image.channels == 1 ? qixPixelFormatGrey8
                                : bgr               ? qixPixelFormatDefault
                                                    : qixPixelFormat{8, 3, 2, 4, qixPixelFormat::ModelRGB};
  auto raw = std::make_unique<qixRawBufferImage>(image.width, image.height, format);
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* row = raw->GetPixelAddress({0, y}, true);
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < image.channels; ++c) {
        const int from = image.channels == 3 && bgr ? 2 - c : c;
        row[x * image.channels + c] = image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.channels + from];
      }
  }
  return raw;
}

// The pixels of a raw image (8-bit grey, RGB or BGR) as a test image in
// grey or RGB order.
inline Image FromRaw(qixRawBufferImage& raw)
{
  const qixPixelFormat& f = raw.GetStoredPixelFormat();
  const qixSize size = raw.GetRawPixelDimensions();
  Image img{size.width, size.height, f.channels, {}};
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* row = raw.GetPixelAddress({0, y}, true);
    for (int x = 0; x < size.width; ++x)
      for (int c = 0; c < f.channels; ++c) {
        const int from = f.channels == 3 && f.colourModel == qixPixelFormat::ModelBGR ? 2 - c : c;
        img.pixels.push_back(row[x * f.channels + from]);
      }
  }
  return img;
}

// The rectangle of a test image.
inline Image Crop(const Image& image, int left, int top, int right, int bottom)
{
  Image out{right - left, bottom - top, image.channels, {}};
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      for (int c = 0; c < image.channels; ++c)
        out.pixels.push_back(image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.channels + c]);
  return out;
}

inline Image ToImage(const LibraryDecode& d) { return Image{d.width, d.height, d.channels, d.pixels}; }

}  // namespace qixtest::jpeg
