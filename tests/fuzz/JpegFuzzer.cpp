// libFuzzer target of the JPEG decoder: the input is one JPEG stream. It is
// decoded whole as a JPEG buffer image (as server tiles and DICOM frames
// are), then region by region through an index of its restart intervals
// found by scanning (as the slide readers serve one huge stream): the whole
// image drawn small, the top-left corner at full scale and a middle
// rectangle at half scale. Errors of the qixException family are the
// expected outcome of most inputs; anything else is a finding.
#include "codecs/qixIndexedJpegDecoder.h"
#include "codecs/qixIndexedJpegImage.h"
#include "codecs/qixJpegBufferImage.h"
#include "codecs/qixJpegHeader.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"
#include "tests/fuzz/FuzzFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;
// Images larger than this are only drawn small, never decoded whole.
constexpr std::int64_t kMaxWholePixels = 1 << 20;

void DrawSmall(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

void DecodeWhole(const qixBuffer& stream)
{
  qixJpegBufferImage image(stream, qixJpegParameters{});
  const qixSize size = image.GetRawPixelDimensions();
  if (std::int64_t{size.width} * size.height > kMaxWholePixels) {
    DrawSmall(image);
    return;
  }
  qixRawBufferImage whole(size.width, size.height, qixPixelFormatDefault);
  image.ConvertTo(whole, qixEmptyOptions);
}

void DecodeRegions(const std::uint8_t* data, std::size_t size, const qixBuffer& stream)
{
  qixJpegHeader header;
  qixJpegHeaderParser(stream, header).Parse();
  auto index = std::make_unique<qixListedJpegIndex>(ScanRestartOffsets(data, size, header.scanDataOffset),
                                                    static_cast<std::int64_t>(size));
  qixIndexedJpegImage image(std::make_unique<qixfuzz::FuzzFile>(data, size, "fuzz.jpg"), std::move(index), {0, 0});
  DrawSmall(image);
  const qixRect bounds = image.GetBounds();
  const std::int32_t w = std::min(bounds.right - bounds.left, 64);
  const std::int32_t h = std::min(bounds.bottom - bounds.top, 64);
  if (w > 0 && h > 0) {
    qixRawBufferImage corner(w, h, qixPixelFormatDefault);
    image.ScaleFromROIToROI(corner, {0, 0, w, h}, corner.GetBounds(), qixEmptyOptions);
    const std::int32_t x = (bounds.right - bounds.left) / 3;
    const std::int32_t y = (bounds.bottom - bounds.top) / 3;
    qixRawBufferImage half(std::max(w / 2, 1), std::max(h / 2, 1), qixPixelFormatDefault);
    image.ScaleFromROIToROI(half, {x, y, x + w, y + h}, half.GetBounds(), qixEmptyOptions);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput || size == 0)
    return 0;
  qixBuffer stream;
  stream.Assign(data, size, "fuzz");
  try {
    DecodeWhole(stream);
  } catch (const qixException&) {
  }
  try {
    DecodeRegions(data, size, stream);
  } catch (const qixException&) {
  }
  return 0;
}
