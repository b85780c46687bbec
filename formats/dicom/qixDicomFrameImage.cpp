/*
 * Answers for a single frame by asking its data set for the frame's decoder image at each call.
 * Fetch is the way to that image, and the pixel format and data size getters pass on what it says.
 * Drawing a region tries the data set's frame cache first and turns to the decoder image when
 * there is no cache or the cache does not draw. The background colour builds on the other methods:
 * the size rule picks a whole conversion or a scaled copy, and that copy then answers the key.
 */
#include "formats/dicom/qixDicomFrameImage.h"

#include "image/qixMetadataKeys.h"
#include "image/qixRawBufferImage.h"

namespace {

const qixString kDicomFrameImageClassName = "qixDicomFrameImage";

// Frames of at least this many pixels are estimated on a fitted copy.
constexpr std::int64_t kWholeCopyPixels = 1048576;

}  // namespace

qixSize DicomBackgroundCopySize(const qixSize& frame)
{
  // The width is widened to 64 bits before the product, so large frames cannot overflow. A frame
  // of 1024 x 1023 (1047552 pixels) gives {0, 0}; one of 1024 x 1024 reaches the limit and is
  // fitted.
  if (static_cast<std::int64_t>(frame.width) * frame.height < kWholeCopyPixels)
    return {};
  return FitSize(frame, {1024, 1024});
}

qixDicomFrameImage::qixDicomFrameImage(qixDicomDataSet* dataSet, std::int32_t frameNumber, const qixSize& size,
                                       std::int32_t z, const qixRect& physicalBounds)
    : m_dataSet(dataSet), m_frameNumber(frameNumber), m_z(z)
{
  m_pixelWidth = size.width;
  m_pixelHeight = size.height;
  m_physicalBounds = physicalBounds;
  m_initialised = true;
}

std::shared_ptr<qixImage> qixDicomFrameImage::Fetch() const
{
  return m_dataSet->GetFrameImage(m_frameNumber);
}

std::int32_t qixDicomFrameImage::GetNoChannels() const
{
  return Fetch()->GetNoChannels();
}

std::uint64_t qixDicomFrameImage::GetDataSize() const
{
  return Fetch()->GetDataSize();
}

const qixString& qixDicomFrameImage::GetClassName() const
{
  return kDicomFrameImageClassName;
}

qixPixelFormatRanges qixDicomFrameImage::GetCompatiblePixelFormats() const
{
  return Fetch()->GetCompatiblePixelFormats();
}

qixPixelFormat qixDicomFrameImage::GetPixelFormat() const
{
  return Fetch()->GetPixelFormat();
}

std::int32_t qixDicomFrameImage::GetBitsPerChannel() const
{
  return Fetch()->GetBitsPerChannel();
}

void qixDicomFrameImage::ConvertTo(qixWritableImage& destination, const qixImageOptions& options)
{
  Fetch()->ConvertTo(destination, options);
}

void qixDicomFrameImage::ScaleFromROIToROI(qixWritableImage& destination, const qixRect& sourceRect,
                                           const qixRect& destinationRect, const qixImageOptions& options)
{
  // A frame fetched afresh has no wavelength (0) and the data set's
  // profile, whatever was set through this image before.
  const qixTileCacheUser& user = m_dataSet->GetFrameCache();
  // Without a cache, or when the cache call returns false, control falls through to a decoder
  // image fetched below, so the region is still drawn.
  if (qixTileCache* cache = user.GetTileCache()) {
    const auto fetch = [this] { return Fetch(); };
    if (DrawTileFromCache(*cache, user.GetTileCacheOwner(), static_cast<std::uint64_t>(m_frameNumber),
                          GetRawPixelDimensions(), 0.0f, m_dataSet->GetColorProfile(), fetch,
                          destination, sourceRect, destinationRect, options))
      return;
  }
  Fetch()->ScaleFromROIToROI(destination, sourceRect, destinationRect, options);
}

float qixDicomFrameImage::GetWavelength(const qixImageOptions&) const
{
  // The caller's options are not used: the decoder image is always asked with the empty ones.
  return Fetch()->GetWavelength(qixEmptyOptions);
}

void qixDicomFrameImage::SetWavelength(float nanometres)
{
  Fetch()->SetWavelength(nanometres);
}

qixVariant qixDicomFrameImage::GetMetadata(const qixMetadataKey& key, const qixImageOptions& options)
{
  if (key == qixImageKeys::CompressionType)
    return Fetch()->GetMetadata(key, options);
  // This test comes before any pixels are decoded, so asking for an unsupported key stays cheap.
  if (key != qixImageKeys::BackgroundColor)
    return qixVariant();
  const qixSize size = GetRawPixelDimensions();
  const qixSize fitted = DicomBackgroundCopySize(size);
  std::unique_ptr<qixRawBufferImage> copy;
  // A zero width is the size rule's sign for a small frame, not an empty one.
  if (fitted.width == 0) {
    copy = std::make_unique<qixRawBufferImage>();
    ConvertTo(*copy, qixEmptyOptions);
  } else {
    const qixPixelFormat format{8, 3, qixPixelFormat::PackingBytes, 4, qixPixelFormat::ModelBGR};
    copy = std::make_unique<qixRawBufferImage>(fitted, format);
    // Goes through this class's own drawing, so a frame already held in the cache can serve the
    // estimate too.
    ScaleFromROIToROI(*copy, {0, 0, size.width, size.height}, {0, 0, fitted.width, fitted.height}, qixEmptyOptions);
  }
  return copy->GetMetadata(key, options);
}

void qixDicomFrameImage::CheckOperation(const char*, bool) const {}
