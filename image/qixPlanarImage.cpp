/*
 * Draws three one-channel planes as one colour image. A region request is clipped, each plane
 * scales its part into a temporary of the output size, and Interleave merges the temporaries into
 * the working image supplied by the destination's colour conversion. ConvertTo runs the same path
 * over the whole bounds. InitExisting must have installed the planes first; Close drops them,
 * after which drawing is refused.
 */
#include "image/qixPlanarImage.h"

#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixRawBufferImage.h"
#include "image/qixRawPixels.h"
#include "image/qixRegionRequest.h"

#include <array>
#include <climits>
#include <cstring>

namespace {

const qixString kPlanarImageClassName = "qixPlanarImage";

// Both bounds share channels, packing and model, so only the depth and the row alignment (0 up to
// INT_MAX) may vary.
qixPixelFormatRange AnyAlignment(std::int32_t lowBits, std::int32_t highBits, std::int32_t channels,
                                 std::int32_t model)
{
  return {{lowBits, channels, qixPixelFormat::PackingBytes, 0, model},
          {highBits, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
}

// The depth of the planes' pixel samples: planes of 9 to 15 bits (deep LZW
// strips) hand out 16-bit samples.
std::int32_t SampleBits(std::int32_t bits)
{
  return bits > 8 ? 16 : 8;
}

// A plane sample in the working image's sample size.
unsigned Convert(unsigned value, int fromBytes, int toBytes)
{
  if (fromBytes == toBytes)
    return value;
  // 257 maps the full ranges onto each other: 255 * 257 = 65535, and 65535 / 257 = 255. Narrowing
  // truncates, so 256 becomes 0, while an 8-bit value widened and narrowed again comes back
  // unchanged.
  return fromBytes == 2 ? value / 257 : value * 257;
}

// Writes the three temporaries (in working order) into the rectangle of the
// working image: three samples a pixel, or one grey sample.
void Interleave(const std::array<std::unique_ptr<qixRawBufferImage>, 3>& planes, int planeBytes,
                qixRawBufferImage& working, const qixRect& rect, bool reversed)
{
  const qixPixelFormat& format = working.GetStoredPixelFormat();
  const int outBytes = format.GetBytesPerChannel();
  const std::int32_t width = rect.right - rect.left;
  // The temporaries hold just the target region, so they are read from row 0 and column 0, while
  // the output address is offset by the rectangle's corner.
  for (std::int32_t j = 0; j < rect.bottom - rect.top; ++j) {
    std::array<const std::uint8_t*, 3> in{};
    for (int k = 0; k < 3; ++k)
      in[k] = planes[k]->GetPixelAddress({0, j}, true);
    std::uint8_t* out = working.GetPixelAddress({rect.left, rect.top + j}, true);
    for (std::int32_t x = 0; x < width; ++x) {
      std::array<unsigned, 3> samples{};
      for (int k = 0; k < 3; ++k)
        samples[k] = Convert(qixRawPixels::ReadSample(in[k] + static_cast<std::ptrdiff_t>(x) * planeBytes, planeBytes), planeBytes,
                             outBytes);
      if (format.channels == 1) {
        const unsigned red = samples[reversed ? 2 : 0];
        const unsigned blue = samples[reversed ? 0 : 2];
        // The cast drops the fraction: red 10, green 20 and blue 35 give 3 + 12 + 3.5 = 18.5,
        // stored as 18. The weights apply after Convert, so the result is already in the output's
        // sample size.
        const float grey = 0.3f * static_cast<float>(red) + 0.6f * static_cast<float>(samples[1]) +
                           0.1f * static_cast<float>(blue);
        qixRawPixels::WriteSample(out, outBytes, static_cast<unsigned>(grey));
        out += outBytes;
        continue;
      }
      for (int k = 0; k < 3; ++k, out += outBytes)
        qixRawPixels::WriteSample(out, outBytes, samples[k]);
    }
  }
}

}  // namespace

qixPlanarImage::~qixPlanarImage()
{
  m_planes.clear();
}

void qixPlanarImage::Close()
{
  // The planes go before the base class closes. InitExisting also runs this, so it must stay
  // callable on an image that has no planes yet.
  m_planes.clear();
  qixImage::Close();
}

// Takes the list by value, so a refusal destroys the planes passed in. The checks and the reading
// of the bounds come before Close, so an exception from them leaves the present planes in place.
void qixPlanarImage::InitExisting(Planes planes)
{
  bool valid = planes.size() == 3 && planes[0] && planes[1] && planes[2];
  if (valid) {
    const qixSize size = planes[0]->GetRawPixelDimensions();
    valid = planes[1]->GetRawPixelDimensions() == size && planes[2]->GetRawPixelDimensions() == size;
  }
  if (!valid)
    throw qixImageException(8, "qixPlanarImage::InitExisting");
  const qixRect bounds = planes[0]->GetPhysicalBounds();
  // Must precede the move below: Close clears m_planes and would otherwise delete the new planes.
  Close();
  m_planes = std::move(planes);
  // Read through m_planes, since the parameter has been moved from by now.
  const qixSize size = m_planes[0]->GetRawPixelDimensions();
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_physicalBounds = bounds;
  m_initialised = true;
}

// Gives a mutable plane from a const method, which works because constness does not pass through
// unique_ptr. Callers rely on the check here instead of testing for planes themselves.
qixImage& qixPlanarImage::FirstPlane(const char* operation) const
{
  CheckOperation(operation, !m_planes.empty());
  return *m_planes.front();
}

std::uint64_t qixPlanarImage::GetDataSize() const
{
  // Multiplying by three takes the first plane as representative; InitExisting compares pixel
  // dimensions, not data sizes.
  return m_planes.empty() ? 0 : 3 * m_planes.front()->GetDataSize();
}

const qixString& qixPlanarImage::GetClassName() const
{
  return kPlanarImageClassName;
}

std::int32_t qixPlanarImage::GetBitsPerChannel() const
{
  return FirstPlane("GetBitsPerChannel").GetBitsPerChannel();
}

qixPixelFormat qixPlanarImage::GetPixelFormat() const
{
  const std::int32_t bits = SampleBits(FirstPlane("GetPixelFormat").GetBitsPerChannel());
  return {bits, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB};
}

qixPixelFormatRanges qixPlanarImage::GetCompatiblePixelFormats() const
{
  // Unlike GetPixelFormat this answers without planes too, assuming 8 bits. For 12-bit planes the
  // first range is fixed at 16 bits.
  const std::int32_t bits = m_planes.empty() ? 8 : SampleBits(m_planes.front()->GetBitsPerChannel());
  return {AnyAlignment(bits, bits, 3, qixPixelFormat::ModelRGB), AnyAlignment(8, 16, 1, qixPixelFormat::ModelGrey),
          AnyAlignment(8, 16, 3, qixPixelFormat::ModelBGR), AnyAlignment(8, 16, 3, qixPixelFormat::ModelRGB)};
}

qixVariant qixPlanarImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  const qixVariant own = qixImage::GetMetadata(key, options);
  if (own.IsSet() || m_planes.empty())
    return own;
  return m_planes.front()->GetMetadata(key, options);
}

void qixPlanarImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                       const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", m_planes.size() == 3);
  qixRect source;
  qixRect target;
  if (!ClipRegionRequest(sourceRect, GetBounds(), destinationRect, destination.GetBounds(), source, target))
    return;
  // No colour profile is passed here, whereas ConvertTo hands over the image's own.
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), target, nullptr,
                                                   destination.GetRawPixelDimensions(), options);
  qixRawBufferImage& working = context->GetImage();
  const qixPixelFormat& format = working.GetStoredPixelFormat();
  // Interleave writes one or three samples per pixel, so other channel counts are refused before
  // any plane is drawn.
  if (format.channels != 1 && format.channels != 3)
    throw qixImageException(8, kPlanarImageClassName + "::ScaleFromROIToROI");

  // The first plane's depth sets the format of all three temporaries, as Interleave reads them
  // with a single sample size.
  const std::int32_t bits = SampleBits(GetBitsPerChannel());
  const qixPixelFormat planeFormat{bits, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};
  // The temporaries have the target's size, not the source's: drawing 4000 x 4000 pixels into 400
  // x 400 needs three buffers of 400 x 400.
  const qixSize size{target.right - target.left, target.bottom - target.top};
  const bool reversed = format.colourModel == qixPixelFormat::ModelBGR;
  std::array<std::unique_ptr<qixRawBufferImage>, 3> planes;
  for (int k = 0; k < 3; ++k) {
    planes[k] = std::make_unique<qixRawBufferImage>(size, planeFormat);
    // For blue-first output k = 0 takes plane 2 and k = 2 takes plane 0, so Interleave can copy
    // samples straight through in working order.
    qixImage& plane = *m_planes[reversed ? 2 - k : k];
    plane.ScaleFromROIToROI(*planes[k], source, planes[k]->GetBounds(), options);
  }
  Interleave(planes, planeFormat.GetBytesPerChannel(), working, target, reversed);
  // Released only once the working image is completely written; an exception from a plane skips
  // this call.
  context->Release();
}

void qixPlanarImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", m_planes.size() == 3);
  const qixSize size = GetRawPixelDimensions();
  const qixRect bounds = GetBounds();
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds,
                                                   GetColorProfile(qixEmptyOptions), size, options);
  // The outer conversion's working image serves as the destination here, so the drawing call opens
  // a second conversion on it. That inner one is released before the outer.
  ScaleFromROIToROI(context->GetImage(), bounds, bounds, options);
  context->Release();
  destination.SetPhysicalBounds(GetPhysicalBounds());
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
}
