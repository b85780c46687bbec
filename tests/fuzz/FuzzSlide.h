#pragma once
// What the slide fuzz targets do with an input once it is a file: open it
// through the registry's own open path, draw it small (the coarsest level),
// read its metadata and associated images. Errors of the qixException
// family are the expected outcome of most inputs and are swallowed here;
// anything else is a finding.
#include "foundation/qixException.h"
#include "image/qixFileImage.h"
#include "image/qixImageFormatRegistry.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

#include <memory>

namespace qixfuzz {

inline void DrawSmall(qixImage& image)
{
  qixRawBufferImage small(32, 32, qixPixelFormatDefault);
  image.ScaleFromROIToROI(small, image.GetBounds(), small.GetBounds(), qixEmptyOptions);
}

inline void OpenAndReadSlide(std::unique_ptr<qixFile> file)
{
  try {
    std::unique_ptr<qixFileImage> image = OpenCacheableImageFile(std::move(file), 0, qixEmptyOptions);
    if (!image)
      return;
    DrawSmall(*image);
    using namespace qixImageKeys;
    for (const qixMetadataKey* key : {&Lens, &PhysicalZ, &Reference, &Description, &BackgroundColor})
      image->GetMetadata(*key);
    for (const qixMetadataKey* key : {&SlideImage, &LabelImage}) {
      try {
        if (qixImage* associated = image->GetMetaImage(*key))
          DrawSmall(*associated);
      } catch (const qixException&) {
      }
    }
  } catch (const qixException&) {
  }
}

}  // namespace qixfuzz
