// The defaults of the writable-image operations: every in-place operation
// runs on a raw copy of the image, and the default colour-conversion context
// writes through a temporary raw image.
#include "image/qixWritableImage.h"

#include "image/qixColorConversion.h"
#include "image/qixLut.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"

namespace {

const qixString kWritableImageClassName = "qixWritableImage";

}  // namespace

qixPixelFormat WorkingFormatFor(std::int32_t bits, std::int32_t channels)
{
  return {bits, channels, qixPixelFormat::PackingBytes, 4, channels == 1 ? 3 : 2};
}

const qixString& qixWritableImage::GetClassName() const
{
  return kWritableImageClassName;
}

template <class Operation>
void qixWritableImage::RunOnRawCopy(const char* name, Operation&& operation)
{
  CheckOperation(name, true);
  qixRawBufferImage copy;
  ConvertTo(copy, qixEmptyOptions);
  operation(copy);
  CopyFromImage(copy, qixEmptyOptions);
}

void qixWritableImage::Cls(const qixColor& colour, const qixRect& rect)
{
  RunOnRawCopy("Cls", [&](qixRawBufferImage& raw) { raw.Cls(colour, rect); });
}

void qixWritableImage::Cls(const qixColor& colour)
{
  RunOnRawCopy("Cls", [&](qixRawBufferImage& raw) { raw.Cls(colour); });
}

void qixWritableImage::Flip()
{
  RunOnRawCopy("Flip", [](qixRawBufferImage& raw) { raw.Flip(); });
}

void qixWritableImage::Sharpen()
{
  RunOnRawCopy("Sharpen", [](qixRawBufferImage& raw) { raw.Sharpen(); });
}

void qixWritableImage::Invert()
{
  RunOnRawCopy("Invert", [](qixRawBufferImage& raw) { raw.Invert(); });
}

void qixWritableImage::ReplaceColor(const qixColor& from, const qixColor& to)
{
  RunOnRawCopy("ReplaceColor", [&](qixRawBufferImage& raw) { raw.ReplaceColor(from, to); });
}

void qixWritableImage::ShadeCorrect(qixImage& background)
{
  RunOnRawCopy("ShadeCorrect", [&](qixRawBufferImage& raw) { raw.ShadeCorrect(background); });
}

void qixWritableImage::ApplyLuts(const qixLut& lut)
{
  RunOnRawCopy("ApplyLuts", [&](qixRawBufferImage& raw) { raw.ApplyLuts(lut); });
}

void qixWritableImage::ApplyColorProfile(const qixColorProfile& profile, const qixRect& rect)
{
  RunOnRawCopy("ApplyColorProfile", [&](qixRawBufferImage& raw) { raw.ApplyColorProfile(profile, rect); });
}

void qixWritableImage::ApplyColorProfile(const qixColorProfile& profile)
{
  RunOnRawCopy("ApplyColorProfile", [&](qixRawBufferImage& raw) { raw.ApplyColorProfile(profile); });
}

void qixWritableImage::Max(qixImage& other, const qixImageOptions& options)
{
  RunOnRawCopy("Max", [&](qixRawBufferImage& raw) { raw.Max(other, options); });
}

void qixWritableImage::Overlay(qixImage& other, const qixImageOptions& options)
{
  RunOnRawCopy("Overlay", [&](qixRawBufferImage& raw) { raw.Overlay(other, options); });
}

void qixWritableImage::CopyFromImage(qixImage& source, const qixImageOptions& options)
{
  CopyFromImage(source, source.GetBounds(), options);
}

std::unique_ptr<qixColorConversion> qixWritableImage::CreateColorConversion(const qixPixelFormatRanges& ranges,
                                                                            const qixRect& rect,
                                                                            const qixColorProfilePtr& profile,
                                                                            const qixSize& size,
                                                                            const qixImageOptions& options)
{
  CheckOperation("CreateColorConversion", !ranges.empty());
  const qixPixelFormat own = GetPixelFormat();
  const qixPixelFormatRange* chosen = nullptr;
  for (const qixPixelFormatRange& range : ranges) {
    if (range.max.colourModel == own.colourModel) {
      chosen = &range;
      break;
    }
  }
  if (chosen == nullptr) {
    const bool ownGrey = own.colourModel == qixPixelFormat::ModelGrey;
    for (const qixPixelFormatRange& range : ranges) {
      if ((range.max.colourModel == qixPixelFormat::ModelGrey) == ownGrey)
        chosen = &range;
    }
  }
  if (chosen == nullptr)
    chosen = &ranges.front();
  const qixSize wanted = size == qixSize{} ? GetRawPixelDimensions() : size;
  auto temporary = std::make_unique<qixRawBufferImage>(wanted, chosen->GetPreferred());
  // Pixels outside the rectangle survive through the temporary; a working
  // size other than the image's has no such pixels (and a conversion would
  // resize the temporary to the image). Only the rectangle goes back
  // (Release), so a raw buffer gives only the rectangle's pixels: a picture
  // drawn strip by strip into a destination of another format would
  // otherwise convert the whole destination once per strip.
  if (IsInitialised() && rect != GetBounds() && wanted == GetRawPixelDimensions()) {
    auto* raw = dynamic_cast<qixRawBufferImage*>(this);
    const qixRect inside = qixRawPixels::ClipToImage(rect, wanted.width, wanted.height);
    if (raw == nullptr)
      ConvertTo(*temporary, qixEmptyOptions);
    else if (!qixRawPixels::IsEmpty(inside))
      temporary->CopyFromImage(*raw, inside, qixEmptyOptions);
  }
  const qixColorProfilePtr kept = options.Get("usecolorprofile").GetBool() ? profile : nullptr;
  qixRawBufferImage& target = *temporary;
  return std::make_unique<qixColorConversion>(*this, target, std::move(temporary), rect, kept);
}
