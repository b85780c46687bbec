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

// Whether the image is drawn (and its background colour, which is worked out
// from a draw of the whole picture, computed). A reader that decodes its
// whole picture for any draw spends seconds on an input of a few bytes
// declaring a large one; with QIX_FUZZ_MAX_DRAW_PIXELS such inputs are
// opened and read, not drawn, so that the run explores structure.
inline bool Drawable([[maybe_unused]] const qixImage& image)
{
#ifdef QIX_FUZZ_MAX_DRAW_PIXELS
  const qixRect bounds = image.GetBounds();
  return static_cast<double>(bounds.right - bounds.left) * (bounds.bottom - bounds.top) <= QIX_FUZZ_MAX_DRAW_PIXELS;
#else
  return true;
#endif
}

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
    const bool drawable = Drawable(*image);
    if (drawable)
      DrawSmall(*image);
    using namespace qixImageKeys;
    for (const qixMetadataKey* key : {&Lens, &PhysicalZ, &Reference, &Description, &BackgroundColor})
      if (drawable || key != &BackgroundColor)
        image->GetMetadata(*key);
    for (const qixMetadataKey* key : {&SlideImage, &LabelImage}) {
      try {
        if (qixImage* associated = drawable ? image->GetMetaImage(*key) : nullptr)
          DrawSmall(*associated);
      } catch (const qixException&) {
      }
    }
  } catch (const qixException&) {
  }
}

}  // namespace qixfuzz
