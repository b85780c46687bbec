/*
 * Prepares a colour conversion whose pixels are collected in a temporary raw image instead of the
 * file image itself. It picks a pixel format from the offered ranges, allocates the temporary at
 * the requested size, and hands it over to the conversion it returns.
 */
#include "codecs/qixWriterConversion.h"

#include "foundation/qixException.h"
#include "image/qixRawBufferImage.h"

std::unique_ptr<qixColorConversion> OpenWriterConversion(qixWritableImage& image, const qixPixelFormatRanges& ranges,
                                                         const qixRect& rect, const qixColorProfilePtr& profile,
                                                         const qixSize& size, const qixImageOptions& options)
{
  if (ranges.empty() || size.width < 1 || size.height < 1)
    throw qixImageException(8, image.GetClassName() + "::CreateColorConversion");
  const std::int32_t model = image.GetPixelFormat().colourModel;
  const qixPixelFormatRange* chosen = &ranges.front();
  for (const qixPixelFormatRange& range : ranges) {
    if (range.max.colourModel == model) {
      chosen = &range;
      break;
    }
  }
  auto temporary = std::make_unique<qixRawBufferImage>(size, chosen->GetPreferred());
  const qixColorProfilePtr kept = options.Get("usecolorprofile").GetBool() ? profile : nullptr;
  // Taken before the move empties the pointer; the image itself stays put, so the reference
  // remains valid under its new owner.
  qixRawBufferImage& target = *temporary;
  return std::make_unique<qixColorConversion>(image, target, std::move(temporary), rect, kept);
}
