/*
 * Wraps one grey image and tints whatever it renders with a wavelength's pseudo-colour. ConvertTo,
 * ScaleFromROIToROI and, through the latter, Resize all end in Draw, which lets the inner image
 * render into a colour working image, paints the drawn rectangle and releases the conversion.
 * Format and channel queries are forwarded to the inner image, while size, bounds and wavelength
 * are kept in the wrapper from construction on.
 */
#include "formats/scn/qixSingleWavelengthImage.h"

#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"
#include "image/qixWritableImage.h"

#include <algorithm>
#include <climits>

namespace {

const qixString kSingleWavelengthImageClassName = "qixSingleWavelengthImage";

qixPixelFormatRange AnyAlignment(std::int32_t model)
{
  // The two formats are the ends of a range and differ only in row alignment, 0 to INT_MAX.
  return {{8, 3, qixPixelFormat::PackingBytes, 0, model}, {8, 3, qixPixelFormat::PackingBytes, INT_MAX, model}};
}

}  // namespace

qixSingleWavelengthImage::qixSingleWavelengthImage(std::unique_ptr<qixImage> inner, float wavelength)
    : m_inner(std::move(inner))
{
  if (!m_inner)
    throw qixImageException(8, kSingleWavelengthImageClassName + "::qixSingleWavelengthImage");
  m_wavelength = wavelength;
  // Size and bounds are copied once here; later changes to the inner image's bounds are not
  // followed.
  const qixSize size = m_inner->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(m_inner->GetPhysicalBounds());
  m_initialised = true;
}

qixSingleWavelengthImage::~qixSingleWavelengthImage()
{
  m_inner.reset();
}

qixImage& qixSingleWavelengthImage::Inner(const char* operation) const
{
  // Delegating calls come through here, so after Close they fail with the operation's name instead
  // of dereferencing null.
  CheckOperation(operation, m_inner != nullptr);
  return *m_inner;
}

std::int32_t qixSingleWavelengthImage::GetNoChannels() const
{
  return Inner("GetNoChannels").GetNoChannels();
}

std::uint64_t qixSingleWavelengthImage::GetDataSize() const
{
  // Does not go through Inner: after Close this returns 0 instead of throwing.
  return m_inner ? m_inner->GetDataSize() : 0;
}

const qixString& qixSingleWavelengthImage::GetClassName() const
{
  return kSingleWavelengthImageClassName;
}

qixPixelFormatRanges qixSingleWavelengthImage::GetCompatiblePixelFormats() const
{
  // Passing true adds no condition of its own, but the call still refuses once the image is
  // closed.
  CheckOperation("GetCompatiblePixelFormats", true);
  return {AnyAlignment(qixPixelFormat::ModelBGR), AnyAlignment(qixPixelFormat::ModelRGB)};
}

qixPixelFormat qixSingleWavelengthImage::GetPixelFormat() const
{
  return Inner("GetPixelFormat").GetPixelFormat();
}

std::int32_t qixSingleWavelengthImage::GetBitsPerChannel() const
{
  return Inner("GetBitsPerChannel").GetBitsPerChannel();
}

void qixSingleWavelengthImage::Draw(qixWritableImage& destination, const qixRect& sourceRect,
                                    const qixRect& destinationRect, const qixImageOptions& options, bool whole)
{
  qixImage& inner = Inner(whole ? "ConvertTo" : "ScaleFromROIToROI");
  qixColor colour;
  // False means there is no colour to apply; the painting step is then skipped.
  const bool coloured = GetPseudoColor(*this, options, colour);
  // A whole-image conversion hands the destination this image's size.
  const qixSize size = whole ? inner.GetRawPixelDimensions() : qixSize{};
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), destinationRect,
                                                   GetColorProfile(qixEmptyOptions), size, options);
  qixRawBufferImage& working = context->GetImage();
  if (whole)
    inner.ConvertTo(working, options);
  else
    inner.ScaleFromROIToROI(working, sourceRect, destinationRect, options);
  if (coloured) {
    // Only the rectangle drawn now: the rest of the destination may hold
    // other channels' pixels.
    qixRect rect = destinationRect;
    const qixRect bounds = working.GetBounds();
    // Clips the rectangle to the working image, as a destination may reach past it: left -10 and
    // right 100 against bounds of 0 to 80 become 0 and 80.
    rect.left = std::max(rect.left, bounds.left);
    rect.top = std::max(rect.top, bounds.top);
    rect.right = std::min(rect.right, bounds.right);
    rect.bottom = std::min(rect.bottom, bounds.bottom);
    // A rectangle wholly outside the working image ends up with right not above left, and nothing
    // is painted.
    if (rect.right > rect.left && rect.bottom > rect.top)
      qixRawBufferImage::PaintPseudoColor(working, colour, m_wavelength, rect);
  }
  // Comes after painting so that the working image already holds the final colours; an exception
  // above skips this call.
  context->Release();
}

void qixSingleWavelengthImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", true);
  Draw(destination, {}, {0, 0, m_pixelWidth, m_pixelHeight}, options, true);
  // Only whole conversion passes on bounds and wavelength; scaling into a rectangle sets neither
  // here, since the destination may hold other channels too.
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(m_wavelength);
}

void qixSingleWavelengthImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                                 const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", destination.IsInitialised());
  Draw(destination, sourceRect, destinationRect, options, false);
}

qixVariant qixSingleWavelengthImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  // Fetched before the key is compared, so that even the wavelength is refused after Close.
  qixImage& inner = Inner("GetMetadata");
  if (key == qixImageKeys::WaveLength)
    return qixVariant(m_wavelength);
  return inner.GetMetadata(key, options);
}

void qixSingleWavelengthImage::Close()
{
  m_inner.reset();
  qixImage::Close();
}

void qixSingleWavelengthImage::Resize(qixWritableImage& destination, const qixImageOptions& options)
{
  // Checked before the destination's bounds are read, and reported as Resize rather than
  // ScaleFromROIToROI.
  CheckOperation("Resize", destination.IsInitialised());
  ScaleFromROIToROI(destination, GetBounds(), destination.GetBounds(), options);
}
