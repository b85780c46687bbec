#include "image/qixPlanarImage.h"

#include "foundation/qixException.h"
#include "image/qixColorConversion.h"
#include "image/qixRawBufferImage.h"
#include "image/qixWritableImage.h"

#include <climits>
#include <cstring>

namespace {

const qixString kClassName = "qixPlanarImage";

bool IsEmptyRect(const qixRect& r)
{
  return r.right - r.left < 1 || r.bottom - r.top < 1;
}

unsigned ReadSample(const std::uint8_t* p, int bytes)
{
  if (bytes == 1)
    return *p;
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void WriteSample(std::uint8_t* p, int bytes, unsigned value)
{
  if (bytes == 1) {
    *p = static_cast<std::uint8_t>(value);
    return;
  }
  const auto v = static_cast<std::uint16_t>(value);
  std::memcpy(p, &v, 2);
}

unsigned ConvertSample(unsigned value, int fromBytes, int toBytes)
{
  if (fromBytes == toBytes)
    return value;
  return fromBytes == 2 ? value / 257 : value * 257;
}

}  // namespace

qixPlanarImage::qixPlanarImage() = default;

qixPlanarImage::~qixPlanarImage()
{
  m_planes.clear();
}

void qixPlanarImage::InitExisting(Planes planes)
{
  const qixString refusal = kClassName + "::InitExisting";
  if (planes.size() != 3)
    throw qixImageException(8, refusal);
  for (const auto& plane : planes)
    if (!plane || plane->GetRawPixelDimensions() != planes.front()->GetRawPixelDimensions())
      throw qixImageException(8, refusal);
  const qixRect bounds = planes.front()->GetPhysicalBounds();
  const qixSize size = planes.front()->GetRawPixelDimensions();
  Close();
  m_planes = std::move(planes);
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  SetPhysicalBounds(bounds);
  m_initialised = true;
}

qixImage& qixPlanarImage::FirstPlane(const char* operation) const
{
  CheckOperation(operation, !m_planes.empty());
  return *m_planes.front();
}

std::uint64_t qixPlanarImage::GetDataSize() const
{
  return m_planes.empty() ? 0 : 3 * m_planes.front()->GetDataSize();
}

const qixString& qixPlanarImage::GetClassName() const
{
  return kClassName;
}

qixPixelFormatRanges qixPlanarImage::GetCompatiblePixelFormats() const
{
  const int bits = FirstPlane("GetCompatiblePixelFormats").GetBitsPerChannel() > 8 ? 16 : 8;
  const auto range = [bits](std::int32_t channels, std::int32_t model) {
    return qixPixelFormatRange{{bits, channels, qixPixelFormat::PackingBytes, 0, model},
                               {bits, channels, qixPixelFormat::PackingBytes, INT_MAX, model}};
  };
  return {range(3, qixPixelFormat::ModelRGB), range(3, qixPixelFormat::ModelBGR), range(1, qixPixelFormat::ModelGrey)};
}

qixPixelFormat qixPlanarImage::GetPixelFormat() const
{
  const int bits = FirstPlane("GetPixelFormat").GetBitsPerChannel() > 8 ? 16 : 8;
  return {bits, 3, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelRGB};
}

std::int32_t qixPlanarImage::GetBitsPerChannel() const
{
  return FirstPlane("GetBitsPerChannel").GetBitsPerChannel() > 8 ? 16 : 8;
}

void qixPlanarImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  CheckOperation("ConvertTo", !m_planes.empty());
  const qixRect bounds = GetBounds();
  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), bounds, GetColorProfile(options),
                                                   GetRawPixelDimensions(), options);
  ScaleFromROIToROI(context->GetImage(), bounds, bounds, options);
  context->Release();
  destination.SetPhysicalBounds(m_physicalBounds);
  destination.SetWavelength(GetWavelength(qixEmptyOptions));
}

void qixPlanarImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                       const qixRect& destinationRect, const qixImageOptions& options)
{
  CheckOperation("ScaleFromROIToROI", !m_planes.empty() && destination.IsInitialised());
  qixRect source = sourceRect;
  qixRect target = destinationRect;
  if (IsEmptyRect(source) || IsEmptyRect(target))
    return;
  ClipRoiToRoi(source, GetBounds(), target, destination.GetBounds());
  if (IsEmptyRect(source) || IsEmptyRect(target))
    return;

  auto context = destination.CreateColorConversion(GetCompatiblePixelFormats(), target, nullptr,
                                                   destination.GetRawPixelDimensions(), options);
  qixRawBufferImage& work = context->GetImage();
  const qixPixelFormat& out = work.GetStoredPixelFormat();
  const int width = target.right - target.left;
  const int height = target.bottom - target.top;
  const int planeBits = GetBitsPerChannel();
  const qixPixelFormat planeFormat{planeBits, 1, qixPixelFormat::PackingBytes, 0, qixPixelFormat::ModelGrey};

  std::unique_ptr<qixRawBufferImage> rendered[3];
  for (int i = 0; i < 3; ++i) {
    // Blue-first destinations take the planes in reverse.
    const int plane = out.colourModel == qixPixelFormat::ModelBGR ? 2 - i : i;
    rendered[i] = std::make_unique<qixRawBufferImage>(width, height, planeFormat);
    m_planes[static_cast<std::size_t>(plane)]->ScaleFromROIToROI(*rendered[i], source, rendered[i]->GetBounds(),
                                                                  options);
  }

  const int inBytes = planeBits > 8 ? 2 : 1;
  const int outBytes = out.GetBytesPerChannel();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from[3];
    for (int i = 0; i < 3; ++i)
      from[i] = rendered[i]->GetPixelAddress({0, y}, true);
    std::uint8_t* to = work.GetPixelAddress({target.left, target.top + y}, true);
    for (int x = 0; x < width; ++x) {
      unsigned samples[3];
      for (int i = 0; i < 3; ++i) {
        samples[i] = ConvertSample(ReadSample(from[i], inBytes), inBytes, outBytes);
        from[i] += inBytes;
      }
      if (out.channels == 1) {
        WriteSample(to, outBytes, (samples[0] + samples[1] + samples[2]) / 3);
        to += outBytes;
      } else {
        for (const unsigned s : samples) {
          WriteSample(to, outBytes, s);
          to += outBytes;
        }
      }
    }
  }
  context->Release();
}

qixVariant qixPlanarImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  qixVariant own = qixImage::GetMetadata(key, options);
  if (!own.IsNull() || m_planes.empty())
    return own;
  return m_planes.front()->GetMetadata(key, options);
}

void qixPlanarImage::Close()
{
  m_planes.clear();
  qixImage::Close();
}
