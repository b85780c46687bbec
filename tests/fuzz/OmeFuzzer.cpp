// libFuzzer target of the OME-TIFF reader, which the format registry keeps
// disabled until a program enables it (as the thumbnail extension does).
// Two kinds of input:
//   - a file (anything not starting with "<"): opened through the
//     registry's open path as "fuzz.ome.tiff";
//   - an OME-XML document (starting with "<"): put as the description of a
//     small TIFF file of eight 4 x 4 grey pages made here, so that runs
//     explore the document's structure rather than the TIFF container.
// The image is then drawn small, its metadata and associated images read.
// Errors of the qixException family are the expected outcome of most
// inputs; anything else (a crash, a sanitizer report, another exception)
// is a finding.
#include "foundation/qixException.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kMaxInput = 1 << 20;
constexpr std::uint32_t kPages = 8;
constexpr std::uint32_t kSide = 4;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void Entry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
           std::uint32_t value)
{
  Put16(out, tag);
  Put16(out, type);
  Put32(out, count);
  Put32(out, value);
}

// A little-endian TIFF: the text (NUL-terminated), then per page its 16
// pixels and its directory; the first directory carries the text.
std::vector<std::uint8_t> TiffAround(const std::uint8_t* text, std::size_t size)
{
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const auto textOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), text, text + size);
  out.push_back(0);
  if (out.size() % 2)
    out.push_back(0);
  std::size_t previousNext = 4;
  for (std::uint32_t page = 0; page < kPages; ++page) {
    const auto pixels = static_cast<std::uint32_t>(out.size());
    for (std::uint32_t i = 0; i < kSide * kSide; ++i)
      out.push_back(static_cast<std::uint8_t>(page * 16 + i));
    const auto directory = static_cast<std::uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
      out[previousNext + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(directory >> (8 * i));
    const std::uint16_t entries = page == 0 ? 10 : 9;
    Put16(out, entries);
    Entry(out, 256, 3, 1, kSide);
    Entry(out, 257, 3, 1, kSide);
    Entry(out, 258, 3, 1, 8);
    Entry(out, 259, 3, 1, 1);
    Entry(out, 262, 3, 1, 1);
    if (page == 0)
      Entry(out, 270, 2, static_cast<std::uint32_t>(size + 1), textOffset);
    Entry(out, 273, 4, 1, pixels);
    Entry(out, 277, 3, 1, 1);
    Entry(out, 278, 3, 1, kSide);
    Entry(out, 279, 4, 1, kSide * kSide);
    previousNext = out.size();
    Put32(out, 0);
  }
  return out;
}

void Draw(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

void Exercise(const std::uint8_t* data, std::size_t size)
{
  auto file = std::make_unique<qixfuzz::FuzzFile>(data, size, "fuzz.ome.tiff");
  std::unique_ptr<qixFileImage> image = OpenCacheableImageFile(std::move(file), 0, qixEmptyOptions);
  if (!image)
    return;
  Draw(*image);
  using namespace qixImageKeys;
  for (const qixMetadataKey* key : {&Lens, &PhysicalZ, &WaveLength, &ExposureTime, &BackgroundColor, &ScanTime})
    image->GetMetadata(*key);
  for (const qixMetadataKey* key : {&SlideImage, &LabelImage, &BlobMap}) {
    try {
      if (qixImage* associated = image->GetMetaImage(*key))
        Draw(*associated);
    } catch (const qixException&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  static const bool enabled = [] {
    EnableImageFormat("ome.tiff");
    return true;
  }();
  (void)enabled;
  try {
    if (size > 0 && data[0] == '<') {
      const std::vector<std::uint8_t> tiff = TiffAround(data, size);
      Exercise(tiff.data(), tiff.size());
    } else {
      Exercise(data, size);
    }
  } catch (const qixException&) {
  }
  return 0;
}
