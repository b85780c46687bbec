// libFuzzer target of one reader of the format registry, chosen by the
// extension the target is built with (QIX_FUZZ_EXTENSION): the input is a
// file of that format held in memory. It goes through the registry's own
// open path, as a slide named by the user does, then the image is drawn
// small (the coarsest level), its metadata and associated images are read.
// Errors of the qixException family are the expected outcome of most
// inputs; anything else (a crash, a sanitizer report, another exception) is
// a finding.
#include "foundation/qixException.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#ifndef QIX_FUZZ_EXTENSION
#error "QIX_FUZZ_EXTENSION names the extension of the reader under test"
#endif

namespace {

constexpr std::size_t kMaxInput = 1 << 20;

void Draw(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > kMaxInput)
    return 0;
  try {
    auto file = std::make_unique<qixfuzz::FuzzFile>(data, size, "fuzz." QIX_FUZZ_EXTENSION);
    std::unique_ptr<qixFileImage> image = OpenCacheableImageFile(std::move(file), 0, qixEmptyOptions);
    if (!image)
      return 0;
    Draw(*image);
    using namespace qixImageKeys;
    for (const qixMetadataKey* key : {&Lens, &PhysicalZ, &Reference, &Description, &BackgroundColor})
      image->GetMetadata(*key);
    for (const qixMetadataKey* key : {&SlideImage, &LabelImage}) {
      try {
        if (qixImage* associated = image->GetMetaImage(*key))
          Draw(*associated);
      } catch (const qixException&) {
      }
    }
  } catch (const qixException&) {
  }
  return 0;
}
